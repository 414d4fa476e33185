// Opens the debug-tools window, or brings it forward: a decorated window of its own that sits to
// the right of the main window (or on a second screen) and talks to the main window by events.
import { PhysicalPosition, Window } from '../framework'
import { isDesktopShell } from '../shell/desktop/desktop'
import { openOrFocusWindow, type WindowBackend } from '../shell/desktop/windowOpening'

export const DEBUG_TOOLS_LABEL = 'debug-tools'
const DEBUG_TOOLS_ROUTE = '/debug-tools'
/** Physical pixels between the main window's outer right edge and the debug window. */
const GAP_PX = 24

/** What placing the new window needs of the framework (a fake in unit tests). */
export interface PlacementPort {
  /** The main window's outer frame in physical pixels. */
  mainFrame(): Promise<{ x: number; y: number; width: number }>
  moveTo(label: string, x: number, y: number): Promise<unknown>
  center(label: string): Promise<unknown>
}

const hostPlacement: PlacementPort = {
  async mainFrame() {
    const main = new Window('main')
    const [position, size] = await Promise.all([main.outerPosition(), main.outerSize()])
    return { x: position.x, y: position.y, width: size.width }
  },
  moveTo: (label, x, y) => new Window(label).setPosition(new PhysicalPosition(x, y)),
  center: (label) => new Window(label).center(),
}

async function placeBesideMain(label: string, placement: PlacementPort): Promise<void> {
  let frame: { x: number; y: number; width: number }
  try {
    frame = await placement.mainFrame()
  } catch {
    await placement.center(label).catch(() => undefined)
    return
  }
  await placement.moveTo(label, frame.x + frame.width + GAP_PX, frame.y).catch(() => undefined)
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
