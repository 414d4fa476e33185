import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount } from '@vue/test-utils'
import type { Project } from '../main-window/projects'
import type { CreationCallbacks, WindowBackend, WindowOptions } from '../shell/desktop/windowOpening'

const host = vi.hoisted(() => ({
  shell: true,
  listeners: new Map<string, (payload: unknown) => void>(),
  emitted: [] as Array<{ event: string; payload: unknown }>,
  warnings: [] as string[],
}))

vi.mock('../shell/desktop/desktop', () => ({
  isDesktopShell: () => host.shell,
  listen: async (event: string, handler: (payload: unknown) => void) => {
    host.listeners.set(event, handler)
    return () => host.listeners.delete(event)
  },
  emit: async (event: string, payload: unknown) => void host.emitted.push({ event, payload }),
}))
vi.mock('../shell/widgets/feedback', () => ({
  toast: { warning: (text: string) => host.warnings.push(text), error: (text: string) => host.warnings.push(text) },
  errorText: (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback),
}))

const { useDebugToolEvents } = await import('./useDebugToolEvents')
const { sendDebugEvent } = await import('./debugEvents')
const { clampIntoArea, openDebugToolsWindow } = await import('./debugToolsWindow')
const { RECOMMEND_COLOR_STORAGE_KEY } = await import('./recommendColors')
const { HEADER_SEARCH_STORAGE_KEY } = await import('./headerSearchStyle')

const root = document.documentElement

function project(id: string, sortOrder?: number): Project {
  return { id, name: id, sort_order: sortOrder } as Project
}

function mountMainView(list: Project[]) {
  const projects = ref<Project[]>(list)
  const raised = ref<string | null>(null)
  const statuses: string[] = []
  const view = mount(
    defineComponent({
      setup() {
        useDebugToolEvents({ projects, raised, identity: () => '', setStatus: (text) => statuses.push(text) })
        return () => h('div')
      },
    }),
  )
  const send = (event: string, payload: unknown = null) => host.listeners.get(event)?.(payload)
  return { view, projects, raised, statuses, send }
}

async function listening(): Promise<void> {
  await vi.waitFor(() => expect(host.listeners.size).toBe(6))
}

beforeEach(() => {
  host.shell = true
  host.listeners.clear()
  host.emitted = []
  host.warnings = []
  localStorage.clear()
})
afterEach(() => {
  root.removeAttribute('style')
  root.removeAttribute('data-lirn-boost-enter')
  root.removeAttribute('data-lirn-header-search')
  vi.useRealTimers()
})

describe('the main view’s side of the debug tools', () => {
  it('applies the stored looks at mount: the motion always, no colour when none is stored', async () => {
    localStorage.setItem(HEADER_SEARCH_STORAGE_KEY, 'soft')
    const { view } = mountMainView([])
    expect(root.style.getPropertyValue('--lirn-card-motion-duration')).toBe('420ms')
    expect(root.getAttribute('data-lirn-boost-enter')).toBe('down-right')
    expect(root.getAttribute('data-lirn-header-search')).toBe('soft')
    expect(root.getAttribute('style')).not.toContain('--lirn-debug-recommend')
    await listening()
    view.unmount()
    expect(host.listeners.size).toBe(0)
  })

  it('saves and applies the looks the debug window sends, and null resets each', async () => {
    const { send } = mountMainView([])
    await listening()
    send('lirn-debug-set-card-motion', { durationMs: 5000, direction: 'left' })
    expect(root.style.getPropertyValue('--lirn-card-motion-duration')).toBe('1200ms')
    expect(root.getAttribute('data-lirn-boost-enter')).toBe('left')
    send('lirn-debug-set-recommend-color', { colorA: 'ABCDEF' })
    expect(root.style.getPropertyValue('--lirn-debug-recommend-a')).toBe('#abcdef')
    expect(JSON.parse(localStorage.getItem(RECOMMEND_COLOR_STORAGE_KEY)!).colorA).toBe('#abcdef')
    send('lirn-debug-set-header-search-style', 'role-swap')
    expect(root.getAttribute('data-lirn-header-search')).toBe('role-swap')

    send('lirn-debug-set-card-motion', null)
    send('lirn-debug-set-recommend-color', null)
    send('lirn-debug-set-header-search-style', null)
    expect(root.getAttribute('style') ?? '').toBe('')
    expect(root.hasAttribute('data-lirn-boost-enter')).toBe(false)
    expect(root.hasAttribute('data-lirn-header-search')).toBe(false)
    expect(localStorage.length).toBe(0)
  })

  it('adds numbered test cards above the highest sort order, raises each, and clears them', async () => {
    const { projects, raised, statuses, send } = mountMainView([project('a', 4), project('b')])
    await listening()
    vi.useFakeTimers({ now: 1000 })
    send('lirn-debug-add-test-project')
    vi.setSystemTime(1001)
    send('lirn-debug-add-test-project')
    await nextTick()
    const added = projects.value.slice(2)
    expect(added.map((p) => [p.id, p.name, p.sort_order])).toEqual([
      ['debug-test-1000', '测试卡片 1', 5],
      ['debug-test-1001', '测试卡片 2', 6],
    ])
    expect(added[0]!.description).toBe('调试用临时卡片（不落盘）')
    expect(raised.value).toBe('debug-test-1001')
    expect(statuses.at(-1)).toBe('已添加测试卡片并临时置顶：测试卡片 2')

    send('lirn-debug-clear-test-projects')
    expect(projects.value.map((p) => p.id)).toEqual(['a', 'b'])
    expect(raised.value).toBeNull()
    expect(statuses.at(-1)).toBe('已清除测试卡片（2）')
  })

  it('a card added to an empty list gets sort order 1', async () => {
    const { projects, send } = mountMainView([])
    await listening()
    send('lirn-debug-add-test-project')
    expect(projects.value[0]!.sort_order).toBe(1)
  })

  it('replays the raised card’s entrance 40 ms later, a newer replay cancelling the older; none with an empty list', async () => {
    const empty = mountMainView([])
    await listening()
    empty.send('lirn-debug-replay-boost')
    expect(host.warnings).toEqual(['没有可重播的项目'])
    empty.view.unmount()

    const { raised, statuses, send } = mountMainView([project('a'), project('debug-test-7')])
    await listening()
    vi.useFakeTimers()
    send('lirn-debug-replay-boost')
    expect(raised.value).toBeNull()
    vi.advanceTimersByTime(20)
    send('lirn-debug-replay-boost')
    vi.advanceTimersByTime(39)
    expect(raised.value).toBeNull()
    vi.advanceTimersByTime(1)
    expect(raised.value).toBe('debug-test-7')
    expect(statuses).toEqual(['已重播临时置顶入场：debug-test-7'])
  })
})

