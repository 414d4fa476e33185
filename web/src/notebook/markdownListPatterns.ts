// marked builds seven regular expressions for every list item it reads (one per indent width), and
// on a long page with many lists building them is a good part of the lexing time. The patterns
// depend only on their argument and carry no state (no g or y flag), so one per argument serves.
import { Lexer } from 'marked'

type PatternBuilder = (key: string | number) => RegExp

const LIST_PATTERN_BUILDERS = [
  'listItemRegex',
  'nextBulletRegex',
  'hrRegex',
  'fencesBeginRegex',
  'headingBeginRegex',
  'htmlBeginRegex',
  'blockquoteBeginRegex',
]

function reusing(build: PatternBuilder): PatternBuilder {
  const built = new Map<string | number, RegExp>()
  const reuse = (key: string | number) => {
    let pattern = built.get(key)
    if (pattern === undefined) {
      pattern = build(key)
      built.set(key, pattern)
    }
    return pattern
  }
  return Object.assign(reuse, { reusesPatterns: true })
}

/**
 * Makes marked's list pattern builders hand out one pattern per argument. The rules are shared by
 * every marked parser of the window; builders this marked does not have are left alone.
 */
export function reuseListPatterns(): void {
  const rules = (new Lexer() as unknown as { tokenizer?: { rules?: { other?: Record<string, unknown> } } })
    .tokenizer?.rules?.other
  if (!rules) return
  for (const name of LIST_PATTERN_BUILDERS) {
    const build = rules[name]
    if (typeof build === 'function' && !('reusesPatterns' in build)) rules[name] = reusing(build as PatternBuilder)
  }
}
