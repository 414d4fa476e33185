// The main view's part in snipping: the global shortcut registered once the back end is ready and
// again when the settings change, the pinned snips' actions, and removal when the view goes.
import { onBeforeUnmount, onMounted } from 'vue'
import { isDesktopShell, listen, type Unlisten } from '../shell/desktop/desktop'
import type { SnipPinActionPayload } from './snipActions'
import { cancelScreenshot, registerScreenshotHotkey, registerScreenshotHotkeyFromSettings, unregisterScreenshotHotkey } from './screenshotCapture'
import { SnipEvent } from './snipShell'

export function useScreenshotHotkey() {
  let stop: Unlisten | null = null
  let unmounted = false

  onMounted(() => {
    if (!isDesktopShell()) return
    // The actions' code (notebook, work records, dialogs) loads with the first pin action.
    const onAction = (payload: unknown) =>
      void import('./snipActions').then(({ handleSnipPinAction }) => handleSnipPinAction(payload as SnipPinActionPayload))
    listen(SnipEvent.PIN_ACTION, onAction)
      .then((unlisten) => (unmounted ? unlisten() : (stop = unlisten)))
      .catch(() => undefined)
  })

  onBeforeUnmount(() => {
    unmounted = true
    stop?.()
    stop = null
    void unregisterScreenshotHotkey()
    void cancelScreenshot()
  })

  return {
    /** After the back end is ready and the settings are loaded (each start-up load). */
    onStartupLoaded(): void {
      if (isDesktopShell()) void registerScreenshotHotkeyFromSettings()
    },
    onSettingsChanged(key: string | null | undefined): void {
      if (isDesktopShell()) void registerScreenshotHotkey(key)
    },
  }
}
