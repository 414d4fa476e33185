// Keeps the web view of a background window awake and, when switched on, keeps an invisible
// text caret in the page so that typing focus returns at once after the window was unfocused.
import { emit, isDesktopShell, listen } from './desktop'

export const KEEPALIVE_LOCK = 'lirn-webview-keepalive'
export const KEEPALIVE_INPUT_ID = 'lirn-webview-keepalive-input'
export const CARET_KEEPALIVE_DOM_EVENT = 'lirn-main-window-caret-keepalive'
export const CARET_KEEPALIVE_APP_EVENT = 'lirn-caret-keepalive'
export const WEBVIEW_WAKEUP_EVENT = 'lirn-webview-wakeup'

let started = false
let enabled = false
let pointerDown = false
let refocusTimer: ReturnType<typeof setTimeout> | undefined

const NON_TEXT_INPUT_TYPES = new Set(['button', 'submit', 'reset', 'checkbox', 'radio', 'file', 'hidden', 'range', 'color'])

function hiddenInput(): HTMLInputElement | null {
  return document.getElementById(KEEPALIVE_INPUT_ID) as HTMLInputElement | null
}

function ensureHiddenInput(): HTMLInputElement {
  const existing = hiddenInput()
  if (existing) return existing
  const input = document.createElement('input')
  input.id = KEEPALIVE_INPUT_ID
  input.type = 'text'
  input.setAttribute('aria-hidden', 'true')
  input.tabIndex = -1
  input.autocomplete = 'off'
  input.spellcheck = false
  Object.assign(input.style, {
    position: 'fixed',
    top: '0',
    left: '0',
    width: '1px',
    height: '1px',
    opacity: '0',
    border: '0',
    padding: '0',
    margin: '0',
    pointerEvents: 'none',
    zIndex: '-1',
  })
  document.body.appendChild(input)
  return input
}

export function isEditableElement(element: Element | null): boolean {
  if (!element) return false
  if (element.id === KEEPALIVE_INPUT_ID) return true
  if (element instanceof HTMLElement && element.isContentEditable) return true
  if (element instanceof HTMLTextAreaElement) return true
  if (element instanceof HTMLInputElement) {
    const type = (element.getAttribute('type') ?? 'text').toLowerCase()
    return !NON_TEXT_INPUT_TYPES.has(type)
  }
  return false
}

function focusHiddenInput(): void {
  try {
    ensureHiddenInput().focus({ preventScroll: true })
  } catch {
    // Focus can fail while the page is being torn down.
  }
}

function refocusNow(forced: boolean): void {
  if (!enabled || pointerDown) return
  const active = document.activeElement
  const input = hiddenInput()
  if (!forced) {
    if (isEditableElement(active)) return
    if (!active || active === document.body || active === document.documentElement) focusHiddenInput()
    return
  }
  if (isEditableElement(active) && active !== input) return
  if (active && active !== input && active instanceof HTMLElement) {
    try {
      active.blur()
    } catch {
      // Ignored: the hidden input takes focus anyway.
    }
  }
  focusHiddenInput()
}

export function scheduleCaretRefocus(delayMs: number, forced: boolean): void {
  if (!enabled) return
  if (refocusTimer !== undefined) clearTimeout(refocusTimer)
  refocusTimer = setTimeout(() => {
    refocusTimer = undefined
    refocusNow(forced)
  }, delayMs)
}

export function setCaretKeepalive(on: boolean): void {
  enabled = on
  if (!started) return
  if (on) {
    ensureHiddenInput()
    scheduleCaretRefocus(0, true)
    console.info('[webview-keepalive] caret keepalive on')
    return
  }
  if (refocusTimer !== undefined) clearTimeout(refocusTimer)
  refocusTimer = undefined
  const input = hiddenInput()
  if (input) {
    if (document.activeElement === input) input.blur()
    input.remove()
  }
  console.info('[webview-keepalive] caret keepalive off')
}

function holdWebLock(): void {
  const locks = (navigator as Navigator & { locks?: LockManager }).locks
  if (!locks) {
    console.warn('[webview-keepalive] Web Locks API unavailable')
    return
  }
  locks
    .request(KEEPALIVE_LOCK, () => {
      console.info('[webview-keepalive] WebLock held')
      return new Promise<void>(() => undefined)
    })
    .catch((error: unknown) => console.warn('[webview-keepalive] WebLock failed', error))
}

function detailEnabled(value: unknown): boolean {
  return !!value && typeof value === 'object' && (value as { enabled?: unknown }).enabled === true
}

export function startWebviewKeepalive(options: { caretKeepalive?: boolean } = {}): void {
  if (!isDesktopShell()) return
  if (started) {
    if (options.caretKeepalive !== undefined) setCaretKeepalive(options.caretKeepalive)
    return
  }
  started = true
  holdWebLock()
  window.addEventListener(WEBVIEW_WAKEUP_EVENT, () => scheduleCaretRefocus(80, true))
  window.addEventListener('blur', () => scheduleCaretRefocus(0, true))
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') scheduleCaretRefocus(80, true)
  })
  document.addEventListener('focusout', () => scheduleCaretRefocus(0, false), true)
  window.addEventListener('pointerdown', () => (pointerDown = true), true)
  const release = () => {
    pointerDown = false
    scheduleCaretRefocus(120, true)
  }
  window.addEventListener('pointerup', release, true)
  window.addEventListener('pointercancel', release, true)
  window.addEventListener(CARET_KEEPALIVE_DOM_EVENT, (event) => setCaretKeepalive(detailEnabled((event as CustomEvent).detail)))
  listen(CARET_KEEPALIVE_APP_EVENT, (payload) => setCaretKeepalive(detailEnabled(payload))).catch(() => undefined)
  setCaretKeepalive(options.caretKeepalive ?? false)
}

/** Sends the caret keep-alive switch to every window. */
export function broadcastCaretKeepalive(on: boolean): void {
  if (!isDesktopShell()) return
  emit(CARET_KEEPALIVE_APP_EVENT, { enabled: on }).catch(() => undefined)
}
