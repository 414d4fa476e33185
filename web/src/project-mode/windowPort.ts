// What the project window's page asks of its own window: geometry in physical pixels, the
// cursor, the work area, moves, click-through and the host's left-button state. Drag follow and
// edge hiding go through this port so tests can hand them a fake window.
import { getCurrentWindow, LogicalSize, PhysicalPosition } from '../framework'
import { invoke, isDesktopShell } from '../shell/desktop/desktop'
import type { Point, Rect } from './dragMotion'

export interface WindowPort {
  rect(): Promise<Rect>
  cursor(): Promise<Point>
  scaleFactor(): Promise<number>
  /** The work area of the monitor holding the rectangle's centre, else the current, else the primary one. */
  workArea(rect: Rect): Promise<Rect | null>
  moveTo(x: number, y: number): Promise<void>
  setIgnoreCursorEvents(on: boolean): Promise<void>
  onMoved(handler: () => void): Promise<() => void>
  primaryMouseDown(): Promise<boolean>
}

function areaOf(monitor: { workArea: { position: Point; size: { width: number; height: number } } } | null): Rect | null {
  if (!monitor) return null
  const { position, size } = monitor.workArea
  return { x: position.x, y: position.y, width: size.width, height: size.height }
}

export function currentWindowPort(): WindowPort {
  const w = getCurrentWindow()
  return {
    async rect() {
      const [p, s] = await Promise.all([w.outerPosition(), w.outerSize()])
      return { x: p.x, y: p.y, width: s.width, height: s.height }
    },
    async cursor() {
      const p = await w.cursorPosition()
      return { x: p.x, y: p.y }
    },
    scaleFactor: () => w.scaleFactor(),
    async workArea(rect) {
      const centre = await w.monitorFromPoint(rect.x + rect.width / 2, rect.y + rect.height / 2).catch(() => null)
      const monitor = centre ?? (await w.currentMonitor().catch(() => null)) ?? (await w.primaryMonitor().catch(() => null))
      return areaOf(monitor)
    },
    moveTo: (x, y) => w.setPosition(new PhysicalPosition(x, y)),
    setIgnoreCursorEvents: (on) => w.setIgnoreCursorEvents(on),
    onMoved: (handler) => w.onMoved(() => handler()),
    primaryMouseDown: () => invoke<boolean>('primary_mouse_down'),
  }
}

/** Rejects after `ms` when the call has not settled, so a stalled host call never holds the window. */
export function withTimeout<T>(call: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('timeout')), ms)
    call.then(
      (value) => {
        clearTimeout(timer)
        resolve(value)
      },
      (error: unknown) => {
        clearTimeout(timer)
        reject(error instanceof Error ? error : new Error(String(error)))
      },
    )
  })
}

// ---- operations a project window applies to itself ----

export async function setProjectModeWindowHeight(height: number): Promise<void> {
  if (!isDesktopShell()) return
  await getCurrentWindow().setSize(new LogicalSize(336, Math.max(100, Math.ceil(height))))
}

export async function clearCurrentWindowShadow(): Promise<void> {
  if (isDesktopShell()) await getCurrentWindow().setShadow(false)
}

export async function clearCurrentWindowBackground(): Promise<void> {
  if (isDesktopShell()) await getCurrentWindow().setBackgroundColor('#00000000')
}

export async function setCurrentWindowOnTop(on: boolean): Promise<void> {
  if (isDesktopShell()) await getCurrentWindow().setAlwaysOnTop(on)
}

export async function closeCurrentWindow(): Promise<void> {
  if (isDesktopShell()) await getCurrentWindow().close()
}
