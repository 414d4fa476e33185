import { describe, expect, it } from 'vitest'
import { growingMarkdownBlocks, renderMarkdownBlocks, splitMarkdownBlocks } from './markdownBlocks'
import { renderMarkdown } from './renderMarkdown'

describe('streamed Markdown in blocks', () => {
  it('cuts at blank lines outside code fences only', () => {
    const text = '# 标题\n正文\n\n```py\na = 1\n\nb = 2\n```\n\n- x\n- y'
    expect(splitMarkdownBlocks(text)).toEqual({
      blocks: ['# 标题\n正文', '```py\na = 1\n\nb = 2\n```', '- x\n- y'],
      openFence: false,
      lastStart: text.indexOf('- x'),
    })
    expect(splitMarkdownBlocks('前文\n\n~~~~\ncode\n```\nstill code').openFence).toBe(true)
  })

  it('renders finished blocks once and shows an open fence as plain code until it closes', () => {
    const first = renderMarkdownBlocks('段落 **一**\n\n```ts\nconst a = <b>', [])
    expect(first).toHaveLength(2)
    expect(first[1]!.openCode).toEqual({ className: 'hljs language-ts', text: 'const a = <b>' })
    const next = renderMarkdownBlocks('段落 **一**\n\n```ts\nconst a = 1\n```\n\n尾', first)
    expect(next[0]).toBe(first[0]) // the same object: not rendered again
    expect(next[1]!.html).toBe(renderMarkdown('```ts\nconst a = 1\n```'))
    expect(next[1]!.html).toContain('hljs-')
    expect(next[2]!.html).toBe(renderMarkdown('尾'))
  })

  it('gives the same blocks as a fresh render at every length of a growing text', () => {
    const text =
      '\n\n# 标题\n正文 **粗**\n\n\n```py\na = 1\n\n\nb = 2\n```\n\n- x\n- y\n\n~~~~\n```\nstill code\n\n~~~~\n尾 `x`\n  \n末'
    const grow = growingMarkdownBlocks()
    let previous: ReturnType<typeof grow> = []
    for (let end = 0; end <= text.length; end += 1) {
      const blocks = grow(text.slice(0, end))
      const fresh = renderMarkdownBlocks(text.slice(0, end), [])
      expect(blocks.map((b) => [b.source, b.html, b.openCode])).toEqual(fresh.map((b) => [b.source, b.html, b.openCode]))
      // Blocks before the last one of the shorter text are the same objects: never rendered again.
      blocks.slice(0, Math.max(0, previous.length - 1)).forEach((block, i) => expect(block).toBe(previous[i]))
      previous = blocks
    }
  })

  it('renders afresh when the text changed other than at its end', () => {
    const grow = growingMarkdownBlocks()
    grow('一\n\n二\n\n三')
    expect(grow('一\n\n贰').map((b) => b.source)).toEqual(['一', '贰'])
    expect(grow('').map((b) => b.source)).toEqual([])
    expect(grow('甲\n\n乙').map((b) => b.source)).toEqual(['甲', '乙'])
  })
})
