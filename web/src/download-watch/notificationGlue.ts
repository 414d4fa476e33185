// The download watch's ties to the desktop: who raises notifications, the page's own system
// notification where the host does not, the focus test, and the host's two events.
import { isPermissionGranted, onAction, registerActionTypes, requestPermission, sendNotification } from '../framework/notification'
import { currentWindowLabel, hostCapability, isDesktopShell, listen, windowOps, type Unlisten } from '../shell/desktop/desktop'
import { bringMainWindowForward } from './bringMainWindowForward'

export const DETECTED_EVENT = 'download-watch-shell-detected'
export const ACTIVATE_EVENT = 'download-watch-notification-activate'
export const DOWNLOAD_TOAST_TITLE = '检测到新下载文件，点击整理'
export const UPDATE_TARGET_PREFIX = '__app_update__|'
const ACTION_TYPE = 'lirn-download-watch'

export interface DetectedPayload {
  path: string
  name: string
  size_bytes: number
  background_notified: boolean
}

/** "0 B", "1.5 KB", "1.0 MB": one decimal above bytes. */
export function formatDownloadSize(bytes: number): string {
  const size = Number.isFinite(bytes) && bytes > 0 ? bytes : 0
  if (size < 1024) return `${Math.floor(size)} B`
  if (size < 1024 * 1024) return `${(size / 1024).toFixed(1)} KB`
  return `${(size / 1048576).toFixed(1)} MB`
}

/** Whether the host raises the desktop notifications itself: asked of the host's bridge, never
 *  guessed from the user agent; a plain browser has no host. */
export function hostRaisesToasts(): boolean {
  return isDesktopShell() && hostCapability('nativeNotifications')
}

let actionTypeRegistered = false

export async function ensureDownloadNotificationReady(): Promise<boolean> {
  if (!isDesktopShell()) return false
  if (!actionTypeRegistered && !hostRaisesToasts()) {
    actionTypeRegistered = true
    await registerActionTypes([{ id: ACTION_TYPE, actions: [{ id: 'open', title: '查看', foreground: true }] }]).catch(() => undefined)
  }
  try {
    if (await isPermissionGranted()) return true
    return (await requestPermission()) === 'granted'
  } catch {
    return false
  }
}

export async function sendDownloadNotification(name: string, sizeText: string, path: string): Promise<boolean> {
  if (hostRaisesToasts()) return false
  const body = `${name}（${sizeText}）`
  try {
    await sendNotification({ title: DOWNLOAD_TOAST_TITLE, body, actionTypeId: ACTION_TYPE, extra: { kind: 'download-watch', path } })
    return true
  } catch {
    try {
      await sendNotification({ title: DOWNLOAD_TOAST_TITLE, body })
      return true
    } catch {
      return false
    }
  }
}

export async function isMainWindowFocusedAndVisible(): Promise<boolean> {
  if (document.visibilityState === 'hidden') return false
  if (!isDesktopShell()) return document.hasFocus()
  try {
    const label = currentWindowLabel()
    if (await windowOps.isMinimized(label)) return false
    if (!(await windowOps.isVisible(label))) return false
    return await windowOps.isFocused(label)
  } catch {
    return document.hasFocus()
  }
}

export const focusMainWindowForDownload = bringMainWindowForward

export async function listenDownloadDetected(handler: (payload: DetectedPayload) => void): Promise<Unlisten> {
  if (!isDesktopShell()) return () => undefined
  try {
    return await listen(DETECTED_EVENT, (payload) => {
      const p = payload as Partial<DetectedPayload> | null
      if (p && typeof p.path === 'string' && p.path) {
        handler({
          path: p.path,
          name: typeof p.name === 'string' ? p.name : '',
          size_bytes: typeof p.size_bytes === 'number' ? p.size_bytes : 0,
          background_notified: p.background_notified === true,
        })
      }
    })
  } catch {
    return () => undefined
  }
}

let actionUnlisten: Unlisten | null = null

export async function listenDownloadActivation(handler: (path: string | undefined) => void): Promise<Unlisten> {
  if (!isDesktopShell()) return () => undefined
  const activate = (path: string | undefined) => {
    handler(path)
    void focusMainWindowForDownload()
  }
  const stops: Unlisten[] = []
  try {
    stops.push(await listen(ACTIVATE_EVENT, (payload) => activate(typeof payload === 'string' && payload ? payload : undefined)))
  } catch {
    // Without the host's event only the page's own notifications come back.
  }
  if (!hostRaisesToasts()) {
    actionUnlisten?.()
    try {
      actionUnlisten = await onAction((event) => {
        const extra = event.extra
        if (extra && extra.kind !== 'download-watch') return
        activate(extra && typeof extra.path === 'string' && extra.path ? extra.path : undefined)
      })
      stops.push(() => {
        actionUnlisten?.()
        actionUnlisten = null
      })
    } catch {
      // ignored
    }
  }
  return () => stops.splice(0).forEach((stop) => stop())
}
