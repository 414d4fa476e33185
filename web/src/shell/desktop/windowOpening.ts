// The one routine that opens a web-view window or brings it forward. Creating a web view can
// fail or hang, and the same window may be asked for twice at once; this routine makes every
// opener behave the same way: one creation per label, three attempts, and a bounded wait.
import { createWebviewWindow, windowOps } from './desktop'
import type { ThemePreference } from '../settings/appSettings'
import { readStoredPreference, resolveTheme, themeBackgroundColor } from '../theme'

export const WEBVIEW_BROWSER_ARGS =
  '--disable-features=CalculateNativeWinOcclusion,msWebOOUI,msPdfOOUI,msSmartScreenProtection ' +
  '--disable-renderer-backgrounding --disable-backgrounding-occluded-windows ' +
  '--disable-background-timer-throttling'

const CREATION_TIMEOUT_MS = 15_000
const VISIBILITY_POLL_MS = 120
const WINDOW_CREATED_SETTLE_MS = 300
const LEFTOVER_CLOSE_WAIT_MS = 150
const CREATION_ATTEMPTS = 3
const FRONT_TRIES = 3

export type WindowOptions = Record<string, unknown>

export function withWebviewArgs<T extends WindowOptions>(options: T): T & { additionalBrowserArgs: string } {
  return { ...options, additionalBrowserArgs: WEBVIEW_BROWSER_ARGS }
}

export interface CreationCallbacks {
  onWebviewCreated(): void
  onWindowCreated(): void
  onFailed(payload: unknown): void
}

/** What the routine needs of the framework's window interface (a fake in unit tests). */
export interface WindowBackend {
  exists(label: string): Promise<boolean>
  isVisible(label: string): Promise<boolean>
  isMinimized(label: string): Promise<boolean>
  unminimize(label: string): Promise<unknown>
  show(label: string): Promise<unknown>
  setFocus(label: string): Promise<unknown>
  close(label: string): Promise<unknown>
  setTitle(label: string, title: string): Promise<unknown>
  setTheme(label: string, theme: ThemePreference | null): Promise<unknown>
  setBackgroundColor(label: string, color: string): Promise<unknown>
  /** Starts the creation and reports its events; answers a function that stops listening. */
  create(options: WindowOptions, callbacks: CreationCallbacks): Promise<() => void>
}

export interface OpenKind {
  /** The kind word used in messages: 文档中心, 笔记本, 项目模式, 调试. */
  word: string
  themeHandling: boolean
  visibilityPoll: boolean
  /** Set again as the title when an existing window is reused. */
  reuseTitle?: string
  afterCreate?: (label: string) => Promise<void>
  beforeFront?: (label: string) => Promise<void>
}

export interface OpenResult {
  label: string
  created: boolean
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))
const ignore = () => undefined

function errorTextOf(payload: unknown): string {
  if (payload instanceof Error) return payload.message
  if (typeof payload === 'string') return payload
  if (payload === undefined || payload === null) return ''
  try {
    return JSON.stringify(payload)
  } catch {
    return String(payload)
  }
}

function waitForCreation(backend: WindowBackend, label: string, kind: OpenKind, options: WindowOptions): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    let settled = false
    const timers: ReturnType<typeof setTimeout>[] = []
    let pollTimer: ReturnType<typeof setInterval> | undefined
    let stopListening: (() => void) | undefined
    const settle = (error?: Error) => {
      if (settled) return
      settled = true
      timers.forEach(clearTimeout)
      if (pollTimer !== undefined) clearInterval(pollTimer)
      stopListening?.()
      if (error) reject(error)
      else resolve()
    }
    timers.push(setTimeout(() => settle(new Error(`${kind.word}窗口创建超时：${label}`)), CREATION_TIMEOUT_MS))
    if (kind.visibilityPoll) {
      pollTimer = setInterval(() => {
        backend.isVisible(label).then((visible) => visible && settle(), ignore)
      }, VISIBILITY_POLL_MS)
    }
    backend
      .create(options, {
        onWebviewCreated: () => settle(),
        onWindowCreated: () => {
          timers.push(setTimeout(() => settle(), WINDOW_CREATED_SETTLE_MS))
        },
        onFailed: (payload) => settle(new Error(errorTextOf(payload) || `无法创建${kind.word}窗口`)),
      })
      .then(
        (stop) => {
          if (settled) stop()
          else stopListening = stop
        },
        (error: unknown) => settle(new Error(errorTextOf(error) || `无法创建${kind.word}窗口`)),
      )
  })
}

