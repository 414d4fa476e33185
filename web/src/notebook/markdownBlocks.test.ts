import { describe, expect, it } from 'vitest'
import { renderMarkdownBlocks, splitMarkdownBlocks } from './markdownBlocks'
import { renderMarkdown } from './renderMarkdown'

describe('streamed Markdown in blocks', () => {
  it('cuts at blank lines outside code fences only', () => {
    const text = '# 标题\n正文\n\n```py\na = 1\n\nb = 2\n```\n\n- x\n- y'
    expect(splitMarkdownBlocks(text)).toEqual({
      blocks: ['# 标题\n正文', '```py\na = 1\n\nb = 2\n```', '- x\n- y'],
      openFence: false,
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
})
