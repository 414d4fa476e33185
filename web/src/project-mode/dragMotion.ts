// The arithmetic of moving a project window by hand: release velocity from drag samples, the
// fling's decaying glide inside the work area, and which screen edge a window snaps or docks to.
export interface Point {
  x: number
  y: number
}
export interface Rect extends Point {
  width: number
  height: number
}
export interface DragSample extends Point {
  t: number
}
export type Edge = 'left' | 'right' | 'top'

export const CALL_TIMEOUT_MS = 300
export const LONGEST_DRAG_MS = 15000
export const SAMPLE_WINDOW_MS = 100
export const SAMPLE_LIMIT = 32
export const SHORTEST_SPAN_MS = 8
export const SPEED_CAP = 10
export const FLING_THRESHOLD = 0.25
export const DECAY_PER_SECOND = 2.4
export const LONGEST_FRAME_MS = 32
export const STOP_SPEED = 0.05
export const SNAP_FACTOR = 1.5

/** Drops samples older than the sample window (from `now`), then the oldest beyond the limit. */
export function trimSamples(samples: DragSample[], now: number): void {
  while (samples.length && now - samples[0]!.t > SAMPLE_WINDOW_MS) samples.shift()
  while (samples.length > SAMPLE_LIMIT) samples.shift()
}

/** Least-squares velocity in px/ms, or null when the samples span too little time. */
export function estimateVelocity(samples: readonly DragSample[]): Point | null {
  const n = samples.length
  if (n < 2) return null
  const first = samples[0]!
  const last = samples[n - 1]!
  const span = last.t - first.t
  if (span < SHORTEST_SPAN_MS) return null
  let st = 0, sx = 0, sy = 0, stt = 0, stx = 0, sty = 0
  for (const s of samples) {
    const t = s.t - first.t
    st += t
    sx += s.x
    sy += s.y
    stt += t * t
    stx += t * s.x
    sty += t * s.y
  }
  const d = n * stt - st * st
  if (Math.abs(d) < 0.000001) return { x: (last.x - first.x) / span, y: (last.y - first.y) / span }
  return { x: (n * stx - st * sx) / d, y: (n * sty - st * sy) / d }
}

export function speedOf(v: Point): number {
  return Math.hypot(v.x, v.y)
}

export function capSpeed(v: Point): Point {
  const speed = speedOf(v)
  if (speed <= SPEED_CAP || speed < 0.000001) return v
  return { x: (v.x * SPEED_CAP) / speed, y: (v.y * SPEED_CAP) / speed }
}

export function snapBaseFor(scaleFactor: number | null): number {
  if (scaleFactor === null || !Number.isFinite(scaleFactor)) return 80
  return Math.max(40, Math.round(40 * scaleFactor))
}

export function nearestEdge(rect: Rect, area: Rect, distance = 40): Edge | null {
  const candidates: Array<[Edge, number]> = [
    ['left', rect.x - area.x],
    ['right', area.x + area.width - (rect.x + rect.width)],
    ['top', rect.y - area.y],
  ]
  // The sort is stable and the list is in tie order: left, right, top.
  const near = candidates.filter(([, d]) => d <= distance).sort((a, b) => a[1] - b[1])
  return near[0]?.[0] ?? null
}

export function edgeTarget(edge: Edge, rect: Rect, area: Rect): Point {
  if (edge === 'left') return { x: area.x, y: rect.y }
  if (edge === 'right') return { x: area.x + area.width - rect.width, y: rect.y }
  return { x: rect.x, y: area.y }
}

export function clampY(y: number, height: number, area: Rect): number {
  return Math.min(Math.max(y, area.y), Math.max(area.y, area.y + area.height - height))
}

function clampX(x: number, width: number, area: Rect): number {
  return Math.min(Math.max(x, area.x), Math.max(area.x, area.x + area.width - width))
}

/** Where a snap moves the window, or null when it stays (no edge near, or already within 1 px). */
export function snapTarget(rect: Rect, area: Rect, snapBase: number): Point | null {
  const edge = nearestEdge(rect, area, snapBase * SNAP_FACTOR)
  if (!edge) return null
  const target = edgeTarget(edge, rect, area)
  const y = clampY(target.y, rect.height, area)
  if (Math.abs(target.x - rect.x) < 1 && Math.abs(y - rect.y) < 1) return null
  return { x: Math.round(target.x), y: Math.round(y) }
}

export interface FlingState {
  position: Point
  velocity: Point
  lastTime: number
}

/** Advances the glide by one frame at time `t`; answers whether it has come to rest. */
export function flingFrame(state: FlingState, t: number, size: { width: number; height: number }, area: Rect): boolean {
  const dt = Math.min(LONGEST_FRAME_MS, Math.max(0, t - state.lastTime))
  state.lastTime = t
  const factor = Math.exp((-DECAY_PER_SECOND * dt) / 1000)
  const v = { x: state.velocity.x * factor, y: state.velocity.y * factor }
  const nx = state.position.x + v.x * dt
  const ny = state.position.y + v.y * dt
  const cx = clampX(nx, size.width, area)
  const cy = clampY(ny, size.height, area)
  // A clamped axis stops there instead of bouncing off the border.
  if (cx !== nx) v.x = 0
  if (cy !== ny) v.y = 0
  state.position = { x: cx, y: cy }
  state.velocity = v
  return speedOf(v) < STOP_SPEED
}