describe('sending from the debug window', () => {
  it('emits to every window in the shell, and only to its own page outside', async () => {
    await sendDebugEvent('lirn-debug-replay-boost')
    expect(host.emitted).toEqual([{ event: 'lirn-debug-replay-boost', payload: null }])

    host.shell = false
    const seen: unknown[] = []
    const listener = (event: Event) => seen.push((event as CustomEvent).detail)
    window.addEventListener('lirn-debug-set-header-search-style', listener)
    await sendDebugEvent('lirn-debug-set-header-search-style', 'soft')
    window.removeEventListener('lirn-debug-set-header-search-style', listener)
    expect(seen).toEqual(['soft'])
    expect(host.emitted).toHaveLength(1)
  })
})

describe('openDebugToolsWindow', () => {
  function fakeBackend() {
    const created: WindowOptions[] = []
    const windows = new Set<string>()
    const ok = async () => undefined
    const backend: WindowBackend = {
      exists: async (label) => windows.has(label),
      isVisible: async (label) => windows.has(label),
      isMinimized: async () => false,
      unminimize: ok,
      show: ok,
      setFocus: ok,
      close: async (label) => void windows.delete(label),
      setTitle: ok,
      setTheme: ok,
      setBackgroundColor: ok,
      async create(options, callbacks: CreationCallbacks) {
        created.push(options)
        windows.add(String(options.label))
        setTimeout(() => callbacks.onWebviewCreated(), 0)
        return () => undefined
      },
    }
    return { backend, created }
  }

  it('outside the shell opens the route in a 400 × 760 browser window', async () => {
    host.shell = false
    const open = vi.spyOn(window, 'open').mockReturnValue(null)
    await expect(openDebugToolsWindow()).resolves.toBe(true)
    expect(open).toHaveBeenCalledWith('/debug-tools', 'debug-tools', 'width=400,height=760')
    open.mockRestore()
  })

  it('creates one decorated window and places it 24 px right of the main window; centred when the main frame is unknown', async () => {
    const { backend, created } = fakeBackend()
    const moves: Array<[string, number, number]> = []
    const centred: string[] = []
    let frame: { x: number; y: number; width: number } | null = { x: 100, y: 50, width: 1200 }
    const placement = {
      mainFrame: async () => {
        if (!frame) throw new Error('no main window')
        return frame
      },
      outerSize: async () => ({ width: 400, height: 760 }),
      workAreaAt: async () => ({ x: 0, y: 0, width: 3840, height: 2160 }),
      moveTo: async (label: string, x: number, y: number) => void moves.push([label, x, y]),
      center: async (label: string) => void centred.push(label),
    }
    await Promise.all([openDebugToolsWindow(backend, placement), openDebugToolsWindow(backend, placement)])
    expect(created).toHaveLength(1)
    expect(created[0]).toMatchObject({
      label: 'debug-tools',
      url: '/debug-tools',
      title: 'Lirn 调试',
      width: 400,
      height: 760,
      minWidth: 320,
      minHeight: 400,
      decorations: true,
      center: false,
      dragDropEnabled: false,
    })
    expect(moves).toEqual([['debug-tools', 1324, 50]])

    await backend.close('debug-tools')
    frame = null
    await openDebugToolsWindow(backend, placement)
    expect(centred).toEqual(['debug-tools'])
  })

  it('keeps the window inside the work area of its screen', async () => {
    const { backend } = fakeBackend()
    const moves: Array<[number, number]> = []
    const asked: Array<[number, number]> = []
    // A 1920 × 1080 screen with a 40 px panel at the bottom; the main window centred on it.
    await openDebugToolsWindow(backend, {
      mainFrame: async () => ({ x: 310, y: 600, width: 1300 }),
      outerSize: async () => ({ width: 400, height: 800 }),
      workAreaAt: async (x, y) => (asked.push([x, y]), { x: 0, y: 0, width: 1920, height: 1040 }),
      moveTo: async (_label, x, y) => void moves.push([x, y]),
      center: async () => undefined,
    })
    expect(asked).toEqual([[1634, 600]])
    expect(moves).toEqual([[1520, 240]])
  })

  it.each<[string, { x: number; y: number }, { x: number; y: number }]>([
    ['inside stays', { x: 100, y: 100 }, { x: 100, y: 100 }],
    ['past the right and bottom edges moves in', { x: 1700, y: 900 }, { x: 1520, y: 280 }],
    ['left of and above the area moves in', { x: -50, y: -10 }, { x: 0, y: 0 }],
  ])('clampIntoArea: %s', (_, at, expected) => {
    expect(clampIntoArea(at, { width: 400, height: 760 }, { x: 0, y: 0, width: 1920, height: 1040 })).toEqual(expected)
  })
})
