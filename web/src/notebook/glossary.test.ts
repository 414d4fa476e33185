import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  buildGlossaryTreeRows,
  chooseOccurrence,
  findGlossaryTerm,
  findUnlinkedOccurrences,
  glossaryHrefForTerm,
  invalidateGlossaryTermCache,
  linkifyTermInMarkdown,
  loadGlossaryTermCache,
  lookupGlossaryTerm,
  onGlossaryTermCacheInvalidated,
  putGlossaryTermCache,
  termFromGlossaryHref,
  unlinkifyTermInMarkdown,
  type GlossaryEntry,
  type GlossaryFolder,
} from './glossary'
import { renderMarkdown } from './renderMarkdown'

const entry = (id: string, term: string, folder_id = '', sort_order: number | null = null): GlossaryEntry => ({
  id,
  term,
  explanation: `${term} 的解释`,
  source: '',
  folder_id,
  sort_order,
})
const folder = (id: string, title: string, parent_id = ''): GlossaryFolder => ({ id, title, parent_id, sort_order: null })

describe('term links', () => {
  it.each([
    ['lirn-glossary:%E8%AF%8D', '词'],
    ['lirn-glossary:%E0%A4%A', '%E0%A4%A'],
    ['https://e.com', ''],
  ])('reads the term of %s as %j', (href, term) => {
    expect(termFromGlossaryHref(href)).toBe(term)
  })

  it('encodes round brackets so a term like f(x) still gives one working link', () => {
    const md = linkifyTermInMarkdown('调用 f(x) 即可', 'f(x)', '', '')
    expect(md).toBe('调用 [f(x)](lirn-glossary:f%28x%29) 即可')
    const html = renderMarkdown(md)
    expect(html).toContain('href="lirn-glossary:f%28x%29"')
    expect(termFromGlossaryHref(glossaryHrefForTerm(' f(x) '))).toBe('f(x)')
  })
})

describe('occurrences and linking', () => {
  const page = '次数统计：第一段的次数。\n\n循环里累加次数，直到上限。\n\n最后输出次数。'

  it('skips occurrences inside links', () => {
    const md = 'a [次数](lirn-glossary:x) b 次数 ![次数](p.png)'
    expect(findUnlinkedOccurrences(md, '次数')).toEqual([md.lastIndexOf('次数 ') ])
    expect(linkifyTermInMarkdown('[次数](x)', '次数', '', '')).toBe('[次数](x)')
  })

  it.each([
    ['the words around the second one', '循环里累加次数，直到上限', 1],
    ['an empty context', '', 0],
  ])('chooses by %s', (_name, context, nth) => {
    const positions = findUnlinkedOccurrences(page, '次数').slice(1)
    expect(chooseOccurrence(page, '次数', positions, context)).toBe(positions[nth])
  })

  it('prefers the later of two occurrences with equal scores', () => {
    const md = '甲 乙 甲'
    expect(chooseOccurrence(md, '甲', [0, 4], '无关的上下文内容')).toBe(4)
  })

  it('links the selected text to the term the AI named', () => {
    expect(linkifyTermInMarkdown('用计数器计数', '计数器（counter）', '计数器', '')).toBe(
      `用[计数器](${glossaryHrefForTerm('计数器（counter）')})计数`,
    )
  })

  it('unlinks the encoded and the plain form and keeps the labels', () => {
    const md = `[计数](${glossaryHrefForTerm('计数')}) 与 [ 计数 ](lirn-glossary:计数) 与 [](lirn-glossary:计数) 与 [别](lirn-glossary:other)`
    expect(unlinkifyTermInMarkdown(md, ' 计数 ')).toBe('计数 与 计数 与 计数 与 [别](lirn-glossary:other)')
  })

  it.each([
    ['an unbalanced closing bracket', '先看 a]b 再说', 'a]b', '[a\\]b]'],
    ['an opening bracket', '数组 x[0 的值', 'x[0', '[x\\[0]'],
  ])('escapes %s in the label, so the link stays one link that can be found and unlinked again', (_name, md, word, label) => {
    const linked = linkifyTermInMarkdown(md, word, word, '')
    expect(linked).toBe(md.replace(word, `${label}(${glossaryHrefForTerm(word)})`))
    const html = renderMarkdown(linked)
    expect(html).toContain(`href="${glossaryHrefForTerm(word)}"`)
    expect(new DOMParser().parseFromString(html, 'text/html').querySelector('a')?.textContent).toBe(word)
    // Already linked: not linked a second time; unlinking gives the page back.
    expect(linkifyTermInMarkdown(linked, word, word, '')).toBe(linked)
    expect(unlinkifyTermInMarkdown(linked, word)).toBe(md)
  })
})

