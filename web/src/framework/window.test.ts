import { afterEach, describe, expect, it, vi } from 'vitest'
import { LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize } from './dpi'
import { installFakeBridge, type FakeBridge } from './testing'
import { getByLabel, getCurrentWindow, WebviewWindow, type Window } from './window'

let fake: FakeBridge
afterEach(() => fake.uninstall())

/** Lets the creation run to its end (each await of a fake call is a few microtasks). */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('creating a web-view window', () => {
  it('listens for the outcome before creating, and reports created once, also to late handlers', async () => {
    fake = installFakeBridge('main')
    fake.handle('webview:create_webview_window', (args) => {
      const { label } = args.options as { label: string }
      fake.emit('lirn://created', null, label) // the host reports before it answers
      fake.emit('lirn://created', null, 'main')
      return null
    })
    const window = new WebviewWindow('doc-center', { url: '/doc-center', width: 960, backgroundColor: [1, 2, 3] })
    const created = vi.fn()
    const failed = vi.fn()
    await window.once('lirn://created', created)
    await window.once('lirn://error', failed)
    await settle()

    const late = vi.fn()
    await window.once('lirn://created', late)
    await settle()

    expect(created).toHaveBeenCalledTimes(1)
    expect(created.mock.calls[0][0]).toMatchObject({ event: 'lirn://created', windowLabel: 'doc-center' })
    expect(late).toHaveBeenCalledTimes(1)
    expect(failed).not.toHaveBeenCalled()
    expect(fake.calls.map((call) => call.cmd)).toEqual([
      'event:listen',
      'event:listen',
      'webview:create_webview_window',
      'event:unlisten',
      'event:unlisten',
    ])
    expect(fake.callsOf('event:listen')[0]).toEqual({
      event: 'lirn://created',
      target: { kind: 'WebviewWindow', label: 'doc-center' },
    })
    expect(fake.callsOf('webview:create_webview_window')[0]).toEqual({
      options: { url: '/doc-center', width: 960, backgroundColor: [1, 2, 3, 255], label: 'doc-center' },
    })
  })

  it.each([
    ['the host event', (label: string) => fake.emit('lirn://error', 'WebKit 初始化失败', label), 'WebKit 初始化失败'],
    ['the call', () => {}, 'label `main` already exists'],
  ])('reports a failure reported by %s as "lirn://error" with its text', async (_, report, text) => {
    fake = installFakeBridge('main')
    fake.handle('webview:create_webview_window', (args) => {
      report((args.options as { label: string }).label)
      throw text
    })
    const window = new WebviewWindow('main', {})
    const created = vi.fn()
    const failed = vi.fn()
    await window.once('lirn://created', created)
    await window.once('lirn://error', failed)
    await settle()
    expect(created).not.toHaveBeenCalled()
    expect(failed).toHaveBeenCalledTimes(1)
    expect(failed.mock.calls[0][0].payload).toBe(text)
  })

  it('treats creation events as ordinary events on a window it did not create', async () => {
    fake = installFakeBridge('main')
    const created = vi.fn()
    await new WebviewWindow('doc-center').once('lirn://created', created)
    fake.emit('lirn://created', null, 'doc-center')
    expect(created).toHaveBeenCalledTimes(1)
  })
})

