// Markdown that is still arriving, cut into top-level blocks at blank lines outside code fences.
// Finished blocks render once and keep their HTML; only the open last block renders again as text
// arrives, so the cost of a new piece does not grow with the length of the answer.
import { escapeHtml } from './codeHighlighter'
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

/** An unclosed fence shows its code as plain text; it is highlighted once the fence closes. */
function renderOpenFence(block: string): string {
  const lines = block.split('\n')
  const lang = (lines[0] ?? '').replace(FENCE, '').trim().split(/\s+/)[0] ?? ''
  const cls = lang ? `hljs language-${escapeHtml(lang)}` : 'hljs'
  return `<pre><code class="${cls}">${escapeHtml(lines.slice(1).join('\n'))}</code></pre>`
}

export interface RenderedBlock {
  source: string
  html: string
}

/** Renders the blocks of `text`, reusing the HTML of blocks that did not change since `previous`. */
export function renderMarkdownBlocks(text: string, previous: readonly RenderedBlock[]): RenderedBlock[] {
  const { blocks, openFence } = splitMarkdownBlocks(text)
  return blocks.map((source, i) => {
    const last = i === blocks.length - 1
    if (last && openFence) return { source, html: renderOpenFence(source) }
    const known = previous[i]
    // A finished block is rendered once; the last one may still grow.
    if (known && known.source === source) return known
    return { source, html: renderMarkdown(source) }
  })
}
