// The main window's download watch: reads the back end's download-watch stream while the watch
// is on, queues the reported files (and those the host reports or a notification click names),
// and asks about them one at a time while the main window is focused and visible. "整理" hands
// the file to the library import; "忽略" lets the back end leave the path alone for a while.
import { getCurrentInstance, onBeforeUnmount, onMounted, ref } from 'vue'
import {
  cleanupDownloadImport,
  dismissDownload,
  getLibrarySettings,
  prepareDownloadImport,
  streamDownloadWatch,
} from '../assistant/library'
import { isCustomDragActive } from '../debug/customDragGlue'
import { invoke, isDesktopShell, listenCurrentWindow, currentWindowLabel, windowOps, type Unlisten } from '../shell/desktop/desktop'
import { ElMessageBox, errorText, toast } from '../shell/widgets/feedback'
import {
  ensureDownloadNotificationReady,
  focusMainWindowForDownload,
  formatDownloadSize,
  isMainWindowFocusedAndVisible,
  listenDownloadActivation,
  listenDownloadDetected,
  sendDownloadNotification,
  hostRaisesToasts,
  UPDATE_TARGET_PREFIX,
  type DetectedPayload,
} from './notificationGlue'

export interface PendingDownload {
  path: string
  name: string
  size_bytes: number
}

export interface DownloadWatchOptions {
  /** The hand-over to the library import. */
  onImportPath: (path: string, options: { folderName: string; downloadZipSource?: string }) => Promise<void>
  /** A library import runs: nothing is asked meanwhile. */
  isImportBusy?: () => boolean
  /** Something else holds the import (an AI answer being written): nothing is asked meanwhile, and
   *  a "整理" that finds it busy keeps the file queued. */
  isBusy?: () => boolean
}

/** What the watch needs from outside; tests replace parts of it. */
export interface DownloadWatchDeps {
  inShell: () => boolean
  readSettings: () => Promise<{ enabled: boolean; backgroundNotify: boolean }>
  stream: (signal: AbortSignal) => AsyncIterable<Record<string, unknown>>
  dismiss: (path: string) => Promise<{ path: string; cooldown_ms: number }>
  prepare: typeof prepareDownloadImport
  cleanup: (tempDir: string) => Promise<unknown>
  confirm: (item: PendingDownload) => Promise<boolean>
  isFocusedAndVisible: () => Promise<boolean>
  hostRaisesToasts: () => boolean
  notify: (item: PendingDownload) => Promise<boolean>
  focusWindow: () => Promise<void>
  isCustomDragActive: () => boolean
  listenDetected: (handler: (payload: DetectedPayload) => void) => Promise<Unlisten>
  listenActivation: (handler: (path: string | undefined) => void) => Promise<Unlisten>
  listenWindow: (handlers: { focus: (focused: boolean) => void; resized: () => void }) => Promise<Unlisten>
  isMinimized: () => Promise<boolean>
  focusProbe: (detail: string) => void
  tell: { info: (text: string) => void; error: (text: string) => void }
  now: () => number
}

const DRAIN_INTERVAL_MS = 500
const FOCUS_LOSS_CHECK_MS = 80
const RECONNECT_MS = 3000
const FORCED_DRAIN_MS = 5000
const FORCED_DRAIN_DELAYS = [80, 200, 500, 1200]

export const BUSY_TEXT = '正在处理资料库导入或 AI 回答，完成后会再询问这个下载文件'

function confirmBox(item: PendingDownload): Promise<boolean> {
  const message = `${item.name}（${formatDownloadSize(item.size_bytes)}）\n${item.path}`
  return ElMessageBox.confirm(message, '检测到新下载文件，是否整理到资料库？', {
    confirmButtonText: '整理',
    cancelButtonText: '忽略',
    type: 'info',
    appendTo: document.body,
    customStyle: { whiteSpace: 'pre-wrap' },
  }).then(
    () => true,
    () => false,
  )
}

