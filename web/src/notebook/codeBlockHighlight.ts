// The journal editor's code blocks, highlighted by the window's highlighter. Only blocks on or near
// the screen are highlighted, and again only when their text or language changed, so a long page
// opens without working through hundreds of blocks nobody looks at, and typing in one block
// leaves the others alone. The token classes are the ones the stock lowlight extension gives.
import CodeBlockLowlight from '@tiptap/extension-code-block-lowlight'
import type { Node as PmNode } from '@tiptap/pm/model'
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state'
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view'
import type { ElementContent, Root, RootContent } from 'hast'
import { codeHighlighter } from './codeHighlighter'

interface TokenSpan {
  from: number
  to: number
  className: string
}

export interface HighlightRequest {
  pos: number
  key: string
}

const highlightKey = new PluginKey<DecorationSet>('lirnCodeBlockHighlight')

// Blocks highlighted a little before they scroll into view.
const LOOK_AHEAD_PX = 600
const LOOK_AHEAD = `${LOOK_AHEAD_PX}px 0px`
// No line of the page is drawn lower than this; used to tell which blocks an opened page shows.
const MIN_LINE_PX = 20

const SPAN_CACHE_LIMIT = 2000
const spanCache = new Map<string, TokenSpan[]>()

const blockKey = (node: PmNode) => `${String(node.attrs.language ?? '')}\u0000${node.textContent}`

function collectSpans(nodes: Array<RootContent | ElementContent>, classes: string[], at: { offset: number }, out: TokenSpan[]) {
  for (const node of nodes) {
    if (node.type === 'text') {
      const from = at.offset
      at.offset += node.value.length
      if (classes.length > 0) out.push({ from, to: at.offset, className: classes.join(' ') })
    } else if (node.type === 'element') {
      const own = node.properties?.className
      const added = Array.isArray(own) ? own.map(String) : typeof own === 'string' ? [own] : []
      collectSpans(node.children, added.length > 0 ? [...classes, ...added] : classes, at, out)
    }
  }
}

/** The token spans (offsets into the code) of one block, in the language choice of the stock extension. */
export function codeTokenSpans(language: string | null, code: string): TokenSpan[] {
  const key = `${language ?? ''}\u0000${code}`
  const cached = spanCache.get(key)
  if (cached) return cached
  const spans: TokenSpan[] = []
  try {
    const known = !!language && (codeHighlighter.listLanguages().includes(language) || codeHighlighter.registered(language))
    const tree: Root = known ? codeHighlighter.highlight(language, code) : codeHighlighter.highlightAuto(code)
    collectSpans(tree.children, [], { offset: 0 }, spans)
  } catch {
    // A grammar that fails leaves the block plain.
  }
  if (spanCache.size >= SPAN_CACHE_LIMIT) spanCache.delete(spanCache.keys().next().value!)
  spanCache.set(key, spans)
  return spans
}

function isHighlighted(set: DecorationSet, pos: number, node: PmNode): boolean {
  const key = blockKey(node)
  return set.find(pos, pos + node.nodeSize, (spec) => spec.codeBlockKey === key).some((d) => d.from === pos)
}

function highlightBlocks(set: DecorationSet, state: EditorState, requests: HighlightRequest[], name: string): DecorationSet {
  let next = set
  for (const { pos, key } of requests) {
    const node = state.doc.nodeAt(pos)
    if (!node || node.type.name !== name || blockKey(node) !== key) continue
    const end = pos + node.nodeSize
    next = next.remove(next.find(pos, end).filter((d) => d.from >= pos && d.to <= end))
    const language = (node.attrs.language as string | null) || null
    const decorations = codeTokenSpans(language, node.textContent).map((span) =>
      Decoration.inline(pos + 1 + span.from, pos + 1 + span.to, { class: span.className }),
    )
    // Marks the block as highlighted for this text; it has no effect on the page.
    decorations.push(Decoration.node(pos, end, {}, { codeBlockKey: key }))
    next = next.add(state.doc, decorations)
  }
  return next
}

/** Lines a top-level block takes at least: one per paragraph, heading, list item or table cell row, one per code line. */
function minimumLines(node: PmNode): number {
  if (node.isTextblock) return node.type.spec.code ? node.textContent.split('\n').length : 1
  let lines = 0
  node.descendants((child) => {
    if (!child.isTextblock) return true
    lines += child.type.spec.code ? child.textContent.split('\n').length : 1
    return false
  })
  return Math.max(lines, 1)
}

