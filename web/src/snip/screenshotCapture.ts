// The global screenshot shortcut and the capture it starts: the back end captures the screen, the
// host's overlay lets the user choose a region, the back end crops it and the host pins it where it
// was. One capture runs at a time; registrations and removals run one after another.
import { globalShortcut, hasCapability, stageBytes } from '../framework'
import { fetchSettings } from '../shell/api/api'
import { emit, invoke, isDesktopShell, listen, type Unlisten } from '../shell/desktop/desktop'
import { toast } from '../shell/widgets/feedback'
import { DEFAULT_SCREENSHOT_HOTKEY, normalizeHotkey, resolveScreenshotHotkey } from './hotkeyRules'
import { captureSnip, cropSnip, discardSnip, fetchSnipImage, pngToBase64 } from './snipSessions'
import {
  SnipEvent,
  disposeWebSnipOverlay,
  failureText,
  showNativeSnipPin,
  startNativeSnipOverlay,
  type SnipOverlayImage,
  type SnipOverlayResult,
  type SnipRegionCapturedPayload,
} from './snipShell'

let registered: string | null = null
let queue: Promise<unknown> = Promise.resolve()
let inFlight = false
/** The capture session whose overlay is open, and how to end its wait from outside. */
let waiting: { sessionId: string; settle: (result: SnipOverlayResult | null) => void } | null = null

function enqueue<T>(task: () => Promise<T>): Promise<T> {
  const run = queue.then(task, task)
  queue = run.catch(() => undefined)
  return run
}

function onShortcut(event: globalShortcut.ShortcutEvent): void {
  if (event.state === 'Pressed') void startScreenshot()
}

export function registerScreenshotHotkey(key: string | null | undefined): Promise<string | null> {
  if (!isDesktopShell()) return Promise.resolve(null)
  return enqueue(async () => {
    const resolved = resolveScreenshotHotkey(key, DEFAULT_SCREENSHOT_HOTKEY)
    const shortcut = normalizeHotkey(resolved)
    if (shortcut === registered) return shortcut
    const previous = registered
    if (previous) await globalShortcut.unregister(previous).catch(() => undefined)
    registered = null
    try {
      await globalShortcut.register(shortcut, onShortcut)
      registered = shortcut
      return shortcut
    } catch (error) {
      if (previous) {
        try {
          await globalShortcut.register(previous, onShortcut)
          registered = previous
        } catch {
          // Neither shortcut could be had; none stays registered.
        }
      }
      toast.error(`截图热键「${resolved}」注册失败（可能被其他程序占用）：${failureText(error, '未知错误')}`)
      return null
    }
  })
}

export async function registerScreenshotHotkeyFromSettings(): Promise<string | null> {
  if (!isDesktopShell()) return null
  let key = DEFAULT_SCREENSHOT_HOTKEY
  try {
    key = (await fetchSettings()).settings.screenshot_hotkey
  } catch {
    // Unreadable settings: the default shortcut still works.
  }
  return registerScreenshotHotkey(key)
}

export function unregisterScreenshotHotkey(): Promise<void> {
  if (!isDesktopShell()) {
    registered = null
    return Promise.resolve()
  }
  return enqueue(async () => {
    const shortcut = registered
    if (!shortcut) return
    registered = null
    await globalShortcut.unregister(shortcut).catch(() => undefined)
  })
}

/** The shortcut registered now (for the main view's tests and diagnostics). */
export function registeredScreenshotHotkey(): string | null {
  return registered
}

export function isScreenshotInFlight(): boolean {
  return inFlight
}

/** Runs one capture unless one is running; every failure ends as an error toast. */
export async function startScreenshot(): Promise<void> {
  if (!isDesktopShell()) {
    toast.warning('截图功能仅在桌面壳中可用')
    return
  }
  if (inFlight) return
  inFlight = true
  try {
    await disposeWebSnipOverlay()
    const capture = await captureSnip()
    await runNativeSnip(capture.session_id, capture.width, capture.height)
  } catch (error) {
    toast.error(failureText(error, '启动截图失败'))
  } finally {
    inFlight = false
    waiting = null
  }
}

/**
 * Ends the wait of an overlay that was closed without a result (the host's overlay cancel sends
 * none): the capture is treated as cancelled. Any window may announce it with "snip-overlay-cancelled".
 */