export const defaultDownloadWatchDeps: DownloadWatchDeps = {
  inShell: isDesktopShell,
  readSettings: async () => {
    const { settings } = await getLibrarySettings()
    return {
      enabled: settings.download_watch_enabled === true,
      backgroundNotify: settings.download_watch_background_notify !== false,
    }
  },
  stream: (signal) => streamDownloadWatch(signal) as AsyncIterable<Record<string, unknown>>,
  dismiss: (path) => dismissDownload(path),
  prepare: prepareDownloadImport,
  cleanup: cleanupDownloadImport,
  confirm: confirmBox,
  isFocusedAndVisible: isMainWindowFocusedAndVisible,
  hostRaisesToasts,
  notify: async (item) =>
    (await ensureDownloadNotificationReady()) && sendDownloadNotification(item.name, formatDownloadSize(item.size_bytes), item.path),
  focusWindow: focusMainWindowForDownload,
  isCustomDragActive,
  listenDetected: listenDownloadDetected,
  listenActivation: listenDownloadActivation,
  listenWindow: async ({ focus, resized }) => {
    const stops = await Promise.all([
      listenCurrentWindow('lirn://focus', () => focus(true)),
      listenCurrentWindow('lirn://blur', () => focus(false)),
      listenCurrentWindow('lirn://resized', () => resized()),
    ])
    return () => stops.forEach((stop) => stop())
  },
  isMinimized: () => windowOps.isMinimized(currentWindowLabel()),
  focusProbe: (detail) => void invoke('debug_focus_probe', { phase: 'download-watch', detail }).catch(() => undefined),
  tell: { info: (text) => toast.info(text), error: (text) => toast.error(text) },
  now: () => Date.now(),
}

function lastSegment(target: string): string {
  const name = target.split(/[\\/]/).pop() ?? ''
  return name || target
}

function isAbort(error: unknown): boolean {
  return error instanceof DOMException ? error.name === 'AbortError' : (error as { name?: string })?.name === 'AbortError'
}