describe('buildGlossaryTreeRows', () => {
  const keys = (rows: ReturnType<typeof buildGlossaryTreeRows>) => rows.map((r) => `${r.key}@${r.depth}`)

  it('puts unknown and self parents at the top, unknown folders unfiled, and unfiled last', () => {
    const folders = [folder('b', '乙'), folder('a', '甲', 'missing'), folder('s', '自己', 's')]
    const entries = [entry('e1', '术语', 'a'), entry('e2', '孤儿', 'nowhere'), entry('e3', '另一', 'nowhere')]
    const rows = buildGlossaryTreeRows(folders, entries, new Set(['a']), false)
    expect(keys(rows)).toEqual(['folder:a@0', 'entry:e1@1', 'folder:b@0', 'folder:s@0', 'unfiled@0'])
    expect(rows.at(-1)).toMatchObject({ kind: 'unfiled', count: 2, expanded: false })
  })

  it('caps the depth at 4 and ends cycles', () => {
    const chain = ['f0', 'f1', 'f2', 'f3', 'f4', 'f5'].map((id, i) => folder(id, id, i ? `f${i - 1}` : ''))
    const cycle = [folder('x', 'x', 'y'), folder('y', 'y', 'x')]
    const rows = buildGlossaryTreeRows([...chain, ...cycle], [entry('deep', '深', 'f5')], new Set(chain.map((f) => f.id)), true)
    expect(keys(rows)).toEqual([
      'folder:f0@0',
      'folder:f1@1',
      'folder:f2@2',
      'folder:f3@3',
      'folder:f4@4',
      'folder:f5@4',
      'entry:deep@4',
      'unfiled@0',
    ])
  })

  it('sorts by sort order, then in Chinese order', () => {
    const entries = [entry('1', '香蕉'), entry('2', '苹果'), entry('3', '樱桃', '', -1)]
    const rows = buildGlossaryTreeRows([], entries, new Set(), true)
    expect(rows.slice(1).map((r) => (r.kind === 'entry' ? r.entry.term : ''))).toEqual(['樱桃', '苹果', '香蕉'])
  })
})

describe('term cache', () => {
  afterEach(() => {
    invalidateGlossaryTermCache()
    vi.unstubAllGlobals()
  })

  it('shares one load, keys by trimmed term and lets a put and an invalidation through', async () => {
    const fetch = vi.fn(async () =>
      new Response(JSON.stringify({ entries: [entry('1', ' 词 '), entry('2', ' '), entry('3', '词')] }), { status: 200 }),
    )
    vi.stubGlobal('fetch', fetch)
    const [a, b] = await Promise.all([loadGlossaryTermCache(), loadGlossaryTermCache()])
    expect(a).toBe(b)
    expect(fetch).toHaveBeenCalledTimes(1)
    expect(lookupGlossaryTerm('词')?.id).toBe('3')
    putGlossaryTermCache(entry('9', '新词'))
    expect(lookupGlossaryTerm(' 新词 ')?.id).toBe('9')
    const heard: number[] = []
    const stop = onGlossaryTermCacheInvalidated((g) => heard.push(g))
    invalidateGlossaryTermCache()
    stop()
    expect(heard).toHaveLength(1)
    expect(lookupGlossaryTerm('词')).toBeNull()
  })

  it.each([
    ['after an invalidation', [200, 200]],
    ['after a failed first load', [503, 200]],
  ])('never answers a cache that only holds what this window put into it as loaded (%s)', async (_name, statuses) => {
    const answers = [...statuses]
    const fetch = vi.fn(async () => {
      const status = answers.shift() ?? 200
      const body = status === 200 ? { entries: [entry('1', '计数器'), entry('2', '新词')] } : { detail: '后端未就绪' }
      return new Response(JSON.stringify(body), { status })
    })
    vi.stubGlobal('fetch', fetch)
    await loadGlossaryTermCache().catch(() => undefined)
    invalidateGlossaryTermCache()
    putGlossaryTermCache(entry('9', '新词'))
    // A term stored on the back end is found, so the add flow compares instead of overwriting it.
    expect((await findGlossaryTerm('计数器'))?.id).toBe('1')
    const map = await loadGlossaryTermCache()
    expect([...map.keys()].sort()).toEqual(['新词', '计数器'])
    // What this window wrote is newer than the list it loaded.
    expect(map.get('新词')?.id).toBe('9')
    expect(fetch).toHaveBeenCalledTimes(2)
  })
})
