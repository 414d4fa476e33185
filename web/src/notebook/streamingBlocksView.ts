// The blocks of a Markdown text that is still arriving, kept in the page by hand. A new piece
// rewrites only the blocks that changed (normally the last one) and adds the new ones: there is no
// virtual-DOM pass over the blocks that stay, so a piece costs the same however long the answer
// already is. Blocks sit in groups, so a piece changes the layout and paint of the last group only.
import type { RenderedBlock } from './markdownBlocks'

export const BLOCKS_PER_GROUP = 16

export interface StreamingBlocksView {
  readonly container: HTMLElement
  /** Shows `blocks`; blocks that are the same objects as the ones shown are left as they are. */
  show(blocks: readonly RenderedBlock[]): void
}

function element(tag: string, className = ''): HTMLElement {
  const el = document.createElement(tag)
  if (className) el.className = className
  return el
}

/** An open fence is shown as plain text in a code element that grows in place. */
function writeOpenCode(el: HTMLElement, code: NonNullable<RenderedBlock['openCode']>, wasOpen: boolean) {
  let codeEl = wasOpen ? el.querySelector('code') : null
  if (!codeEl) {
    const pre = element('pre')
    codeEl = element('code')
    codeEl.append(document.createTextNode(''))
    pre.append(codeEl)
    el.replaceChildren(pre)
  }
  if (codeEl.className !== code.className) codeEl.className = code.className
  const text = codeEl.firstChild
  if (text instanceof Text) text.data = code.text
  else codeEl.textContent = code.text
}

export function streamingBlocksView(container: HTMLElement): StreamingBlocksView {
  container.replaceChildren()
  let shown: readonly RenderedBlock[] = []
  const blockEls: HTMLElement[] = []
  const groupEls: HTMLElement[] = []

  function blockElement(index: number): HTMLElement {
    const known = blockEls[index]
    if (known) return known
    const g = Math.floor(index / BLOCKS_PER_GROUP)
    let group = groupEls[g]
    if (!group) {
      group = element('div', 'chat-markdown__group')
      container.append(group)
      groupEls[g] = group
    }
    const el = element('div', 'chat-markdown__block')
    group.append(el)
    blockEls[index] = el
    return el
  }

  return {
    container,
    show(blocks) {
      blocks.forEach((block, i) => {
        const before = shown[i]
        if (block === before) return
        const el = blockElement(i)
        if (block.openCode) writeOpenCode(el, block.openCode, !!before?.openCode)
        else el.innerHTML = block.html
      })
      while (blockEls.length > blocks.length) blockEls.pop()!.remove()
      const groups = Math.ceil(blocks.length / BLOCKS_PER_GROUP)
      while (groupEls.length > groups) groupEls.pop()!.remove()
      shown = blocks
    },
  }
}
