import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  openOrFocusWindow,
  WEBVIEW_BROWSER_ARGS,
  type CreationCallbacks,
  type OpenKind,
  type WindowBackend,
  type WindowOptions,
} from './windowOpening'

type Behaviour =
  | { kind: 'webview-created'; afterMs: number }
  | { kind: 'window-created'; afterMs: number }
  | { kind: 'fails'; afterMs: number; payload: unknown }
  | { kind: 'silent-then-visible'; afterMs: number }
  | { kind: 'silent' }

interface FakeWindow {
  visible: boolean
  minimized: boolean
  alive: boolean
}

/** An in-memory window backend that records every call with the (fake) time it happened. */
function fakeBackend(behaviours: Behaviour[]) {
  const windows = new Map<string, FakeWindow>()
  const log: Array<{ at: number; op: string; label: string; options?: WindowOptions }> = []
  const record = (op: string, label: string, options?: WindowOptions) => log.push({ at: Date.now(), op, label, options })
  const get = (label: string) => {
    const w = windows.get(label)
    if (!w) throw new Error(`no window ${label}`)
    return w
  }
  const backend: WindowBackend = {
    exists: async (label) => windows.has(label),
    isVisible: async (label) => {
      const w = get(label)
      if (!w.alive) throw new Error('web view gone')
      return w.visible
    },
    isMinimized: async (label) => get(label).minimized,
    unminimize: async (label) => {
      record('unminimize', label)
      get(label).minimized = false
    },
    show: async (label) => {
      record('show', label)
      const w = get(label)
      if (!w.minimized) w.visible = true
    },
    setFocus: async (label) => record('focus', label),
    close: async (label) => {
      record('close', label)
      windows.delete(label)
    },
    setTitle: async (label) => record('title', label),
    setTheme: async (label) => record('theme', label),
    setBackgroundColor: async (label) => record('background', label),
    async create(options: WindowOptions, callbacks: CreationCallbacks) {
      const label = String(options.label)
      record('create', label, options)
      const behaviour = behaviours.shift() ?? { kind: 'webview-created', afterMs: 10 }
      const w: FakeWindow = { visible: false, minimized: false, alive: true }
      windows.set(label, w)
      if (behaviour.kind === 'webview-created') setTimeout(() => callbacks.onWebviewCreated(), behaviour.afterMs)
      if (behaviour.kind === 'window-created') setTimeout(() => callbacks.onWindowCreated(), behaviour.afterMs)
      if (behaviour.kind === 'fails') setTimeout(() => callbacks.onFailed(behaviour.payload), behaviour.afterMs)
      if (behaviour.kind === 'silent-then-visible') setTimeout(() => (w.visible = true), behaviour.afterMs)
      return () => undefined
    },
  }
  return { backend, windows, log, creates: () => log.filter((e) => e.op === 'create') }
}

const WITH_POLL: OpenKind = { word: '文档中心', themeHandling: true, visibilityPoll: true, reuseTitle: '文档中心' }
const WITHOUT_POLL: OpenKind = { word: '项目模式', themeHandling: false, visibilityPoll: false }

