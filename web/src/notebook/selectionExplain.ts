// Explanations of selected text: the explanation requests, the selection tracker and the rules
// that decide whether a new explanation matches the glossary's and how two are merged.
import { onBeforeUnmount, onMounted, reactive, type Ref } from 'vue'
import { apiRequest } from '../shell/api/api'

export const MAX_SELECTION_CHARS = 500
const CONTEXT_CHARS = 120
const FALLBACK_CONTEXT_CHARS = 400

export function explainTerm(term: string, context: string): Promise<{ term: string; explanation: string }> {
  const body: Record<string, string> = { term }
  if (context.trim()) body.context = context.trim()
  return apiRequest('/api/ai/explain', { method: 'POST', body: JSON.stringify(body) })
}

export function compareExplanations(request: {
  term: string
  existing: string
  incoming: string
  context?: string
}): Promise<{ same_meaning: boolean; reason: string }> {
  const body: Record<string, string> = { term: request.term, existing: request.existing, incoming: request.incoming }
  if (request.context) body.context = request.context
  return apiRequest('/api/ai/explain/compare', { method: 'POST', body: JSON.stringify(body) })
}

const collapse = (text: string) => text.replace(/\s+/g, ' ')

export function selectionContext(root: Element, range: Range | null, text: string): string {
  const s = collapse(text).trim()
  if (!s) return ''
  try {
    if (!range) throw new Error('no range')
    const before = document.createRange()
    before.selectNodeContents(root)
    before.setEnd(range.startContainer, range.startOffset)
    const after = document.createRange()
    after.selectNodeContents(root)
    after.setStart(range.endContainer, range.endOffset)
    const b = collapse(before.toString()).trimStart().slice(-CONTEXT_CHARS).trimStart()
    const a = collapse(after.toString()).trimEnd().slice(0, CONTEXT_CHARS).trimEnd()
    return collapse([b, s, a].filter((part) => part.length > 0).join(' ')).trim()
  } catch {
    const all = (root as HTMLElement).innerText ?? root.textContent ?? ''
    return collapse(all).trim().slice(0, FALLBACK_CONTEXT_CHARS)
  }
}

function normalizeForCompare(text: string): string {
  return collapse(text.replace(/[#*_`[\]()>-]/g, ' '))
    .trim()
    .toLowerCase()
}

export function sameMeaningFallback(a: string, b: string): boolean {
  const x = normalizeForCompare(a)
  const y = normalizeForCompare(b)
  if (!x || !y) return false
  if (x === y) return true
  if (x.length >= 12 && y.length >= 12 && (x.includes(y) || y.includes(x))) return true
  const words = (s: string) => new Set(s.split(' ').filter((w) => w.length > 1))
  const wx = words(x)
  const wy = words(y)
  if (wx.size === 0 || wy.size === 0) return false
  let shared = 0
  for (const w of wx) if (wy.has(w)) shared++
  return shared / Math.min(wx.size, wy.size) >= 0.55
}

export function mergeExplanations(existing: string, incoming: string, sourceLabel: string): string {
  const e = existing.trim()
  const i = incoming.trim()
  if (!i) return e
  if (!e) return i
  const label = sourceLabel.trim()
  const heading = label ? `### 补充（${label}）` : '### 补充释义'
  return `${e}\n\n${heading}\n\n${i}`
}

export interface SelectionState {
  visible: boolean
  text: string
  context: string
  x: number
  y: number
}

const INSIDE_OWN_UI = '[data-selection-toolbar], [data-explain-popover]'

export function useSelectionExplain(root: Ref<HTMLElement | null | undefined>) {
  const state = reactive<SelectionState>({ visible: false, text: '', context: '', x: 0, y: 0 })

  function hide() {
    state.visible = false
    state.text = ''
    state.context = ''
  }

  function refreshFromSelection(event?: Event) {
    const el = root.value
    if (!el) return hide()
    const target = event?.target
    if (target instanceof Element && target.closest(INSIDE_OWN_UI)) return
    const selection = window.getSelection()
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return hide()
    const range = selection.getRangeAt(0)
    const common = range.commonAncestorContainer
    const holder = common.nodeType === Node.ELEMENT_NODE ? (common as Element) : common.parentElement
    if (!holder || !el.contains(holder)) return hide()
    const text = collapse(selection.toString()).trim()
    if (!text || text.length > MAX_SELECTION_CHARS) return hide()
    const box = range.getBoundingClientRect()
    if (box.width === 0 && box.height === 0) return hide()
    state.visible = true
    state.text = text
    state.context = selectionContext(el, range, text)
    state.x = box.left + box.width / 2
    state.y = box.top
  }

  const later = (event: Event) => setTimeout(() => refreshFromSelection(event), 0)
  const onKeyUp = (event: KeyboardEvent) => {
    if (event.key === 'Escape') hide()
    else later(event)
  }
  const onScroll = () => {
    if (state.visible) hide()
  }
  onMounted(() => {
    document.addEventListener('mouseup', later, true)
    document.addEventListener('keyup', onKeyUp, true)
    document.addEventListener('scroll', onScroll, true)
  })
  onBeforeUnmount(() => {
    document.removeEventListener('mouseup', later, true)
    document.removeEventListener('keyup', onKeyUp, true)
    document.removeEventListener('scroll', onScroll, true)
  })

  return { state, hide, refreshFromSelection }
}
