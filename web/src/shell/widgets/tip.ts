// Tooltips the page draws itself (`v-tip="text"`), for controls that move under a resting pointer
// (a card that moves up when pinned, the title bar's buttons when the window is maximised) or that
// open a menu under themselves. The system tooltip of a `title` stays where it was shown: over the
// menu, or in the middle of the screen after the button went elsewhere. This one shows once the
// pointer rests on its element (the innermost one with a tip, as with `title`), and closes on a
// press, when the pointer goes elsewhere, and as soon as the element moves or leaves the page; a
// press keeps it closed until the pointer comes back.
import type { Directive } from 'vue'

/** How long the pointer rests on an element before its tip shows. */
export const TIP_DELAY_MS = 600
const GAP_PX = 6
const EDGE_PX = 4

const texts = new WeakMap<Element, string>()
let listening = false
let bubble: HTMLElement | null = null
/** The element with a tip under the pointer, the one pressed since it came, the one shown. */
let hovered: HTMLElement | null = null
let pressed: HTMLElement | null = null
let shownFor: HTMLElement | null = null
let shownAt = { left: 0, top: 0 }
let timer: ReturnType<typeof setTimeout> | undefined
let frame = 0

function tipElement(): HTMLElement {
  if (!bubble) {
    bubble = document.createElement('div')
    bubble.className = 'lirn-tip'
    bubble.setAttribute('role', 'tooltip')
    bubble.dataset.test = 'lirn-tip'
  }
  return bubble
}

function cancelTimer(): void {
  if (timer !== undefined) clearTimeout(timer)
  timer = undefined
}

function hideTip(): void {
  if (frame) cancelAnimationFrame(frame)
  frame = 0
  shownFor = null
  bubble?.remove()
  window.removeEventListener('resize', hideTip)
  window.removeEventListener('scroll', hideTip, true)
  window.removeEventListener('blur', hideTip)
}

/** Closes the tip as soon as its element is gone or has moved. */
function watchAnchor(): void {
  frame = 0
  const el = shownFor
  if (!el) return
  const now = el.getBoundingClientRect()
  if (!el.isConnected || Math.abs(now.left - shownAt.left) > 0.5 || Math.abs(now.top - shownAt.top) > 0.5) {
    hideTip()
    return
  }
  frame = requestAnimationFrame(watchAnchor)
}

function showTip(el: HTMLElement): void {
  hideTip()
  const text = texts.get(el) ?? ''
  if (!text || !el.isConnected) return
  const tip = tipElement()
  tip.textContent = text
  document.body.appendChild(tip)
  const r = el.getBoundingClientRect()
  const left = Math.max(EDGE_PX, Math.min(r.left, window.innerWidth - EDGE_PX - tip.offsetWidth))
  let top = r.bottom + GAP_PX
  if (top + tip.offsetHeight > window.innerHeight - EDGE_PX) top = Math.max(EDGE_PX, r.top - GAP_PX - tip.offsetHeight)
  tip.style.left = `${left}px`
  tip.style.top = `${top}px`
  shownFor = el
  shownAt = { left: r.left, top: r.top }
  window.addEventListener('resize', hideTip)
  window.addEventListener('scroll', hideTip, true)
  window.addEventListener('blur', hideTip)
  frame = requestAnimationFrame(watchAnchor)
}

function owner(target: EventTarget | null): HTMLElement | null {
  for (let node = target instanceof Element ? target : null; node; node = node.parentElement) {
    if (texts.has(node)) return node as HTMLElement
  }
  return null
}

function onPointerOver(event: PointerEvent): void {
  if (event.pointerType === 'touch') return
  const el = owner(event.target)
  if (el === hovered) return
  cancelTimer()
  if (shownFor && shownFor !== el) hideTip()
  if (pressed !== el) pressed = null
  hovered = el
  if (!el || el === pressed) return
  timer = setTimeout(() => {
    timer = undefined
    if (hovered === el) showTip(el)
  }, TIP_DELAY_MS)
}

function onPointerOut(event: PointerEvent): void {
  if (event.relatedTarget !== null) return // the next element's "over" decides
  cancelTimer()
  hideTip()
  hovered = pressed = null
}

function onPointerDown(): void {
  cancelTimer()
  hideTip()
  pressed = hovered
}

function listen(): void {
  if (listening) return
  listening = true
  document.addEventListener('pointerover', onPointerOver, true)
  document.addEventListener('pointerout', onPointerOut, true)
  document.addEventListener('pointerdown', onPointerDown, true)
}

/** The text for assistive technology, as a `title` would give it, unless it is the name already. */
function setText(el: HTMLElement, text: string): void {
  texts.set(el, text)
  if (text && text !== el.getAttribute('aria-label')) el.setAttribute('aria-description', text)
  else el.removeAttribute('aria-description')
  if (shownFor !== el) return
  if (text) tipElement().textContent = text
  else hideTip()
}

export const vTip: Directive<HTMLElement, string | null | undefined> = {
  mounted(el, { value }) {
    listen()
    setText(el, value ?? '')
  },
  updated(el, { value }) {
    setText(el, value ?? '')
  },
  beforeUnmount(el) {
    texts.delete(el)
    if (hovered === el) {
      cancelTimer()
      hovered = null
    }
    if (pressed === el) pressed = null
    if (shownFor === el) hideTip()
  },
}
