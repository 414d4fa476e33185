// Markdown that is still arriving, cut into top-level blocks at blank lines outside code fences.
// Finished blocks render once and keep their HTML; only the open last block renders again as text
// arrives, so the cost of a new piece does not grow with the length of the answer.
import { renderMarkdown } from './renderMarkdown'

export interface MarkdownBlocks {
  blocks: string[]
  /** The last block is a code fence that has not been closed yet. */
  openFence: boolean
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/

export function splitMarkdownBlocks(text: string): MarkdownBlocks {
  const blocks: string[] = []
  let current: string[] = []
  let fence: string | null = null
  for (const line of text.split('\n')) {
    const marker = FENCE.exec(line)?.[1]
    if (fence === null) {
      if (marker) fence = marker
      else if (line.trim() === '') {
        if (current.length) blocks.push(current.join('\n'))
        current = []
        continue
      }
    } else if (marker && marker[0] === fence[0] && marker.length >= fence.length && line.trim() === marker) {
      fence = null
    }
    current.push(line)
  }
  if (current.length) blocks.push(current.join('\n'))
  return { blocks, openFence: fence !== null }
}

export interface OpenCode {
  className: string
  text: string
}

/** An unclosed fence shows its code as plain text; it is highlighted once the fence closes. */
function openCodeOf(block: string): OpenCode {
  const lines = block.split('\n')
  const lang = (lines[0] ?? '').replace(FENCE, '').trim().split(/\s+/)[0] ?? ''
  return { className: lang ? `hljs language-${lang}` : 'hljs', text: lines.slice(1).join('\n') }
}

export interface RenderedBlock {
  source: string
  /** The block's HTML; empty while the block is a code fence that is still open. */
  html: string
  /** The code of a fence that is still open: the view shows it as text, which grows in place. */
  openCode?: OpenCode
}

/** Renders the blocks of `text`, reusing the HTML of blocks that did not change since `previous`. */
export function renderMarkdownBlocks(text: string, previous: readonly RenderedBlock[]): RenderedBlock[] {
  const { blocks, openFence } = splitMarkdownBlocks(text)
  return blocks.map((source, i) => {
    const last = i === blocks.length - 1
    if (last && openFence) return { source, html: '', openCode: openCodeOf(source) }
    const known = previous[i]
    // A finished block is rendered once; the last one may still grow.
    if (known && known.source === source && !known.openCode) return known
    return { source, html: renderMarkdown(source) }
  })
}
