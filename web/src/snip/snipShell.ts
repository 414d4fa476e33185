// What the snip pieces share with the application shell: event names, the web overlay's storage
// key and window, the host's overlay and pin commands, and the web pin's zoom rule.
import { emit, invoke, isDesktopShell } from '../shell/desktop/desktop'
import { getByLabel, type WebviewWindow } from '../framework'
import { SNIP_OVERLAY_SESSION_KEY } from '../shell/router'

export { SNIP_OVERLAY_SESSION_KEY }

export const SnipEvent = {
  OVERLAY_READY: 'snip-overlay-ready',
  OVERLAY_PING: 'snip-overlay-ping',
  OVERLAY_ACTIVATE: 'snip-overlay-activate',
  REGION_CAPTURED: 'snip-region-captured',
  OVERLAY_CANCELLED: 'snip-overlay-cancelled',
  OVERLAY_RESULT: 'snip-overlay-native-result',
  PIN_ACTION: 'snip-pin-action',
} as const

export const SNIP_OVERLAY_LABEL = 'snip-overlay'
export const SNIP_PIN_LABEL_PREFIX = 'snip-pin-'
export const SNIP_PIN_ZOOM = { min: 0.35, max: 3, step: 0.1 } as const

/** The payload of "snip-region-captured". */
export interface SnipRegionCapturedPayload {
  sessionId: string
  width: number
  height: number
  imagePath: string
  pngBase64: string
  screenX: number
  screenY: number
}

/** What the host's overlay reports when it ends. */
export interface SnipOverlayResult {
  kind: 'confirmed' | 'cancelled' | string
  sessionId: string
  x: number
  y: number
  width: number
  height: number
  screenX: number
  screenY: number
}

/** A failure's text: the host's plugins reject with bare texts, everything else with Errors. */
export function failureText(error: unknown, fallback: string): string {
  if (typeof error === 'string') return error || fallback
  return error instanceof Error && error.message ? error.message : fallback
}

export function forgetWebOverlaySession(): void {
  try {
    localStorage.removeItem(SNIP_OVERLAY_SESSION_KEY)
  } catch {
    // Storage may be unavailable; the overlay then has nothing to forget.
  }
}

/** Closes a stray web overlay window (the given one, or the one labelled "snip-overlay"). */
export async function disposeWebSnipOverlay(target?: WebviewWindow | null): Promise<void> {
  if (!isDesktopShell()) return
  forgetWebOverlaySession()
  const win = target ?? (await getByLabel(SNIP_OVERLAY_LABEL).catch(() => null))
  if (!win) {
    console.info('[snip-overlay] dispose: no window')
    return
  }
  console.info('[snip-overlay] dispose begin')
  await win.hide().catch(() => undefined)
  try {
    await win.close()
    console.info('[snip-overlay] dispose closed')
  } catch (error) {
    console.warn('[snip-overlay] dispose close failed', error)
  }
}

export function announceSnipOverlayReady(): void {
  emit(SnipEvent.OVERLAY_READY, { ready: true }).catch(() => undefined)
}

export function clampSnipPinZoom(value: number): number {
  if (!Number.isFinite(value)) return 1
  const rounded = Math.round(value * 100) / 100
  return Math.min(SNIP_PIN_ZOOM.max, Math.max(SNIP_PIN_ZOOM.min, rounded))
}

/**
 * The overlay's picture: Base64 text, or (with the text empty) the reference of staged bytes, or
 * the back-end session whose image the host reads itself.
 */
export interface SnipOverlayImage {
  imageBase64: string
  imageRef?: string
  imageSessionId?: string
}

export async function startNativeSnipOverlay(sessionId: string, image: string | SnipOverlayImage, width: number, height: number): Promise<void> {
  if (!isDesktopShell()) throw new Error('原生截图遮罩仅在桌面壳中可用')
  const picture = typeof image === 'string' ? { imageBase64: image } : image
  await invoke('snip_overlay_start', { args: { sessionId, ...picture, width, height } })
}

/** Pins a snip where it was taken; answers the host's pin id. */
export async function showNativeSnipPin(
  sessionId: string,
  pngBase64: string,
  screenX: number,
  screenY: number,
  width: number,
  height: number,
): Promise<number> {
  if (!isDesktopShell()) throw new Error('原生贴图仅在桌面壳中可用')
  return invoke<number>('snip_pin_show', {
    args: {
      sessionId,
      pngBase64,
      screenX: Math.round(screenX),
      screenY: Math.round(screenY),
      width: Math.max(1, Math.round(width)),
      height: Math.max(1, Math.round(height)),
    },
  })
}
