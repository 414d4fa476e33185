// Edge hiding of a project window: a window that rests at the left, right or top edge of the work
// area docks there, shrinks to a strip after a delay without the cursor over it (letting clicks
// through), and opens again when the cursor touches the strip.
import { getCurrentInstance, onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { isDesktopShell } from '../shell/desktop/desktop'
import { clampY, edgeTarget, nearestEdge, type Edge, type Rect } from './dragMotion'
import { snapBase } from './dragFollow'
import { clampEdgeHideDelay } from './shortcutRules'
import { currentWindowPort, type WindowPort } from './windowPort'

export const MOVE_DEBOUNCE_MS = 200
export const POLL_MS = 200
export const MOVE_SUPPRESS_MS = 180
export const DOCK_ANIMATION_MS = 280
const CANCELLED = 'edge-anim-cancelled'

export interface EdgeHideOptions {
  port?: WindowPort
  inShell?: () => boolean
  reducedMotion?: () => boolean
  /** Resolves after the next rendered frame. */
  nextFrame?: () => Promise<void>
}

export function cursorInside(cursor: { x: number; y: number }, rect: Rect): boolean {
  return cursor.x >= rect.x - 4 && cursor.x <= rect.x + rect.width + 4 && cursor.y >= rect.y - 4 && cursor.y <= rect.y + rect.height + 4
}

export function inRevealBand(edge: Edge, cursor: { x: number; y: number }, rect: Rect, scale: number): boolean {
  const band = Math.max(8, Math.round(28 * scale)) + 4
  const withinY = cursor.y >= rect.y - 4 && cursor.y <= rect.y + rect.height + 4
  const withinX = cursor.x >= rect.x - 4 && cursor.x <= rect.x + rect.width + 4
  if (edge === 'left') return withinY && cursor.x >= rect.x - 4 && cursor.x <= rect.x + band
  if (edge === 'right') return withinY && cursor.x >= rect.x + rect.width - band && cursor.x <= rect.x + rect.width + 4
  return withinX && cursor.y >= rect.y - 4 && cursor.y <= rect.y + band
}

export function useEdgeHide(enabled: Ref<boolean>, delay: Ref<number>, options: EdgeHideOptions = {}) {
  const port = options.port ?? currentWindowPort()
  const inShell = options.inShell ?? isDesktopShell
  const reducedMotion = options.reducedMotion ?? (() => window.matchMedia?.('(prefers-reduced-motion: reduce)').matches === true)
  const nextFrame = options.nextFrame ?? (() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())))

  const dockedEdge = ref<Edge | null>(null)
  const isHidden = ref(false)
  const isAnimating = ref(false)
  const clipToPeek = ref(false)
  const clipTransition = ref(false)

  let suppressMoves = false
  let suppressTimer: ReturnType<typeof setTimeout> | null = null
  let moveDebounce: ReturnType<typeof setTimeout> | null = null
  let poll: ReturnType<typeof setInterval> | null = null
  let hideTimer: ReturnType<typeof setTimeout> | null = null
  let hideTimerEdge: Edge | null = null
  let token = { cancelled: false }
  let started = false
  let evaluating = false
  // Unknown at start: a page reloaded while hidden may inherit a click-through window, so the
  // first request always reaches the window.
  let passThrough: boolean | null = null
  let unlistenMoved: (() => void) | null = null

  // Requests run one after another, so a change asked for while another is on its way is
  // compared with what that one applied, never skipped against a stale value.
  let passThroughQueue: Promise<void> = Promise.resolve()
  function setPassThrough(on: boolean): Promise<void> {
    passThroughQueue = passThroughQueue.then(async () => {
      if (passThrough === on) return
      try {
        await port.setIgnoreCursorEvents(on)
        passThrough = on
      } catch (error) {
        console.warn('[edge-hide] pass-through could not be changed', error)
      }
    })
    return passThroughQueue
  }

  const clearHideTimer = () => {
    if (hideTimer) clearTimeout(hideTimer)
    hideTimer = null
    hideTimerEdge = null
  }
  const clearDebounce = () => {
    if (moveDebounce) clearTimeout(moveDebounce)
    moveDebounce = null
  }
  const newToken = () => {
    token.cancelled = true
    token = { cancelled: false }
    return token
  }
  const cancelAnimation = () => {
    token.cancelled = true
    isAnimating.value = false
    clipTransition.value = false
    clipToPeek.value = false
  }
  const startPoll = () => {
    if (!poll) poll = setInterval(() => void pollEdge(), POLL_MS)
  }
  const stopPoll = () => {
    if (poll) clearInterval(poll)
    poll = null
  }
  const animationWait = (t: { cancelled: boolean }) =>
    new Promise<void>((resolve, reject) =>
      setTimeout(() => (t.cancelled ? reject(new Error(CANCELLED)) : resolve()), DOCK_ANIMATION_MS),
    )
  const isCancel = (error: unknown) => error instanceof Error && error.message === CANCELLED
  /** After every wait: a docking step that was cancelled meanwhile must not carry on. */
  const stillCurrent = (t: { cancelled: boolean }) => {
    if (t.cancelled) throw new Error(CANCELLED)
  }

  async function cursorOver(): Promise<boolean> {
    try {
      const [cursor, rect] = await Promise.all([port.cursor(), port.rect()])
      return cursorInside(cursor, rect)
    } catch {
      return false
    }
  }

  async function cursorInBand(edge: Edge): Promise<boolean> {
    try {
      const [cursor, rect, scale] = await Promise.all([port.cursor(), port.rect(), port.scaleFactor()])
      return inRevealBand(edge, cursor, rect, scale)
    } catch {
      return false
    }
  }

  async function moveToEdge(edge: Edge): Promise<void> {
    const rect = await port.rect()
    const area = await port.workArea(rect)
    if (!area) return
    const y = clampY(rect.y, rect.height, area)
    const target = edgeTarget(edge, { ...rect, y }, area)
    suppressMoves = true
    if (suppressTimer) clearTimeout(suppressTimer)
    suppressTimer = setTimeout(() => (suppressMoves = false), MOVE_SUPPRESS_MS)
    await port.moveTo(Math.round(target.x), Math.round(edge === 'top' ? target.y : y))
  }

  async function applyHidden(edge: Edge): Promise<boolean> {
    clearHideTimer()
    const t = newToken()
    try {
      const area = await port.workArea(await port.rect())
      if (!area || t.cancelled) return false
      dockedEdge.value = edge
      isAnimating.value = true
      await moveToEdge(edge)
      stillCurrent(t)
      await setPassThrough(true)
      stillCurrent(t)
      if (reducedMotion()) clipToPeek.value = true
      else {
        clipTransition.value = true
        clipToPeek.value = true
        await animationWait(t)
      }
      isHidden.value = true
      clipToPeek.value = true
      clipTransition.value = false
      await setPassThrough(true)
      stillCurrent(t)
      isAnimating.value = false
      startPoll()
      return true
    } catch (error) {
      if (!isCancel(error)) console.warn('[edge-hide] applyHidden failed', error)
      // The card is drawn whole again and takes clicks, so it no longer counts as hidden.
      isHidden.value = false
      clipTransition.value = false
      clipToPeek.value = false
      isAnimating.value = false
      await setPassThrough(false)
      return false
    }
  }

  async function applyVisible(edge: Edge): Promise<boolean> {
    clearHideTimer()
    const t = newToken()
    dockedEdge.value = edge
    isAnimating.value = true
    try {
      await setPassThrough(false)
      stillCurrent(t)
      isHidden.value = false
      clipToPeek.value = true
      clipTransition.value = false
      await moveToEdge(edge)
      stillCurrent(t)
      await nextFrame()
      stillCurrent(t)
      await nextFrame()
      stillCurrent(t)
      if (reducedMotion()) clipToPeek.value = false
      else {
        clipTransition.value = true
        clipToPeek.value = false
        await animationWait(t)
      }
      clipTransition.value = false
      isAnimating.value = false
      await setPassThrough(false)
      stillCurrent(t)
      startPoll()
      return true
    } catch (error) {
      if (!isCancel(error)) console.warn('[edge-hide] applyVisible failed', error)
      clipTransition.value = false
      clipToPeek.value = false
      isHidden.value = false
      isAnimating.value = false
      await setPassThrough(false)
      return false
    }
  }

  function scheduleHide(edge: Edge): void {
    clearHideTimer()
    hideTimerEdge = edge
    hideTimer = setTimeout(async () => {
      hideTimer = null
      hideTimerEdge = null
      if (!enabled.value || dockedEdge.value !== edge || isHidden.value || suppressMoves || isAnimating.value) return
      if (await cursorOver()) return
      await applyHidden(edge)
    }, clampEdgeHideDelay(delay.value))
  }

  async function pollEdge(): Promise<void> {
    const edge = dockedEdge.value
    if (!enabled.value || !edge || suppressMoves || evaluating || isAnimating.value) return
    if (isHidden.value) {
      clearHideTimer()
      if (await cursorInBand(edge)) await applyVisible(edge)
      else await setPassThrough(true)
      return
    }
    if (await cursorOver()) clearHideTimer()
    else if (!hideTimer) scheduleHide(edge)
  }

  async function evaluateNow(): Promise<void> {
    if (!enabled.value || suppressMoves || evaluating || isAnimating.value) return
    evaluating = true
    try {
      const rect = await port.rect()
      const [area, base] = await Promise.all([port.workArea(rect), snapBase(port)])
      if (!area) return
      if (isHidden.value && dockedEdge.value) {
        startPoll()
        return
      }
      const edge = nearestEdge(rect, area, base)
      if (!edge) {
        clearHideTimer()
        stopPoll()
        dockedEdge.value = null
        isHidden.value = false
        clipToPeek.value = false
        clipTransition.value = false
        await setPassThrough(false)
        return
      }
      dockedEdge.value = edge
      startPoll()
      if (await cursorOver()) {
        isHidden.value = false
        clearHideTimer()
        const target = edgeTarget(edge, rect, area)
        if (Math.abs(target.x - rect.x) > 2 || Math.abs(target.y - rect.y) > 2) {
          evaluating = false
          await applyVisible(edge)
        }
      } else scheduleHide(edge)
    } catch (error) {
      console.warn('[edge-hide] evaluation failed', error)
    } finally {
      evaluating = false
    }
  }

  function onMoved(): void {
    if (!enabled.value || suppressMoves || isAnimating.value) return
    clearHideTimer()
    if (isHidden.value) {
      isHidden.value = false
      clipToPeek.value = false
      void setPassThrough(false)
    }
    clearDebounce()
    moveDebounce = setTimeout(() => {
      moveDebounce = null
      void evaluateNow()
    }, MOVE_DEBOUNCE_MS)
  }

  async function start(): Promise<void> {
    if (!inShell() || started) return
    started = true
    // Whatever an earlier page of this window left behind, the window starts clickable.
    await setPassThrough(false)
    const stopListening = await port.onMoved(onMoved).catch(() => null)
    if (!started) stopListening?.()
    else unlistenMoved = stopListening
    if (enabled.value) await evaluateNow()
  }

  function stop(): void {
    clearDebounce()
    clearHideTimer()
    cancelAnimation()
    stopPoll()
    void setPassThrough(false)
    unlistenMoved?.()
    unlistenMoved = null
    started = false
  }

  async function revealAndStop(): Promise<void> {
    clearDebounce()
    clearHideTimer()
    const edge = dockedEdge.value
    if (edge && (isHidden.value || clipToPeek.value)) await applyVisible(edge)
    stop()
    dockedEdge.value = null
    isHidden.value = false
    isAnimating.value = false
    clipToPeek.value = false
    clipTransition.value = false
    await setPassThrough(false)
  }

  watch(enabled, async (on) => {
    if (on) return void evaluateNow()
    clearDebounce()
    clearHideTimer()
    token.cancelled = true
    const edge = dockedEdge.value
    if (edge && isHidden.value) {
      isAnimating.value = false
      await applyVisible(edge)
    }
    stopPoll()
    dockedEdge.value = null
    isHidden.value = false
    clipToPeek.value = false
    await setPassThrough(false)
  })

  watch(delay, () => {
    const edge = hideTimerEdge
    if (edge && !isHidden.value && dockedEdge.value === edge) scheduleHide(edge)
  })

  if (getCurrentInstance()) onBeforeUnmount(stop)

  return { dockedEdge, isHidden, isAnimating, clipToPeek, clipTransition, start, stop, revealAndStop, evaluateNow }
}