describe('window operations', () => {
  const cases: Array<[string, (window: Window) => Promise<unknown>, string, Record<string, unknown>]> = [
    ['setSize logical', (w) => w.setSize(new LogicalSize(400, 300)), 'window:set_size', { value: { type: 'Logical', width: 400, height: 300 } }],
    ['setPosition physical', (w) => w.setPosition(new PhysicalPosition(-5, 12)), 'window:set_position', { value: { type: 'Physical', x: -5, y: 12 } }],
    ['setMinSize null', (w) => w.setMinSize(null), 'window:set_min_size', { value: null }],
    ['setMaxSize', (w) => w.setMaxSize(new PhysicalSize(800, 600)), 'window:set_max_size', { value: { type: 'Physical', width: 800, height: 600 } }],
    ['setBackgroundColor text', (w) => w.setBackgroundColor('#00000000'), 'window:set_background_color', { value: '#00000000' }],
    ['setTheme system', (w) => w.setTheme(null), 'window:set_theme', { value: null }],
    ['setTitle', (w) => w.setTitle('笔记本 · 甲'), 'window:set_title', { value: '笔记本 · 甲' }],
    ['setAlwaysOnTop', (w) => w.setAlwaysOnTop(true), 'window:set_always_on_top', { value: true }],
    ['setIgnoreCursorEvents', (w) => w.setIgnoreCursorEvents(false), 'window:set_ignore_cursor_events', { value: false }],
    ['monitorFromPoint', (w) => w.monitorFromPoint(10, 20), 'window:monitor_from_point', { x: 10, y: 20 }],
    ['unminimize', (w) => w.unminimize(), 'window:unminimize', {}],
    ['close', (w) => w.close(), 'window:close', {}],
  ]

  it.each(cases)('%s sends its key with the label of the window acted on', async (_, run, cmd, args) => {
    fake = installFakeBridge('main')
    fake.handle(cmd, () => null)
    await run(new WebviewWindow('project-mode-61'))
    expect(fake.calls).toEqual([{ cmd, args: { label: 'project-mode-61', ...args } }])
  })

  it('answers physical positions, sizes and monitors as objects that convert', async () => {
    fake = installFakeBridge('main')
    const monitor = {
      name: 'screen',
      position: { x: 0, y: 0 },
      size: { width: 2560, height: 1440 },
      workArea: { position: { x: 0, y: 32 }, size: { width: 2560, height: 1408 } },
      scaleFactor: 2,
    }
    fake.handle('window:outer_position', () => ({ x: 200, y: 100 }))
    fake.handle('window:current_monitor', () => monitor)
    fake.handle('window:primary_monitor', () => null)
    const window = getCurrentWindow()
    const position = await window.outerPosition()
    expect(position).toBeInstanceOf(PhysicalPosition)
    expect(position.toLogical(2)).toEqual(new LogicalPosition(100, 50))
    const current = await window.currentMonitor()
    expect(current?.workArea.size.toLogical(2)).toEqual(new LogicalSize(1280, 704))
    expect(await window.primaryMonitor()).toBeNull()
  })

  it('finds a window by label among all windows', async () => {
    fake = installFakeBridge('main')
    fake.handle('window:get_all_windows', () => ['main', 'doc-center'])
    expect((await getByLabel('doc-center'))?.label).toBe('doc-center')
    expect(await getByLabel('debug-tools')).toBeNull()
  })
})

describe('window events', () => {
  it('listen for the window they concern and convert their payloads', async () => {
    fake = installFakeBridge('main')
    const window = new WebviewWindow('project-mode-61')
    const moved = vi.fn()
    const focus = vi.fn()
    const drop = vi.fn()
    await window.onMoved(moved)
    const stopFocus = await window.onFocusChanged(focus)
    await window.onDragDropEvent(drop)

    fake.emit('lirn://moved', { x: 5, y: 6 }, 'project-mode-61')
    fake.emit('lirn://moved', { x: 7, y: 8 }, 'main') // another window's move
    fake.emit('lirn://focus', null, 'project-mode-61')
    fake.emit('lirn://blur', null, 'project-mode-61')
    fake.emit('lirn://drag-drop', { type: 'drop', paths: ['/tmp/a.md'], position: { x: 1, y: 2 } }, 'project-mode-61')
    stopFocus()
    fake.emit('lirn://focus', null, 'project-mode-61')

    expect(moved.mock.calls.map(([event]) => event.payload)).toEqual([new PhysicalPosition(5, 6)])
    expect(focus.mock.calls.map(([event]) => event.payload)).toEqual([true, false])
    expect(drop.mock.calls[0][0].payload).toEqual({ type: 'drop', paths: ['/tmp/a.md'], position: new PhysicalPosition(1, 2) })
    expect(fake.callsOf('event:listen')[0]).toEqual({
      event: 'lirn://moved',
      target: { kind: 'WebviewWindow', label: 'project-mode-61' },
    })
  })
})