/**
 * The top-level code blocks an opened page can show on its first screen (and within the look-ahead).
 * A page opens at its top; highlighting these with the page itself spares the frame in which they
 * would be drawn plain while the observer reports them. Heights are underestimated (one line and
 * one gap per block at the smallest line height), so every block the screen shows is among them.
 */
export function openingBlocks(doc: PmNode, name: string, screenPx: number): HighlightRequest[] {
  const requests: HighlightRequest[] = []
  let top = 0
  for (let i = 0, pos = 0; i < doc.childCount && top < screenPx + LOOK_AHEAD_PX; i++) {
    const node = doc.child(i)
    if (node.type.name === name) requests.push({ pos, key: blockKey(node) })
    top += (minimumLines(node) + 1) * MIN_LINE_PX
    pos += node.nodeSize
  }
  return requests
}

const screenHeight = () => (typeof window !== 'undefined' && window.innerHeight > 0 ? window.innerHeight : 1080)

function codeBlockHighlightPlugin(name: string): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: highlightKey,
    state: {
      init: (_config, state) => highlightBlocks(DecorationSet.empty, state, openingBlocks(state.doc, name, screenHeight()), name),
      apply(tr, set, _old, state) {
        const mapped = tr.docChanged ? set.map(tr.mapping, tr.doc) : set
        const requests = tr.getMeta(highlightKey) as HighlightRequest[] | undefined
        return requests ? highlightBlocks(mapped, state, requests, name) : mapped
      },
    },
    props: { decorations: (state) => highlightKey.getState(state) },
    view(editorView: EditorView) {
      const visible = new Set<Element>()
      const observed = new Set<Element>()
      let scheduled = false
      let destroyed = false
      // Without an intersection observer every block counts as on screen.
      const observer =
        typeof IntersectionObserver === 'function'
          ? new IntersectionObserver(
              (entries) => {
                for (const entry of entries) {
                  if (entry.isIntersecting) visible.add(entry.target)
                  else visible.delete(entry.target)
                }
                schedule()
              },
              { rootMargin: LOOK_AHEAD },
            )
          : null

      // The block a code element belongs to, found through the view (cheap for the few on screen).
      function blockAt(dom: Element): { pos: number; node: PmNode } | null {
        let inside: number
        try {
          inside = editorView.posAtDOM(dom, 0)
        } catch {
          return null
        }
        const doc = editorView.state.doc
        const direct = doc.nodeAt(inside)
        if (direct?.type.name === name) return { pos: inside, node: direct }
        const $inside = doc.resolve(inside)
        return $inside.parent.type.name === name && $inside.depth > 0 ? { pos: $inside.before(), node: $inside.parent } : null
      }

      function scan() {
        scheduled = false
        if (destroyed) return
        const blocks = Array.from(editorView.dom.querySelectorAll('pre'))
        if (observer) {
          const present = new Set<Element>(blocks)
          for (const dom of observed) {
            if (present.has(dom)) continue
            observer.unobserve(dom)
            observed.delete(dom)
            visible.delete(dom)
          }
          for (const dom of blocks) {
            if (observed.has(dom)) continue
            observer.observe(dom)
            observed.add(dom)
          }
        }
        const set = highlightKey.getState(editorView.state) ?? DecorationSet.empty
        const requests: HighlightRequest[] = []
        for (const dom of observer ? visible : blocks) {
          const block = blockAt(dom)
          if (block && !isHighlighted(set, block.pos, block.node)) requests.push({ pos: block.pos, key: blockKey(block.node) })
        }
        if (requests.length > 0) {
          // Colouring is no edit: nothing for the undo history, no update of the page's text.
          const tr = editorView.state.tr.setMeta(highlightKey, requests)
          editorView.dispatch(tr.setMeta('addToHistory', false).setMeta('preventUpdate', true))
        }
      }

      // After the view has finished its own update; still before the next frame is painted.
      function schedule() {
        if (scheduled || destroyed) return
        scheduled = true
        queueMicrotask(scan)
      }

      schedule()
      return {
        update(view, previous) {
          if (view.state.doc !== previous.doc) schedule()
        },
        destroy() {
          destroyed = true
          observer?.disconnect()
        },
      }
    },
  })
}

const isStockHighlighter = (plugin: Plugin) => (plugin as unknown as { key: string }).key.startsWith('lowlight$')

/** Code blocks with the options of the lowlight extension, highlighted as described above. */
export const JournalCodeBlock = CodeBlockLowlight.extend({
  addProseMirrorPlugins() {
    const inherited = this.parent?.() ?? []
    return [...inherited.filter((plugin) => !isStockHighlighter(plugin)), codeBlockHighlightPlugin(this.name)]
  },
})
