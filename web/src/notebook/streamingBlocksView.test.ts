import { describe, expect, it } from 'vitest'
import { growingMarkdownBlocks, renderMarkdownBlocks, type RenderedBlock } from './markdownBlocks'
import { BLOCKS_PER_GROUP, streamingBlocksView } from './streamingBlocksView'

/** What a fresh view of `blocks` holds: groups of blocks, each its HTML or its open code. */
function expected(blocks: readonly RenderedBlock[]): string[][] {
  const groups: string[][] = []
  blocks.forEach((block, i) => {
    const html = block.openCode
      ? `<pre><code class="${block.openCode.className}">${block.openCode.text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;')}</code></pre>`
      : block.html
    ;(groups[Math.floor(i / BLOCKS_PER_GROUP)] ??= []).push(html)
  })
  return groups
}

function shown(container: HTMLElement): string[][] {
  return [...container.children].map((group) => {
    expect(group.className).toBe('chat-markdown__group')
    return [...group.children].map((block) => {
      expect(block.className).toBe('chat-markdown__block')
      return block.innerHTML
    })
  })
}

describe('the streamed answer kept in the page by hand', () => {
  it('shows what a fresh render shows at every length, and leaves the finished blocks alone', () => {
    const paragraphs = Array.from({ length: BLOCKS_PER_GROUP + 3 }, (_, i) => `第 ${i} 段 **粗** <b>`)
    const text = `${paragraphs.join('\n\n')}\n\n\`\`\`ts\nconst a = 1 < 2\n\n\`\`\`\n\n- 尾\n- 末`
    const container = document.createElement('div')
    const view = streamingBlocksView(container)
    const grow = growingMarkdownBlocks()
    let before: Element[] = []
    for (let end = 0; end <= text.length; end += 3) {
      const blocks = grow(text.slice(0, end))
      view.show(blocks)
      expect(shown(container)).toEqual(expected(renderMarkdownBlocks(text.slice(0, end), [])))
      // Every block but the last of the shorter text is the same element, never written again.
      const now = [...container.querySelectorAll('.chat-markdown__block')]
      before.slice(0, -1).forEach((el, i) => expect(now[i]).toBe(el))
      before = now
    }
  })

  it('follows a text that changed other than at its end, down to nothing', () => {
    const container = document.createElement('div')
    const view = streamingBlocksView(container)
    const grow = growingMarkdownBlocks()
    const long = Array.from({ length: BLOCKS_PER_GROUP + 2 }, (_, i) => `段 ${i}`).join('\n\n')
    for (const text of [long, '一\n\n```py\nx = 1', '一\n\n贰', '']) {
      view.show(grow(text))
      expect(shown(container)).toEqual(expected(renderMarkdownBlocks(text, [])))
    }
    expect(container.children).toHaveLength(0)
  })
})
