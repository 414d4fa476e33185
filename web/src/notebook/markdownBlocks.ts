// Markdown that is still arriving, cut into top-level blocks at blank lines outside code fences.
// Finished blocks render once and keep their HTML; only the open last block renders again as text
// arrives, so the cost of a new piece does not grow with the length of the answer.
import { renderMarkdown } from './renderMarkdown'

export interface MarkdownBlocks {
  blocks: string[]
  /** The last block is a code fence that has not been closed yet. */
  openFence: boolean
  /** Where the last block starts in the text (where a split of the grown text can start again). */
  lastStart: number
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/

/** Cuts `text` from `from` on, which must be the start of a block (or of the text). */
export function splitMarkdownBlocks(text: string, from = 0): MarkdownBlocks {
  const blocks: string[] = []
  let start = -1
  let end = from
  let lastStart = from
  let fence: string | null = null
  for (let pos = from; pos <= text.length; ) {
    let lineEnd = text.indexOf('\n', pos)
    if (lineEnd < 0) lineEnd = text.length
    const line = text.slice(pos, lineEnd)
    const marker = FENCE.exec(line)?.[1]
    let blank = false
    if (fence === null) {
      if (marker) fence = marker
      else blank = line.trim() === ''
    } else if (marker && marker[0] === fence[0] && marker.length >= fence.length && line.trim() === marker) {
      fence = null
    }
    if (blank) {
      if (start >= 0) blocks.push(text.slice(start, end))
      start = -1
    } else {
      if (start < 0) lastStart = start = pos
      end = lineEnd
    }
    pos = lineEnd + 1
  }
  if (start >= 0) blocks.push(text.slice(start, end))
  return { blocks, openFence: fence !== null, lastStart }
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

function renderBlock(source: string, open: boolean, known: RenderedBlock | undefined): RenderedBlock {
  if (open) return { source, html: '', openCode: openCodeOf(source) }
  // A finished block is rendered once; the last one may still grow.
  if (known && known.source === source && !known.openCode) return known
  return { source, html: renderMarkdown(source) }
}

/** Renders the blocks of `text`, reusing the HTML of blocks that did not change since `previous`. */
export function renderMarkdownBlocks(text: string, previous: readonly RenderedBlock[]): RenderedBlock[] {
  const { blocks, openFence } = splitMarkdownBlocks(text)
  return blocks.map((source, i) => renderBlock(source, openFence && i === blocks.length - 1, previous[i]))
}

/**
 * Renders a text that grows at its end, block by block. When the new text extends the last one,
 * only its last block and what follows are cut and rendered again, so a new piece costs the same
 * however long the text already is; any other change renders the text afresh (reusing the blocks
 * that stayed the same).
 */
export function growingMarkdownBlocks(): (text: string) => RenderedBlock[] {
  let lastText = ''
  let lastStart = 0
  let rendered: RenderedBlock[] = []
  return (text) => {
    const grown = rendered.length > 0 && text.startsWith(lastText)
    const split = splitMarkdownBlocks(text, grown ? lastStart : 0)
    const kept = grown ? rendered.length - 1 : 0
    const next = rendered.slice(0, kept)
    split.blocks.forEach((source, i) => {
      next.push(renderBlock(source, split.openFence && i === split.blocks.length - 1, rendered[kept + i]))
    })
    lastText = text
    lastStart = split.lastStart
    rendered = next
    return next
  }
}
