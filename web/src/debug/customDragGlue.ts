// Glue of the main window's custom caption drag: the guard flag of a framework window drag that
// the title bar started, and the host calls of the native caption watcher.
import { invoke, isDesktopShell } from '../shell/desktop/desktop'

export const CUSTOM_DRAG_EVENT = 'lirn-main-window-custom-drag'
export const MAIN_CHROME_ACTION_EVENT = 'lirn-main-chrome-action'

let guardActive = false
let guardGeneration = 0
let buttonPoll: ReturnType<typeof setInterval> | undefined
// A window manager's move holds the pointer, so the page never sees the release that ends it.
// Any pointer or focus event the page sees afterwards means the move is over; a pointer move
// with the left button still down comes before the window manager took the pointer.
const GUARD_END_EVENTS = ['pointerup', 'pointercancel', 'mouseup', 'pointerdown', 'pointermove', 'focus', 'blur'] as const
/** How often the host is asked whether the left button is still down while the guard holds. */
export const GUARD_BUTTON_POLL_MS = 100

export function isCustomDragActive(): boolean {
  return guardActive
}

function onGuardEvent(event: Event): void {
  if (event.type === 'pointermove' && ((event as PointerEvent).buttons & 1) !== 0) return
  endCustomDragGuard()
}

function endCustomDragGuard(): void {
  guardActive = false
  guardGeneration += 1
  if (buttonPoll !== undefined) clearInterval(buttonPoll)
  buttonPoll = undefined
  for (const name of GUARD_END_EVENTS) window.removeEventListener(name, onGuardEvent, true)
}

/** Ends the guard once the host reports the left button up (or cannot tell), even when the page
 *  sees nothing after the move: nothing waits on the guard longer than the drag. */
function pollButtonWhileGuarded(): void {
  if (!isDesktopShell()) return
  const generation = guardGeneration
  let asking = false
  buttonPoll = setInterval(() => {
    if (asking) return
    asking = true
    invoke<boolean>('primary_mouse_down')
      .then((down) => down === true, () => false)
      .then((down) => {
        asking = false
        if (!down && generation === guardGeneration) endCustomDragGuard()
      })
  }, GUARD_BUTTON_POLL_MS)
}

export function beginCustomDragGuard(): void {
  endCustomDragGuard()
  guardActive = true
  for (const name of GUARD_END_EVENTS) window.addEventListener(name, onGuardEvent, true)
  pollButtonWhileGuarded()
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
