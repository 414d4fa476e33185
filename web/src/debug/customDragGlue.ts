// Glue of the main window's custom caption drag: the guard flag of a framework window drag that
// the title bar started, and the host calls of the native caption watcher.
import { invoke, isDesktopShell } from '../shell/desktop/desktop'

export const CUSTOM_DRAG_EVENT = 'lirn-main-window-custom-drag'
export const MAIN_CHROME_ACTION_EVENT = 'lirn-main-chrome-action'

let guardActive = false
const RELEASE_EVENTS = ['pointerup', 'pointercancel', 'mouseup'] as const

export function isCustomDragActive(): boolean {
  return guardActive
}

function endCustomDragGuard(): void {
  guardActive = false
  for (const name of RELEASE_EVENTS) window.removeEventListener(name, endCustomDragGuard, true)
}

export function beginCustomDragGuard(): void {
  endCustomDragGuard()
  guardActive = true
  for (const name of RELEASE_EVENTS) window.addEventListener(name, endCustomDragGuard, true)
}

/** The name the main title bar uses for the guard of a system window drag. */
export const beginSystemWindowDrag = beginCustomDragGuard

/**
 * Switches the host's caption watcher. Answers whether the host's custom drag is now in effect:
 * false when switched off, outside the shell, or when the host refuses or lacks the command.
 */
export async function setMainWindowCustomDrag(enabled: boolean): Promise<boolean> {
  if (!isDesktopShell()) return false
  try {
    await invoke('main_window_set_custom_drag', { enabled })
    return enabled
  } catch (error: unknown) {
    console.warn('[main-drag] set custom native watcher failed', error)
    return false
  }
}

export function cancelMainWindowDrag(): void {
  endCustomDragGuard()
  if (isDesktopShell()) invoke('main_window_drag_cancel').catch(() => undefined)
}
