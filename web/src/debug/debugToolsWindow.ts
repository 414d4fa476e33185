// Opens the debug-tools window, or brings it forward: a decorated window of its own that sits to
// the right of the main window (or on a second screen), inside the screen's work area, and talks
// to the main window by events.
import { PhysicalPosition, Window } from '../framework'
import { isDesktopShell } from '../shell/desktop/desktop'
import { openOrFocusWindow, type WindowBackend } from '../shell/desktop/windowOpening'

export const DEBUG_TOOLS_LABEL = 'debug-tools'
const DEBUG_TOOLS_ROUTE = '/debug-tools'
/** Physical pixels between the main window's outer right edge and the debug window. */
const GAP_PX = 24

export interface Rect {
  x: number
  y: number
  width: number
  height: number
}

/** What placing the new window needs of the framework (a fake in unit tests). Physical pixels. */
export interface PlacementPort {
  /** The main window's outer frame. */
  mainFrame(): Promise<{ x: number; y: number; width: number }>
  /** The window's outer size. */
  outerSize(label: string): Promise<{ width: number; height: number }>
  /** The work area of the screen holding the point, else of the main window's screen. */
  workAreaAt(x: number, y: number): Promise<Rect | null>
  moveTo(label: string, x: number, y: number): Promise<unknown>
  center(label: string): Promise<unknown>
}

const hostPlacement: PlacementPort = {
  async mainFrame() {
    const main = new Window('main')
    const [position, size] = await Promise.all([main.outerPosition(), main.outerSize()])
    return { x: position.x, y: position.y, width: size.width }
  },
  outerSize: (label) => new Window(label).outerSize(),
  async workAreaAt(x, y) {
    const main = new Window('main')
    const monitor = (await main.monitorFromPoint(x, y).catch(() => null)) ?? (await main.currentMonitor())
    if (!monitor) return null
    const { position, size } = monitor.workArea
    return { x: position.x, y: position.y, width: size.width, height: size.height }
  },
  moveTo: (label, x, y) => new Window(label).setPosition(new PhysicalPosition(x, y)),
  center: (label) => new Window(label).center(),
}

/** The wanted place moved as little as needed for the whole window to lie inside the area. */
export function clampIntoArea(at: { x: number; y: number }, size: { width: number; height: number }, area: Rect): { x: number; y: number } {
  const into = (value: number, start: number, room: number, extent: number) =>
    Math.max(start, Math.min(value, start + room - extent))
  return { x: into(at.x, area.x, area.width, size.width), y: into(at.y, area.y, area.height, size.height) }
}

async function placeBesideMain(label: string, placement: PlacementPort): Promise<void> {
  let frame: { x: number; y: number; width: number }
  try {
    frame = await placement.mainFrame()
  } catch {
    await placement.center(label).catch(() => undefined)
    return
  }
  let at = { x: frame.x + frame.width + GAP_PX, y: frame.y }
  try {
    const [size, area] = await Promise.all([placement.outerSize(label), placement.workAreaAt(at.x, at.y)])
    if (area) at = clampIntoArea(at, size, area)
  } catch {
    // Without the screen's measures the window goes to the wanted place as it is.
  }
  await placement.moveTo(label, at.x, at.y).catch(() => undefined)
}

export async function openDebugToolsWindow(backend?: WindowBackend, placement: PlacementPort = hostPlacement): Promise<true> {
  if (!isDesktopShell()) {
    window.open(DEBUG_TOOLS_ROUTE, DEBUG_TOOLS_LABEL, 'width=400,height=760')
    return true
  }
  await openOrFocusWindow(
    DEBUG_TOOLS_LABEL,
    DEBUG_TOOLS_ROUTE,
    {
      title: 'Lirn 调试',
      width: 400,
      height: 760,
      minWidth: 320,
      minHeight: 400,
      decorations: true,
      resizable: true,
      focus: true,
      center: false,
      alwaysOnTop: false,
      skipTaskbar: false,
      dragDropEnabled: false,
    },
    {
      word: '调试',
      themeHandling: true,
      visibilityPoll: true,
      afterCreate: (label) => placeBesideMain(label, placement),
    },
    backend,
  )
  return true
}
