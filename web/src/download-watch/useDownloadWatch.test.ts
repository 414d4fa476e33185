import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { BUSY_TEXT, createDownloadWatch, type DownloadWatchDeps, type DownloadWatchOptions, type PendingDownload } from './useDownloadWatch'
import type { DetectedPayload } from './notificationGlue'
import { beginSystemWindowDrag, isCustomDragActive } from '../debug/customDragGlue'

/** A stream the test writes to: push events, end it, or fail it. */
function scriptedStreams() {
  const opened: { push: (e: Record<string, unknown>) => void; end: () => void; signal: AbortSignal }[] = []
  function open(signal: AbortSignal): AsyncIterable<Record<string, unknown>> {
    const items: Record<string, unknown>[] = []
    let done = false
    let wake: (() => void) | null = null
    const poke = () => {
      wake?.()
      wake = null
    }
    signal.addEventListener('abort', () => {
      done = true
      poke()
    })
    opened.push({ push: (e) => (items.push(e), poke()), end: () => ((done = true), poke()), signal })
    return {
      async *[Symbol.asyncIterator]() {
        for (;;) {
          if (items.length) yield items.shift()!
          else if (done) return
          else await new Promise<void>((resolve) => (wake = resolve))
        }
      },
    }
  }
  return { opened, open }
}

function setup(options: Partial<DownloadWatchOptions> = {}, overrides: Partial<DownloadWatchDeps> = {}) {
  const streams = scriptedStreams()
  let detected: ((p: DetectedPayload) => void) | null = null
  let activation: ((path: string | undefined) => void) | null = null
  const state = { focused: false, enabled: true, answers: [] as boolean[] }
  const asked: PendingDownload[] = []
  const deps: DownloadWatchDeps = {
    inShell: () => true,
    readSettings: vi.fn(async () => ({ enabled: state.enabled, backgroundNotify: true })),
    stream: vi.fn((signal: AbortSignal) => streams.open(signal)),
    dismiss: vi.fn(async (path: string) => ({ path, cooldown_ms: 60_000 })),
    prepare: vi.fn(async (path: string) => ({
      import_path: '/tmp/extract-1',
      folder_name: 'a',
      temp_dir: '/tmp/extract-1',
      extracted: true,
      source_path: path,
    })),
    cleanup: vi.fn(async () => undefined),
    confirm: vi.fn(async (item: PendingDownload) => {
      asked.push(item)
      return state.answers.shift() ?? false
    }),
    isFocusedAndVisible: async () => state.focused,
    hostRaisesToasts: () => true,
    notify: vi.fn(async () => true),
    focusWindow: vi.fn(async () => undefined),
    isCustomDragActive: () => false,
    listenDetected: async (handler) => ((detected = handler), () => undefined),
    listenActivation: async (handler) => ((activation = handler), () => undefined),
    listenWindow: async () => () => undefined,
    isMinimized: async () => false,
    focusProbe: vi.fn(),
    tell: { info: vi.fn(), error: vi.fn() },
    now: () => Date.now(),
    ...overrides,
  }
  const onImportPath = vi.fn(async () => undefined)
  const watch = createDownloadWatch({ onImportPath, ...options }, deps)
  watch.mount()
  return {
    watch,
    deps,
    state,
    asked,
    onImportPath,
    streams: streams.opened,
    detect: (p: Partial<DetectedPayload> & { path: string }) => detected!({ name: 'x', size_bytes: 0, background_notified: true, ...p }),
    activate: (path?: string) => activation!(path),
  }
}

const flush = (ms = 0) => vi.advanceTimersByTimeAsync(ms)
const file = (path: string, size = 1536) => ({ type: 'detected', path, name: path.split('/').pop(), size_bytes: size })

