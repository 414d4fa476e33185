// Brings the main window to the front from any window: the host's command first, the current
// window's own show and focus as the fallback.
import { currentWindowLabel, invoke, isDesktopShell, windowOps } from '../shell/desktop/desktop'

export async function bringMainWindowForward(): Promise<void> {
  if (!isDesktopShell()) return
  try {
    await invoke('focus_main_window')
    return
  } catch {
    // Fall back to the current window below.
  }
  const label = currentWindowLabel()
  await windowOps.unminimize(label).catch(() => undefined)
  await windowOps.show(label).catch(() => undefined)
  await windowOps.setFocus(label).catch(() => undefined)
}