export function createDownloadWatch(options: DownloadWatchOptions, deps: DownloadWatchDeps = defaultDownloadWatchDeps) {
  const running = ref(false)
  const pendingCount = ref(0)
  const queue = ref<PendingDownload[]>([])
  const confirming = ref(false)
  let current: PendingDownload | null = null
  let taking = false
  let stopped = false
  let forcedUntil = 0
  const cooldowns = new Map<string, number>()
  const notified = new Set<string>()
  let backgroundNotify = true
  let importTempDir: string | null = null
  let controller: AbortController | null = null
  let loopToken = 0
  let drainTimer: ReturnType<typeof setInterval> | undefined
  let focusLossTimer: ReturnType<typeof setTimeout> | undefined
  let detach: Unlisten | null = null

  const busy = () => options.isImportBusy?.() === true || options.isBusy?.() === true
  const syncCount = () => (pendingCount.value = queue.value.length)
  const queued = (path: string) => queue.value.some((item) => item.path === path)

  function isCoolingDown(path: string): boolean {
    const until = cooldowns.get(path)
    if (until === undefined) return false
    if (deps.now() >= until) {
      cooldowns.delete(path)
      return false
    }
    return true
  }

  /** "unknown" when the read failed: only an answer that says off ends the watch. */
  async function readWatchSettings(): Promise<'on' | 'off' | 'unknown'> {
    try {
      const settings = await deps.readSettings()
      backgroundNotify = settings.backgroundNotify
      return settings.enabled ? 'on' : 'off'
    } catch {
      return 'unknown'
    }
  }

  function enqueue(item: PendingDownload): void {
    queue.value = [...queue.value, item]
    syncCount()
  }

  function enqueueFromStream(event: Record<string, unknown>): void {
    const path = typeof event.path === 'string' ? event.path : ''
    if (!path || isCoolingDown(path) || queued(path) || current?.path === path) return
    enqueue({ path, name: typeof event.name === 'string' ? event.name : '', size_bytes: Number(event.size_bytes) || 0 })
    void drainPending()
  }

  function enqueueFromHost(payload: DetectedPayload): void {
    if (isCoolingDown(payload.path)) return
    if (payload.background_notified) notified.add(payload.path)
    if (current?.path === payload.path || queued(payload.path)) return
    enqueue({ path: payload.path, name: payload.name, size_bytes: payload.size_bytes })
  }

  function clearFocusLossCheck(): void {
    if (focusLossTimer !== undefined) clearTimeout(focusLossTimer)
    focusLossTimer = undefined
  }

  function startFocusLossCheck(): void {
    clearFocusLossCheck()
    focusLossTimer = setTimeout(() => {
      focusLossTimer = undefined
      if (deps.isCustomDragActive() || confirming.value || deps.now() < forcedUntil) return
      void drainPending()
    }, FOCUS_LOSS_CHECK_MS)
  }

  async function notifyPending(item: PendingDownload): Promise<void> {
    if (!backgroundNotify || notified.has(item.path) || confirming.value || deps.hostRaisesToasts()) return
    if (await deps.notify(item)) notified.add(item.path)
  }

  async function drainPending(drainOptions: { force?: boolean } = {}): Promise<void> {
    if (deps.isCustomDragActive() || taking || confirming.value || queue.value.length === 0 || busy()) return
    const head = queue.value[0]!
    const forced = drainOptions.force === true || deps.now() < forcedUntil
    if (!forced && !(await deps.isFocusedAndVisible())) {
      if (!deps.isCustomDragActive()) await notifyPending(head)
      return
    }
    if (deps.isCustomDragActive() || taking || confirming.value || queue.value[0] !== head) return
    taking = true
    queue.value = queue.value.slice(1)
    syncCount()
    try {
      await confirmPending(head)
    } finally {
      taking = false
    }
    void drainPending()
  }

  async function confirmPending(item: PendingDownload): Promise<void> {
    confirming.value = true
    current = item
    clearFocusLossCheck()
    try {
      const chosen = await deps.confirm(item)
      if (!chosen) {
        await dismissPending(item)
        await cleanupImportTemp()
        return
      }
      if (busy()) {
        // The import (or an answer being written) would ignore the hand-over: the file waits.
        queue.value = [item, ...queue.value.filter((other) => other.path !== item.path)]
        syncCount()
        deps.tell.info(BUSY_TEXT)
        return
      }
      let prepared
      try {
        prepared = await deps.prepare(item.path)
      } catch (error) {
        // The file stays eligible: no cool-down for a file the user wanted to keep.
        deps.tell.error(`整理下载文件失败：${errorText(error, '准备导入失败')}`)
        notified.delete(item.path)
        await cleanupImportTemp()
        return
      }
      if (prepared.temp_dir) importTempDir = prepared.temp_dir
      const zipSource = prepared.extracted && prepared.source_path ? prepared.source_path : undefined
      try {
        await options.onImportPath(prepared.import_path, {
          folderName: prepared.folder_name,
          ...(zipSource ? { downloadZipSource: zipSource } : {}),
        })
        notified.delete(item.path)
      } catch {
        await dismissPending(item)
        await cleanupImportTemp()
      }
    } finally {
      current = null
      confirming.value = false
    }
  }

  async function dismissPending(item: PendingDownload): Promise<void> {
    try {
      const reply = await deps.dismiss(item.path)
      cooldowns.set(reply.path, deps.now() + (Number(reply.cooldown_ms) || 0))
    } catch {
      // No cool-down; the item still leaves the queue.
    }
    queue.value = queue.value.filter((other) => other.path !== item.path)
    notified.delete(item.path)
    syncCount()
  }

  async function cleanupImportTemp(): Promise<void> {
    const dir = importTempDir
    importTempDir = null
    if (dir) await deps.cleanup(dir).catch(() => undefined)
  }

  async function streamLoop(token: number): Promise<void> {
    running.value = true
    const live = () => !stopped && token === loopToken
    try {
      while (live()) {
        const settings = await readWatchSettings()
        if (!live() || settings === 'off') break
        // A failed read (the back end restarting, a moment offline) is tried again after the
        // same pause as a reconnect; giving up here would leave the watch off until a restart.
        if (settings === 'on') {
          controller = new AbortController()
          const mine = controller
          try {
            for await (const event of deps.stream(mine.signal)) {
              if (event.type === 'detected') enqueueFromStream(event)
              else if (event.type === 'disabled') break
            }
          } catch (error) {
            if (isAbort(error) || stopped) break
          } finally {
            mine.abort()
          }
          if (!live()) break
        }
        await new Promise((resolve) => setTimeout(resolve, RECONNECT_MS))
      }
    } finally {
      // A loop replaced by a restart leaves its successor's state alone.
      if (token === loopToken) running.value = false
    }
  }

  function startIfEnabled(): void {
    if (!deps.inShell() || stopped || running.value) return
    void streamLoop(++loopToken)
  }

  function restart(): void {
    controller?.abort()
    loopToken += 1
    running.value = false
    cooldowns.clear()
    notified.clear()
    startIfEnabled()
  }

  function stop(): void {
    stopped = true
    controller?.abort()
    loopToken += 1
    running.value = false
    queue.value = []
    cooldowns.clear()
    notified.clear()
    syncCount()
    void cleanupImportTemp()
  }

  async function activateFromNotification(target: string | undefined): Promise<void> {
    clearFocusLossCheck()
    if (target && !target.startsWith(UPDATE_TARGET_PREFIX)) {
      enqueueFromHost({ path: target, name: lastSegment(target), size_bytes: 0, background_notified: true })
    }
    forcedUntil = deps.now() + FORCED_DRAIN_MS
    await deps.focusWindow().catch(() => undefined)
    // Each drain is forced only before the deadline, and none is awaited through its dialog:
    // an answer given after the deadline must not open the next file's dialog unasked.
    const forcedDrain = () => void drainPending({ force: deps.now() < forcedUntil })
    forcedDrain()
    for (const delay of FORCED_DRAIN_DELAYS) {
      if (confirming.value || queue.value.length === 0) break
      await new Promise((resolve) => setTimeout(resolve, delay))
      if (deps.now() >= forcedUntil) break
      forcedDrain()
    }
  }

  async function attachListeners(): Promise<void> {
    const stops = await Promise.all([
      deps.listenDetected((payload) => {
        enqueueFromHost(payload)
        void drainPending()
      }),
      deps.listenActivation((target) => void activateFromNotification(target)),
      deps
        .listenWindow({
          focus: (focused) => {
            if (focused) {
              clearFocusLossCheck()
              deps.focusProbe(`skip-focus-drain pending=${queue.value.length} confirming=${confirming.value}`)
            } else if (!confirming.value && !deps.isCustomDragActive()) {
              startFocusLossCheck()
            }
          },
          resized: () =>
            void deps
              .isMinimized()
              .then((minimized) => {
                if (minimized && !confirming.value) startFocusLossCheck()
              })
              .catch(() => undefined),
        })
        .catch(() => () => undefined),
    ])
    const stopAll = () => stops.forEach((s) => s())
    if (stopped) stopAll()
    else detach = stopAll
  }

  function mount(): void {
    stopped = false
    drainTimer = setInterval(() => void drainPending(), DRAIN_INTERVAL_MS)
    if (deps.inShell()) void attachListeners()
    startIfEnabled()
  }

  function unmount(): void {
    if (drainTimer !== undefined) clearInterval(drainTimer)
    drainTimer = undefined
    clearFocusLossCheck()
    detach?.()
    detach = null
    stop()
  }

  return { running, pendingCount, confirming, queue, drainPending, restart, stop, cleanupImportTemp, mount, unmount }
}

export function useDownloadWatch(options: DownloadWatchOptions, deps?: DownloadWatchDeps) {
  const watch = createDownloadWatch(options, deps)
  if (getCurrentInstance()) {
    onMounted(watch.mount)
    onBeforeUnmount(watch.unmount)
  }
  const { running, pendingCount, drainPending, restart, stop, cleanupImportTemp } = watch
  return { running, pendingCount, drainPending, restart, stop, cleanupImportTemp }
}