async function createWindow(
  backend: WindowBackend,
  label: string,
  url: string,
  options: WindowOptions,
  kind: OpenKind,
): Promise<void> {
  let lastError = ''
  for (let n = 0; n < CREATION_ATTEMPTS; n++) {
    if (await backend.exists(label).catch(() => false)) {
      await backend.close(label).catch(ignore)
      await sleep(LEFTOVER_CLOSE_WAIT_MS)
    }
    let preference: ThemePreference = 'system'
    const windowOptions: WindowOptions = { ...options, label, url }
    if (kind.themeHandling) {
      preference = readStoredPreference()
      windowOptions.backgroundColor = themeBackgroundColor(resolveTheme(preference))
      if (preference !== 'system') windowOptions.theme = preference
    }
    try {
      await waitForCreation(backend, label, kind, withWebviewArgs(windowOptions))
      if (kind.themeHandling) {
        await backend.setTheme(label, preference === 'system' ? null : preference).catch(ignore)
        await backend.setBackgroundColor(label, themeBackgroundColor(resolveTheme(preference))).catch(ignore)
      }
      await kind.afterCreate?.(label)
      return
    } catch (error) {
      lastError = errorTextOf(error)
      await backend.close(label).catch(ignore)
      if (n < CREATION_ATTEMPTS - 1) await sleep(300 * (n + 1))
    }
  }
  throw new Error(`${kind.word}窗口创建失败：${lastError || 'WebView2 初始化失败'}`)
}

async function bringToFront(backend: WindowBackend, label: string, kind: OpenKind): Promise<void> {
  await kind.beforeFront?.(label).catch(ignore)
  for (let n = 0; n < FRONT_TRIES; n++) {
    if (await backend.isMinimized(label).catch(() => false)) await backend.unminimize(label).catch(ignore)
    await backend.show(label).catch(ignore)
    await backend.setFocus(label).catch(ignore)
    if (await backend.isVisible(label).catch(() => false)) return
    await sleep(80 * (n + 1))
  }
}

const openingsInFlight = new Map<string, Promise<void>>()

export async function openOrFocusWindow(
  label: string,
  url: string,
  options: WindowOptions,
  kind: OpenKind,
  backend: WindowBackend = hostWindowBackend,
): Promise<OpenResult> {
  const running = openingsInFlight.get(label)
  if (running) {
    await running
    await bringToFront(backend, label, kind)
    return { label, created: false }
  }
  // Registered before the first wait, so a second call for this label always joins this one.
  let settle!: (error?: unknown) => void
  const opening = new Promise<void>((resolve, reject) => {
    settle = (error) => (error === undefined ? resolve() : reject(error))
  })
  opening.catch(ignore) // waiters see a failure; nobody else must
  openingsInFlight.set(label, opening)
  try {
    if (await backend.exists(label).catch(() => false)) {
      const alive = await backend.isVisible(label).then(
        () => true,
        () => false,
      )
      if (alive) {
        if (kind.reuseTitle !== undefined) await backend.setTitle(label, kind.reuseTitle).catch(ignore)
        await bringToFront(backend, label, kind)
        settle()
        return { label, created: false }
      }
      await backend.close(label).catch(ignore)
    }
    await createWindow(backend, label, url, options, kind)
    await bringToFront(backend, label, kind)
    settle()
    return { label, created: true }
  } catch (error) {
    settle(error)
    throw error
  } finally {
    openingsInFlight.delete(label)
  }
}

/** The real window interface of the desktop host. */
export const hostWindowBackend: WindowBackend = {
  exists: (label) => windowOps.exists(label),
  isVisible: (label) => windowOps.isVisible(label),
  isMinimized: (label) => windowOps.isMinimized(label),
  unminimize: (label) => windowOps.unminimize(label),
  show: (label) => windowOps.show(label),
  setFocus: (label) => windowOps.setFocus(label),
  close: (label) => windowOps.close(label),
  setTitle: (label, title) => windowOps.setTitle(label, title),
  setTheme: (label, theme) => windowOps.setTheme(label, theme === 'system' ? null : theme),
  setBackgroundColor: (label, color) => windowOps.setBackgroundColor(label, color),
  create(options, callbacks) {
    const { label, ...rest } = options
    // This host reports one outcome: the web view exists (or creation failed).
    return createWebviewWindow(String(label), rest, {
      created: () => callbacks.onWebviewCreated(),
      failed: (error) => callbacks.onFailed(error),
    })
  },
}