function settleFromOutside(payload: unknown): void {
  const sessionId = String((payload as { sessionId?: unknown } | null)?.sessionId ?? '').trim()
  if (waiting && (!sessionId || sessionId === waiting.sessionId)) waiting.settle(null)
}

/** Set by a host that reads a capture's image from the back end itself, given its session id. */
export const SNIP_IMAGE_FROM_BACKEND = 'snipImageFromBackend'

/**
 * The capture as the overlay gets it. A host that reads it from the back end itself is given the
 * session id, so that a whole screen of megabytes never passes through the page; otherwise the
 * page fetches the PNG and stages it beside the bridge (Base64 in a JSON message costs far more),
 * or sends it as Base64 where staging is unavailable.
 */
async function overlayImage(sessionId: string): Promise<SnipOverlayImage> {
  if (hasCapability(SNIP_IMAGE_FROM_BACKEND)) return { imageBase64: '', imageSessionId: sessionId }
  const bytes = await fetchSnipImage(sessionId)
  const imageRef = await stageBytes(bytes)
  return imageRef ? { imageBase64: '', imageRef } : { imageBase64: await pngToBase64(bytes) }
}

function waitForOverlay(sessionId: string, image: SnipOverlayImage, width: number, height: number): Promise<SnipOverlayResult | null> {
  return new Promise((resolve, reject) => {
    const stops: Unlisten[] = []
    let settled = false
    const finish = (act: () => void) => {
      if (settled) return
      settled = true
      stops.splice(0).forEach((stop) => stop())
      if (waiting?.sessionId === sessionId) waiting = null
      act()
    }
    const settle = (result: SnipOverlayResult | null) => finish(() => resolve(result))
    const fail = (error: unknown) => finish(() => reject(error instanceof Error ? error : new Error(String(error))))
    waiting = { sessionId, settle }
    const keep = (stop: Unlisten) => (settled ? stop() : stops.push(stop))
    Promise.all([
      listen(SnipEvent.OVERLAY_RESULT, (payload) => settle((payload ?? null) as SnipOverlayResult | null)).then(keep),
      listen(SnipEvent.OVERLAY_CANCELLED, settleFromOutside).then(keep),
    ])
      .then(() => {
        if (!settled) return startNativeSnipOverlay(sessionId, image, width, height)
      })
      .catch(fail)
  })
}

/** The part of a capture after the screen was captured into `sessionId`. */
export async function runNativeSnip(sessionId: string, width: number, height: number): Promise<void> {
  if (!isDesktopShell()) throw new Error('原生截图遮罩仅在桌面壳中可用')
  await disposeWebSnipOverlay()
  let result: SnipOverlayResult | null
  let crop
  try {
    const image = await overlayImage(sessionId)
    result = await waitForOverlay(sessionId, image, width, height)
    if (!result || result.kind !== 'confirmed') {
      discardSnip(sessionId)
      return
    }
    crop = await cropSnip(sessionId, { x: result.x, y: result.y, width: result.width, height: result.height })
  } catch (error) {
    // Nobody else knows this capture: without its overlay or crop it would stay in the back end.
    discardSnip(sessionId)
    throw error
  }
  discardSnip(sessionId)
  let pngBase64 = (crop.png_base64 ?? '').trim()
  try {
    if (!pngBase64) pngBase64 = await pngToBase64(await fetchSnipImage(crop.session_id))
    await showNativeSnipPin(crop.session_id, pngBase64, result.screenX, result.screenY, crop.width, crop.height)
  } catch (error) {
    // The crop lives only as long as its pin; with no pin nothing would ever delete it.
    discardSnip(crop.session_id)
    throw error
  }
  const payload: SnipRegionCapturedPayload = {
    sessionId: crop.session_id,
    width: crop.width,
    height: crop.height,
    imagePath: crop.image_path,
    pngBase64,
    screenX: result.screenX,
    screenY: result.screenY,
  }
  await emit(SnipEvent.REGION_CAPTURED, payload).catch(() => undefined)
}

/**
 * Closes the host's overlay from outside (it then reports nothing) and ends the capture waiting
 * for it as cancelled, in this page and, through "snip-overlay-cancelled", in any other.
 */
export async function cancelScreenshot(): Promise<void> {
  if (!isDesktopShell() || !waiting) return
  const { sessionId, settle } = waiting
  await invoke('snip_overlay_cancel').catch(() => undefined)
  settle(null)
  await emit(SnipEvent.OVERLAY_CANCELLED, { sessionId }).catch(() => undefined)
}
