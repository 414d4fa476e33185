/**
 * Figures of the notebook's front end in WebKitGTK and in Chromium (bench/enginePage.ts), on a
 * generated journal page of 100 KB in UTF-8 with code in several languages, every code block
 * different (so none is found in the highlight cache), and 1,000 glossary terms:
 *   - renderMarkdown: the first render in the window; cold renders (each on a page whose code no
 *     earlier run highlighted); warm renders (the same page again);
 *   - the glossary: loading the term cache of 1,000 terms, looking every term up, linking one term
 *     on the page, linking all 1,000 terms one after another, and rendering the page with those
 *     1,000 links (cold and warm);
 *   - the journal editor opening the page: from the mount to the first frame on screen that shows
 *     the page with the code blocks in view highlighted.
 * Usage: node --import tsx bench/notebook_render.ts <build folder> [--page-kb N] [--runs N]
 *        [--editor-runs N] [--engines webkit,chromium]
 */
import { parseArgs } from 'node:util'
import { buildBenchPage, runInEngine, type Engine } from './enginePage.ts'
import { loadAverage, printFigures, type Figure } from './figures.ts'

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    'page-kb': { type: 'string', default: '100' },
    runs: { type: 'string', default: '11' },
    'editor-runs': { type: 'string', default: '5' },
    engines: { type: 'string', default: 'webkit,chromium' },
  },
})
if (positionals[0]) process.env.LIRN_BUILD = positionals[0]
const engines = options.engines.split(',') as Engine[]

/** What the page (bench/notebook/entry.ts) gets. */
export interface BenchPages {
  /** The page rendered again and again (every code block of it differs from the others). */
  same: string
  /** Pages of the same shape whose code blocks all differ from each other and from every earlier run. */
  fresh: string[]
  /** The glossary's terms. */
  terms: string[]
  /** Runs of each timing. */
  runs: number
  /** Openings of the journal editor. */
  editorRuns: number
}

// Language, code, line comment.
const CODE: Array<[string, string, string]> = [
  ['c', '#include <stdio.h>\n#define MAX_PATH 260\nint main(void) {\n  char buf[MAX_PATH];\n  printf("%s\\n", buf);\n  return 0;\n}', '//'],
  ['python', 'def fib(n: int) -> int:\n    """Fibonacci."""\n    return n if n < 2 else fib(n - 1) + fib(n - 2)', '#'],
  ['typescript', 'export async function load(id: string): Promise<number> {\n  const r = await fetch(`/api/${id}`)\n  return (await r.json()).count as number\n}', '//'],
  ['rust', 'fn main() {\n    let v: Vec<u32> = (1..10).map(|x| x * x).collect();\n    println!("{:?}", v);\n}', '//'],
  ['sql', 'SELECT id, title FROM pages WHERE updated_at > ? ORDER BY updated_at DESC LIMIT 20;', '--'],
  ['bash', 'for f in *.md; do\n  echo "$f" | tr a-z A-Z\ndone', '#'],
  ['', 'function plain() { return 42 }', '//'],
]

const PAGE_BYTES = Number(options['page-kb']) * 1024
const utf8 = new TextEncoder()
const utf8Bytes = (text: string) => utf8.encode(text).length

/**
 * The generated page: sections with a heading, a paragraph with a link, a list with inline code and
 * a code block (the 7 snippets above in turn), a table every fifth section, glossary terms in the
 * text. Each code block ends with a comment "版本 <version>-<section>", so every block of a page
 * differs from the others, and a run's version makes its page's blocks new to the highlighter.
 */
function page(terms: string[], version: string): string {
  const parts: string[] = ['# 基准页面']
  let bytes = utf8Bytes(parts[0]!)
  let i = 0
  // 100 KB as the page is stored: UTF-8 bytes, not characters (the Chinese text takes three bytes
  // a character, so 100,000 characters would be a 127 KB page).
  while (bytes < PAGE_BYTES) {
    const [lang, code, comment] = CODE[i % CODE.length]!
    const section = [
      `## 第 ${i + 1} 节 ${terms[i % terms.length]}`,
      `这是第 ${i + 1} 段正文，**重点**与 *强调*，提到 ${terms[(i * 7) % terms.length]} 和 [链接](https://example.com/${i})。`,
      `- 列表一 \`C:\\\\work\\\\file${i}.txt\`\n- 列表二 ${terms[(i * 13) % terms.length]}\n- 列表三`,
      '```' + lang + '\n' + code + `\n${comment} 版本 ${version}-${i}` + '\n```',
    ]
    if (i % 5 === 0) section.push('| 列 | 值 |\n| --- | --- |\n| a | 1 |\n| b | 2 |')
    parts.push(...section)
    bytes += utf8Bytes(section.join('\n\n')) + 2
    i++
  }
  return parts.join('\n\n')
}

const terms = Array.from({ length: 1000 }, (_, i) => `术语${String(i).padStart(4, '0')}`)
const runs = Number(options.runs)
const args: BenchPages = {
  same: page(terms, 'same'),
  fresh: Array.from({ length: runs }, (_, run) => page(terms, `r${run}`)),
  terms,
  runs,
  editorRuns: Number(options['editor-runs']),
}
const built = await buildBenchPage('notebook')
const results = new Map<Engine, Record<string, number>>()
try {
  console.log(`load average before: ${loadAverage()}`)
  for (const engine of engines) results.set(engine, await runInEngine<Record<string, number>>(engine, built, args))
  console.log(`load average after: ${loadAverage()}`)
} finally {
  built.remove()
}

const any = results.values().next().value!
const kb = (v: number) => `${(v / 1024).toFixed(0)} KB`
const size = kb(any.pageBytes!)
console.log(`page: ${size}, ${any.codeBlocks} code blocks in ${CODE.length} languages, every block different; ${runs} runs of each timing (medians)`)
const webkit = results.get('webkit')
const chromium = results.get('chromium')
const figure = (measure: string, key: string, target?: number): Figure =>
  webkit ? { measure, webkit: webkit[key]!, chromium: chromium?.[key], target } : { measure: `${measure} (Chromium)`, webkit: chromium![key]! }
printFigures([
  figure(`notebook ${size}: renderMarkdown, cold (no block highlighted before), median`, 'renderColdMedian', 30),
  figure(`notebook ${size}: renderMarkdown, cold, p90`, 'renderColdP90'),
  figure(`notebook ${size}: renderMarkdown, first in the window (set-up included)`, 'renderFirst'),
  figure(`notebook ${size}: renderMarkdown, warm (the same page again), median`, 'renderMedian'),
  figure(`notebook ${size} with 1,000 glossary links (${kb(any.linkedBytes!)}): renderMarkdown, cold, median`, 'linkedColdMedian', 50),
  figure(`notebook ${size} with 1,000 glossary links: renderMarkdown, warm, median`, 'linkedWarmMedian'),
  figure('glossary: term cache of 1,000 terms loaded', 'cacheLoad'),
  figure('glossary: 1,000 lookups, median', 'lookupsMedian'),
  figure(`glossary: one term linked on the ${size} page, median`, 'linkOneMedian'),
  figure(`glossary: all 1,000 terms linked one after another on the ${size} page`, 'linkAll'),
  figure(`journal editor opening the ${size} page, mount to on screen, median of ${args.editorRuns}`, 'editorMedian', 300),
  figure(`journal editor opening the ${size} page, the first opening`, 'editorFirst', 300),
])
