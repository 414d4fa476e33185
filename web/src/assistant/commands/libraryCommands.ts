// Library commands typed in the chat (category management, updating the weekly-report index) and
// the offer under a library answer to update the part of the index the answer drew on.
import type { LibrarySyncOffer } from '../chatMessage'

const TAXONOMY_PATTERN =
  /(?:类目|分类)|(?:新增|增加|添加|新建|删除|移除|去掉).{0,24}(?:类目|分类|类)|(?:列出|显示|查看).{0,16}(?:类目|分类)|有哪些(?:类目|分类)|(?:加进去|加入)/i

const WEEKLY_PATTERN =
  /(?:更新|刷新|同步)(?:一下|下)?(?:资料库)?(?:的)?(?:检索)?(?:索引)?(?:里的|中的)?(?:周报|周学习总结|学习总结)|(?:更新|刷新|同步)(?:一下|下)?(?:周报|周学习总结|学习总结)(?:的)?(?:检索)?(?:索引)?|(?:周报|周学习总结|学习总结)(?:检索)?(?:索引)?(?:更新|刷新|同步)/i
const LATEST_REPORT = /最新(?:的)?(?:周报|周学习总结|学习总结)/
const NOT_AN_UPDATE_OPENINGS = ['查看', '打开', '介绍', '总结', '说说', '讲讲', '有没有', '帮我看']
const UPDATE_WORDS = ['更新', '刷新', '同步']
const WEEKLY_MAX_CHARS = 80

export function isTaxonomyCommand(text: string): boolean {
  const t = text.trim()
  return t !== '' && TAXONOMY_PATTERN.test(t)
}

export function isWeeklyIndexCommand(text: string): boolean {
  const t = text.trim()
  // Length in characters, not UTF-16 units.
  if (!t || [...t].length > WEEKLY_MAX_CHARS) return false
  if (NOT_AN_UPDATE_OPENINGS.some((w) => t.startsWith(w))) return false
  if (LATEST_REPORT.test(t) && !UPDATE_WORDS.some((w) => t.includes(w))) return false
  return WEEKLY_PATTERN.test(t)
}

const GLOSSARY_FOLDER = '名词库'
const PREFIX_LABEL_CHARS = 20

/** The folder the source paths share, else the most frequent first folder (the first met wins ties). */
export function commonSourcePrefix(paths: readonly string[]): string | null {
  const cleaned = paths
    .map((p) => p.replace(/\\/g, '/').replace(/^\/+|\/+$/g, ''))
    .filter((p) => p && p !== GLOSSARY_FOLDER && !p.startsWith(`${GLOSSARY_FOLDER}/`))
  if (cleaned.length === 0) return null
  const split = cleaned.map((p) => p.split('/').filter(Boolean))
  const first = split[0]!
  if (first.length === 0) return null
  const taken: string[] = []
  for (let i = 0; i < first.length - 1; i++) {
    const segment = first[i]!
    if (!split.every((s) => s[i] === segment)) break
    taken.push(segment)
  }
  if (taken.length) return taken.join('/')
  const counts = new Map<string, number>()
  for (const s of split) if (s[0] !== undefined) counts.set(s[0], (counts.get(s[0]) ?? 0) + 1)
  let best: string | null = null
  for (const [segment, n] of counts) if (best === null || n > counts.get(best)!) best = segment
  return best
}

const WEEKLY_TOPICS = ['周报', '周学习总结', '学习总结']

export function buildLibrarySyncOffer(
  question: string,
  scopeCategory: string | null | undefined,
  sourcePaths: readonly string[],
  hasHits: boolean,
): LibrarySyncOffer | null {
  const q = question.trim()
  if (!q) return null
  if ([q, ...sourcePaths].some((text) => WEEKLY_TOPICS.some((w) => text.includes(w)))) {
    const topic = q.includes('周学习总结') ? '周学习总结' : q.includes('学习总结') ? '学习总结' : '周报'
    return {
      topic,
      hasHits,
      kind: 'weekly',
      buttonLabel: `更新${topic}`,
      hint: hasHits
        ? `结果不对或缺少最新的「${topic}」？可只更新该范围索引后再问。`
        : `没有找到「${topic}」？可先更新该范围索引后再问。`,
    }
  }
  const prefixOffer = (topic: string, pathPrefix: string, hitHint: string, missHint: string): LibrarySyncOffer => ({
    topic,
    hasHits,
    kind: 'prefix',
    pathPrefix,
    buttonLabel: `更新「${topic}」`,
    hint: hasHits ? hitHint : missHint,
  })
  const scope = (scopeCategory ?? '').trim()
  if (scope) {
    return prefixOffer(
      scope,
      scope,
      `结果不对或缺少最新内容？可只更新「${scope}」类目索引后再问。`,
      `没有找到相关内容？可先更新「${scope}」类目索引后再问。`,
    )
  }
  const prefix = commonSourcePrefix(sourcePaths)
  if (!prefix) return null
  const chars = [...prefix]
  const label = chars.length > PREFIX_LABEL_CHARS ? `${chars.slice(0, PREFIX_LABEL_CHARS).join('')}…` : prefix
  return prefixOffer(
    label,
    prefix,
    `结果不对或缺少最新文件？可只更新「${label}」范围索引后再问。`,
    `没有找到相关内容？可先更新「${label}」范围索引后再问。`,
  )
}
