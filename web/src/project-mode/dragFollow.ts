// Moving a frameless project window by hand: while the left button is held the window follows
// the cursor; a fast release glides on (the fling) and ends flush with a nearby screen edge.
import { isDesktopShell } from '../shell/desktop/desktop'
import {
  CALL_TIMEOUT_MS,
  capSpeed,
  estimateVelocity,
  FLING_THRESHOLD,
  flingFrame,
  LONGEST_DRAG_MS,
  snapBaseFor,
  snapTarget,
  speedOf,
  trimSamples,
  type DragSample,
  type Point,
  type Rect,
} from './dragMotion'
import { currentWindowPort, withTimeout, type WindowPort } from './windowPort'

export interface FrameClock {
  now(): number
  request(callback: (t: number) => void): number
  cancel(handle: number): void
}

const browserClock: FrameClock = {
  now: () => performance.now(),
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
}

let flingGeneration = 0
let flingFrameHandle: number | null = null
let flingClock: FrameClock = browserClock
let dragActive = false

export function cancelFling(): void {
  flingGeneration++
  if (flingFrameHandle !== null) flingClock.cancel(flingFrameHandle)
  flingFrameHandle = null
}

export async function snapBase(port: WindowPort): Promise<number> {
  const scale = await withTimeout(port.scaleFactor(), CALL_TIMEOUT_MS).catch(() => null)
  return snapBaseFor(scale)
}

/** Sends window moves one at a time; a newer target replaces one not yet sent. */
function moveQueue(port: WindowPort, current: () => boolean) {
  let queued: Point | null = null
  let sending = false
  async function pump(): Promise<void> {
    sending = true
    while (queued && current()) {
      const target = queued
      queued = null
      try {
        await withTimeout(port.moveTo(Math.round(target.x), Math.round(target.y)), CALL_TIMEOUT_MS)
      } catch {
        break // this run of sending ends; the next queued target starts a new one
      }
    }
    sending = false
  }
  return {
    push(target: Point) {
      queued = target
      if (!sending) void pump()
    },
  }
}

export function runFling(
  generation: number,
  rect: Rect,
  velocity: Point,
  area: Rect,
  base: number,
  port: WindowPort,
  clock: FrameClock = browserClock,
): Promise<void> {
  flingClock = clock
  const current = () => generation === flingGeneration
  const moves = moveQueue(port, current)
  const state = { position: { x: rect.x, y: rect.y }, velocity, lastTime: clock.now() }
  const size = { width: rect.width, height: rect.height }
  return new Promise((resolve) => {
    const frame = (t: number) => {
      flingFrameHandle = null
      if (!current()) return resolve()
      const atRest = flingFrame(state, t, size, area)
      moves.push(state.position)
      if (!atRest) {
        flingFrameHandle = clock.request(frame)
        return
      }
      const target = snapTarget({ ...state.position, ...size }, area, base)
      if (target && current()) moves.push(target)
      resolve()
    }
    flingFrameHandle = clock.request(frame)
  })
}

export async function startDragFollow(port: WindowPort = currentWindowPort(), clock: FrameClock = browserClock): Promise<void> {
  if (!isDesktopShell() || dragActive) return
  cancelFling()
  dragActive = true
  let ended = false
  const end = () => (ended = true)
  const endSignals: Array<[EventTarget, string, boolean]> = [
    [window, 'pointerup', true],
    [window, 'pointercancel', true],
    [window, 'mouseup', true],
    [window, 'blur', false],
    [document, 'visibilitychange', false],
  ]
  for (const [target, name, capture] of endSignals) target.addEventListener(name, end, capture)
  const finish = () => {
    for (const [target, name, capture] of endSignals) target.removeEventListener(name, end, capture)
    dragActive = false
  }
  const nextFrame = () => new Promise<void>((resolve) => clock.request(() => resolve()))

  let size: { width: number; height: number }
  let last: Point
  const samples: DragSample[] = []
  try {
    const start = clock.now()
    const [rect, cursor] = await Promise.all([withTimeout(port.rect(), CALL_TIMEOUT_MS), withTimeout(port.cursor(), CALL_TIMEOUT_MS)])
    if (ended) return finish()
    size = { width: rect.width, height: rect.height }
    const offset = { x: cursor.x - rect.x, y: cursor.y - rect.y }
    last = { x: rect.x, y: rect.y }
    while (!ended) {
      if (clock.now() - start > LONGEST_DRAG_MS) break
      const down = await withTimeout(port.primaryMouseDown(), CALL_TIMEOUT_MS).catch(() => false)
      if (!down) break
      const pointer = await withTimeout(port.cursor(), CALL_TIMEOUT_MS)
      if (ended) break
      last = { x: pointer.x - offset.x, y: pointer.y - offset.y }
      const now = clock.now()
      samples.push({ ...last, t: now })
      trimSamples(samples, now)
      try {
        await withTimeout(port.moveTo(Math.round(last.x), Math.round(last.y)), CALL_TIMEOUT_MS)
      } catch {
        break
      }
      await nextFrame()
    }
  } catch {
    return finish() // a failed or stalled query ends the follow without a fling
  }
  finish()
  const estimate = estimateVelocity(samples)
  if (!estimate) return
  const velocity = capSpeed(estimate)
  if (speedOf(velocity) < FLING_THRESHOLD) return
  const rect = { ...last, ...size }
  const area = await withTimeout(port.workArea(rect), CALL_TIMEOUT_MS).catch(() => null)
  if (!area) return
  const base = await snapBase(port)
  flingGeneration++
  await runFling(flingGeneration, rect, velocity, area, base, port, clock)
}

/** The current fling generation (tests start a fling with it). */
export function currentFlingGeneration(): number {
  return ++flingGeneration
}