describe('openOrFocusWindow', () => {
  beforeEach(() => vi.useFakeTimers({ now: 0 }))
  afterEach(() => vi.useRealTimers())

  it('creates one window for two calls at once; the second only brings it forward', async () => {
    const fake = fakeBackend([{ kind: 'webview-created', afterMs: 50 }])
    const first = openOrFocusWindow('doc-center', '/doc-center', { width: 1080 }, WITH_POLL, fake.backend)
    const second = openOrFocusWindow('doc-center', '/doc-center', { width: 1080 }, WITH_POLL, fake.backend)
    await vi.runAllTimersAsync()
    expect(await first).toEqual({ label: 'doc-center', created: true })
    expect(await second).toEqual({ label: 'doc-center', created: false })
    expect(fake.creates()).toHaveLength(1)
    const options = fake.creates()[0]!.options!
    expect(options).toMatchObject({ label: 'doc-center', url: '/doc-center', width: 1080, additionalBrowserArgs: WEBVIEW_BROWSER_ARGS })
    expect(options.backgroundColor).toMatch(/^#(0f1419|f4f6f8)$/)
  })

  it('waits 300 ms after the window-created report before answering', async () => {
    const fake = fakeBackend([{ kind: 'window-created', afterMs: 20 }])
    let settledAt = -1
    const opening = openOrFocusWindow('x', '/x', {}, WITHOUT_POLL, fake.backend).then(() => (settledAt = Date.now()))
    await vi.runAllTimersAsync()
    await opening
    expect(settledAt).toBeGreaterThanOrEqual(320)
  })

  it('accepts a silently created window at the next visibility poll', async () => {
    const fake = fakeBackend([{ kind: 'silent-then-visible', afterMs: 1000 }])
    const opening = openOrFocusWindow('doc-center', '/doc-center', {}, WITH_POLL, fake.backend)
    await vi.advanceTimersByTimeAsync(1000 + 120)
    await expect(opening).resolves.toEqual({ label: 'doc-center', created: true })
    expect(fake.creates()).toHaveLength(1)
  })

  it('without the poll, a silent creation times out after 15 s and is retried', async () => {
    const fake = fakeBackend([{ kind: 'silent' }, { kind: 'webview-created', afterMs: 10 }])
    const opening = openOrFocusWindow('project-mode-61', '/project-mode/a', {}, WITHOUT_POLL, fake.backend)
    await vi.advanceTimersByTimeAsync(14_999)
    expect(fake.creates()).toHaveLength(1)
    await vi.runAllTimersAsync()
    await expect(opening).resolves.toMatchObject({ created: true })
    const creates = fake.creates()
    expect(creates).toHaveLength(2)
    expect(creates[1]!.at - creates[0]!.at).toBeGreaterThanOrEqual(15_000 + 300)
  })

  it('gives up after three failures with the last error, after 300 + 600 ms of back-off', async () => {
    const fake = fakeBackend([
      { kind: 'fails', afterMs: 5, payload: 'first' },
      { kind: 'fails', afterMs: 5, payload: '' },
      { kind: 'fails', afterMs: 5, payload: 'GPU process died' },
    ])
    const opening = openOrFocusWindow('doc-center', '/doc-center', {}, WITH_POLL, fake.backend)
    const outcome = expect(opening).rejects.toThrow('文档中心窗口创建失败：GPU process died')
    await vi.runAllTimersAsync()
    await outcome
    const creates = fake.creates()
    expect(creates).toHaveLength(3)
    expect(creates[1]!.at - creates[0]!.at).toBeGreaterThanOrEqual(5 + 300)
    expect(creates[2]!.at - creates[1]!.at).toBeGreaterThanOrEqual(5 + 600)
  })

  it('closes a dead leftover before creating anew', async () => {
    const fake = fakeBackend([])
    fake.windows.set('doc-center', { visible: true, minimized: false, alive: false })
    const opening = openOrFocusWindow('doc-center', '/doc-center', {}, WITH_POLL, fake.backend)
    await vi.runAllTimersAsync()
    await expect(opening).resolves.toMatchObject({ created: true })
    const ops = fake.log.map((e) => e.op)
    expect(ops.indexOf('close')).toBeLessThan(ops.indexOf('create'))
  })

  it('restores and focuses a minimised window instead of creating one', async () => {
    const fake = fakeBackend([])
    fake.windows.set('doc-center', { visible: false, minimized: true, alive: true })
    const opening = openOrFocusWindow('doc-center', '/doc-center', {}, WITH_POLL, fake.backend)
    await vi.runAllTimersAsync()
    await expect(opening).resolves.toEqual({ label: 'doc-center', created: false })
    expect(fake.log.map((e) => e.op)).toEqual(['title', 'unminimize', 'show', 'focus'])
  })
})