describe('useDownloadWatch', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('queues a path once from both sources, asks only in front, and keeps an ignored path out for its cool-down', async () => {
    const t = setup()
    await flush()
    t.streams[0]!.push(file('/dl/a.zip'))
    await flush()
    t.detect({ path: '/dl/a.zip' })
    t.streams[0]!.push(file('/dl/a.zip'))
    await flush(1000)
    expect(t.watch.pendingCount.value).toBe(1)
    expect(t.asked).toHaveLength(0) // in the background nothing is asked; the host notified already
    expect(t.deps.notify).not.toHaveBeenCalled()

    t.state.focused = true
    await flush(500)
    expect(t.asked.map((i) => i.path)).toEqual(['/dl/a.zip'])
    expect(t.deps.dismiss).toHaveBeenCalledWith('/dl/a.zip')
    expect(t.watch.pendingCount.value).toBe(0)

    t.streams[0]!.push(file('/dl/a.zip'))
    t.detect({ path: '/dl/a.zip' })
    await flush(1000)
    expect(t.watch.pendingCount.value).toBe(0)
    await flush(60_000)
    t.streams[0]!.push(file('/dl/a.zip'))
    await flush(500)
    expect(t.asked).toHaveLength(2)
    t.watch.unmount()
  })

  it('hands a confirmed file to the import and cleans the extraction folder up when asked', async () => {
    const t = setup()
    t.state.focused = true
    t.state.answers = [true]
    await flush()
    t.streams[0]!.push(file('/dl/a.zip'))
    await flush(500)
    expect(t.deps.prepare).toHaveBeenCalledWith('/dl/a.zip')
    expect(t.onImportPath).toHaveBeenCalledWith('/tmp/extract-1', { folderName: 'a', downloadZipSource: '/dl/a.zip' })
    expect(t.deps.dismiss).not.toHaveBeenCalled()
    await t.watch.cleanupImportTemp()
    await t.watch.cleanupImportTemp()
    expect(t.deps.cleanup).toHaveBeenCalledTimes(1)
    expect(t.deps.cleanup).toHaveBeenCalledWith('/tmp/extract-1')
    t.watch.unmount()
  })

  it('holds while something is busy, keeps a file chosen while busy, and reports a failed prepare without a cool-down', async () => {
    let importing = true
    let answering = false
    const t = setup({ isImportBusy: () => importing, isBusy: () => answering })
    t.state.focused = true
    await flush()
    t.streams[0]!.push(file('/dl/a.zip'))
    await flush(1500)
    expect(t.asked).toHaveLength(0)

    importing = false
    t.state.answers = [true]
    let release!: () => void
    ;(t.deps.confirm as ReturnType<typeof vi.fn>).mockImplementationOnce(async (item: PendingDownload) => {
      t.asked.push(item)
      await new Promise<void>((r) => (release = r))
      answering = true // an answer started while the box was open
      return true
    })
    await flush(500)
    release()
    await flush()
    expect(t.deps.tell.info).toHaveBeenCalledWith(BUSY_TEXT)
    expect(t.deps.prepare).not.toHaveBeenCalled()
    expect(t.watch.pendingCount.value).toBe(1)

    answering = false
    ;(t.deps.prepare as ReturnType<typeof vi.fn>).mockRejectedValueOnce(new Error('文件已被删除'))
    t.state.answers = [true]
    await flush(500)
    expect(t.deps.tell.error).toHaveBeenCalledWith('整理下载文件失败：文件已被删除')
    expect(t.deps.dismiss).not.toHaveBeenCalled()
    expect(t.watch.pendingCount.value).toBe(0)
    t.watch.unmount()
  })

  it('a notification click queues its file and asks at once; update targets and cooled paths queue nothing', async () => {
    const t = setup()
    await flush()
    t.activate('__app_update__|https://example.invalid/setup.exe')
    await flush(3000)
    expect(t.watch.pendingCount.value).toBe(0)
    expect(t.deps.focusWindow).toHaveBeenCalled()

    t.activate('C:\\Users\\me\\Downloads\\b.pdf')
    await flush(100)
    expect(t.asked).toEqual([{ path: 'C:\\Users\\me\\Downloads\\b.pdf', name: 'b.pdf', size_bytes: 0 }])
    // Ignored: its cool-down keeps a second click from queueing it.
    t.activate('C:\\Users\\me\\Downloads\\b.pdf')
    await flush(3000)
    expect(t.asked).toHaveLength(1)
    t.watch.unmount()
  })

  it('a notification click forces the drains until its 5 s deadline, however long the first answer takes', async () => {
    for (const [answerAfter, askedInBackground] of [
      [2000, 2],
      [6000, 1],
    ] as const) {
      const t = setup()
      await flush()
      t.streams[0]!.push(file('/dl/a.pdf'))
      t.streams[0]!.push(file('/dl/b.pdf'))
      await flush(100)
      let answer!: (chosen: boolean) => void
      ;(t.deps.confirm as ReturnType<typeof vi.fn>).mockImplementationOnce((item: PendingDownload) => {
        t.asked.push(item)
        return new Promise<boolean>((resolve) => (answer = resolve))
      })
      t.activate('/dl/a.pdf')
      await flush(100)
      expect(t.asked.map((i) => i.path)).toEqual(['/dl/a.pdf'])
      await flush(answerAfter - 100)
      answer(false)
      await flush(3000)
      // The window never came to the front: only a drain inside the forced window may ask.
      expect(t.asked).toHaveLength(askedInBackground)
      expect(t.watch.pendingCount.value).toBe(2 - askedInBackground)
      t.watch.unmount()
    }
  })

  it('keeps reading the settings after failed reads and stops only on a read that says off', async () => {
    let failures = 1 // the first read at mount
    const settings = { enabled: true }
    const read = vi.fn(async () => {
      if (failures > 0) {
        failures -= 1
        throw new Error('back end not ready')
      }
      return { enabled: settings.enabled, backgroundNotify: true }
    })
    const t = setup({}, { readSettings: read })
    await flush()
    expect(t.streams).toHaveLength(0)
    expect(t.watch.running.value).toBe(true)
    await flush(3000)
    expect(t.streams).toHaveLength(1)

    failures = 2
    t.streams[0]!.end()
    await flush(6000) // two failed reads, 3 s apart
    expect(t.streams).toHaveLength(1)
    expect(t.watch.running.value).toBe(true)
    await flush(3000)
    expect(t.streams).toHaveLength(2)
    t.state.focused = true
    t.streams[1]!.push(file('/dl/late.pdf'))
    await flush(500)
    expect(t.asked.map((i) => i.path)).toEqual(['/dl/late.pdf'])

    settings.enabled = false
    t.streams[1]!.end()
    await flush(3000)
    expect(t.watch.running.value).toBe(false)
    await flush(10_000)
    expect(read).toHaveBeenCalledTimes(6)
    t.watch.unmount()
  })

  it('holds the queue while the title bar drags the window, and no longer than the drag', async () => {
    const t = setup({}, { isCustomDragActive })
    t.state.focused = true
    await flush()
    beginSystemWindowDrag()
    t.streams[0]!.push(file('/dl/a.pdf'))
    await flush(1500)
    expect(t.asked).toHaveLength(0)
    // The window manager let the pointer go: the page sees it again, with the button up.
    window.dispatchEvent(new PointerEvent('pointermove', { buttons: 0 }))
    await flush(500)
    expect(t.asked.map((i) => i.path)).toEqual(['/dl/a.pdf'])
    t.watch.unmount()
  })

  it('a "disabled" frame ends the stream; the settings are read again 3 s later', async () => {
    const t = setup()
    await flush()
    expect(t.streams).toHaveLength(1)
    t.state.enabled = false
    t.streams[0]!.push({ type: 'disabled' })
    await flush(2900)
    expect(t.watch.running.value).toBe(true)
    await flush(200)
    expect(t.deps.readSettings).toHaveBeenCalledTimes(2)
    expect(t.streams).toHaveLength(1)
    expect(t.watch.running.value).toBe(false)

    t.state.enabled = true
    t.watch.restart()
    await flush()
    expect(t.streams).toHaveLength(2)
    t.watch.stop()
    expect(t.streams[1]!.signal.aborted).toBe(true)
    t.watch.restart()
    await flush(5000)
    expect(t.streams).toHaveLength(2)
    t.watch.unmount()
  })

  it('outside the desktop shell the stream is never requested', async () => {
    const t = setup({}, { inShell: () => false })
    await flush(5000)
    expect(t.deps.stream).not.toHaveBeenCalled()
    expect(t.deps.readSettings).not.toHaveBeenCalled()
    t.watch.unmount()
  })
})
