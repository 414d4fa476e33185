import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { FakeBridge } from '../framework/testing'
import { fakeSnipBackend, fakeSnipHost, PNG_A, PNG_CROP, settle, type SnipBackend } from './snipTesting'

const feedback = vi.hoisted(() => ({ toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() } }))
vi.mock('../shell/widgets/feedback', () => ({
  toast: feedback.toast,
  errorText: (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback),
}))

type Capture = typeof import('./screenshotCapture')
let capture: Capture
let host: FakeBridge
let backend: SnipBackend
let overlayResult: ((sessionId: string) => unknown) | null

const b64 = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes))
const confirmed = (sessionId: string) => ({ kind: 'confirmed', sessionId, x: 10, y: 20, width: 300, height: 200, screenX: 110.5, screenY: 40.4 })

beforeEach(async () => {
  vi.clearAllMocks()
  vi.resetModules()
  host = fakeSnipHost()
  backend = fakeSnipBackend((fn) => vi.stubGlobal('fetch', fn))
  overlayResult = confirmed
  host.handle('snip_overlay_start', (args) => {
    const { sessionId } = args.args as { sessionId: string }
    const result = overlayResult?.(sessionId)
    // The host reports the user's choice after it answered the command.
    if (result) setTimeout(() => host.emit('snip-overlay-native-result', result), 0)
    return null
  })
  capture = await import('./screenshotCapture')
})
afterEach(() => {
  host.uninstall()
  vi.unstubAllGlobals()
})

const requests = () => backend.requests.map((r) => `${r.method} ${r.path}`)
const pressShortcut = (state: 'Pressed' | 'Released', shortcut: string) =>
  host.emit('lirn://global-shortcut', { shortcut, id: 1, state })

describe('the screenshot shortcut', () => {
  it('registers the normalised setting once, and again only when it changes', async () => {
    backend.failing.push({ method: 'GET', path: /^\/api\/settings$/, status: 500, detail: 'x' })
    expect(await capture.registerScreenshotHotkeyFromSettings()).toBe('F2')
    expect(await capture.registerScreenshotHotkey(' control+shift+s ')).toBe('Ctrl+shift+S')
    expect(await capture.registerScreenshotHotkey('Control + shift + S')).toBe('Ctrl+shift+S')
    expect(await capture.registerScreenshotHotkey('mouse4')).toBe('F2')
    expect(host.calls.filter((c) => c.cmd.startsWith('global-shortcut:')).map((c) => `${c.cmd} ${c.args.shortcuts}`)).toEqual([
      'global-shortcut:register F2',
      'global-shortcut:unregister F2',
      'global-shortcut:register Ctrl+shift+S',
      'global-shortcut:unregister Ctrl+shift+S',
      'global-shortcut:register F2',
    ])
  })

  it('puts the previous shortcut back when the new one is taken and names the key as set', async () => {
    await capture.registerScreenshotHotkey('F2')
    host.handle('global-shortcut:register', (args) => {
      if ((args.shortcuts as string[])[0] === 'Super+K') throw 'HotKey already registered'
      return null
    })
    expect(await capture.registerScreenshotHotkey('cmd+k')).toBeNull()
    expect(capture.registeredScreenshotHotkey()).toBe('F2')
    expect(host.callsOf('global-shortcut:register').map((a) => a.shortcuts)).toEqual([['F2'], ['Super+K'], ['F2']])
    expect(feedback.toast.error).toHaveBeenCalledWith('截图热键「cmd+k」注册失败（可能被其他程序占用）：HotKey already registered')
  })

  it('runs registrations and the removal in the order asked', async () => {
    const first = capture.registerScreenshotHotkey('F4')
    const removal = capture.unregisterScreenshotHotkey()
    const second = capture.registerScreenshotHotkey('F6')
    await Promise.all([first, removal, second])
    expect(host.calls.filter((c) => c.cmd.startsWith('global-shortcut:')).map((c) => `${c.cmd} ${c.args.shortcuts}`)).toEqual([
      'global-shortcut:register F4',
      'global-shortcut:unregister F4',
      'global-shortcut:register F6',
    ])
  })

  it('starts one capture per press, none on release, and drops presses while one runs', async () => {
    overlayResult = null // the overlay stays open
    await capture.registerScreenshotHotkey('F2')
    pressShortcut('Released', 'F2')
    await settle()
    expect(requests()).toEqual([])
    pressShortcut('Pressed', 'F2')
    await vi.waitFor(() => expect(host.callsOf('snip_overlay_start')).toHaveLength(1))
    pressShortcut('Pressed', 'F2')
    await settle()
    expect(requests().filter((r) => r === 'POST /api/snip/capture')).toHaveLength(1)
    expect(capture.isScreenshotInFlight()).toBe(true)
  })

  it('outside the desktop shell registers nothing and a capture only warns', async () => {
    host.uninstall()
    expect(await capture.registerScreenshotHotkey('F2')).toBeNull()
    expect(await capture.registerScreenshotHotkeyFromSettings()).toBeNull()
    await capture.startScreenshot()
    expect(feedback.toast.warning).toHaveBeenCalledWith('截图功能仅在桌面壳中可用')
    expect(requests()).toEqual([])
  })
})

describe('a capture', () => {
  it('crops the chosen region, pins it where it was and announces it', async () => {
    const captured: unknown[] = []
    await (await import('../shell/desktop/desktop')).listen('snip-region-captured', (p) => captured.push(p))
    await capture.startScreenshot()
    expect(host.callsOf('snip_overlay_start')).toEqual([{ args: { sessionId: 'cap-1', imageBase64: b64(PNG_A), width: 1920, height: 1080 } }])
    expect(requests()).toEqual([
      'POST /api/snip/capture',
      'GET /api/snip/sessions/cap-1/image',
      'POST /api/snip/sessions/cap-1/crop',
      'DELETE /api/snip/sessions/cap-1',
    ])
    expect(backend.requests[2]!.body).toEqual({ x: 10, y: 20, width: 300, height: 200 })
    expect(host.callsOf('snip_pin_show')).toEqual([
      { args: { sessionId: 'crop-2', pngBase64: b64(PNG_CROP), screenX: 111, screenY: 40, width: 300, height: 200 } },
    ])
    await vi.waitFor(() => expect(captured).toHaveLength(1))
    expect(captured[0]).toEqual({ sessionId: 'crop-2', width: 300, height: 200, imagePath: '/data/crop-2.png', pngBase64: b64(PNG_CROP), screenX: 110.5, screenY: 40.4 })
    expect(capture.isScreenshotInFlight()).toBe(false)
    expect(feedback.toast.error).not.toHaveBeenCalled()
  })

  it('hands the capture over by session to a host that reads it itself, else staged, else as Base64', async () => {
    const cases = [
      {
        capabilities: { snipImageFromBackend: true },
        stage: async () => 'ref-0',
        staged: [],
        reads: 0,
        args: { imageBase64: '', imageSessionId: 'cap-1', width: 1920, height: 1080 },
      },
      { capabilities: {}, stage: async () => 'ref-1', staged: [PNG_A], reads: 1, args: { imageBase64: '', imageRef: 'ref-1', width: 1920, height: 1080 } },
      { capabilities: {}, stage: async () => Promise.reject('413'), staged: [PNG_A], reads: 1, args: { imageBase64: b64(PNG_A), width: 1920, height: 1080 } },
    ]
    for (const { capabilities, stage, staged: expectedStaged, reads, args } of cases) {
      const staged: Uint8Array[] = []
      Object.assign(host.bridge, { capabilities, stage: (bytes: Uint8Array) => (staged.push(bytes), stage()) })
      host.calls.length = 0
      backend.requests.length = 0
      await capture.startScreenshot()
      expect(staged).toEqual(expectedStaged)
      expect(requests().filter((r) => r.endsWith('/image'))).toHaveLength(reads)
      expect(host.callsOf('snip_overlay_start')).toEqual([{ args: { sessionId: expect.stringMatching(/^cap-/), ...args } }])
      expect(feedback.toast.error).not.toHaveBeenCalled()
    }
  })

  it('reads the cropped session\'s image when the crop carries none', async () => {
    backend.cropBase64Empty = true
    await capture.startScreenshot()
    expect(requests()).toContain('GET /api/snip/sessions/crop-2/image')
    expect((host.callsOf('snip_pin_show')[0]!.args as { pngBase64: string }).pngBase64).toBe(b64(PNG_CROP))
  })

  it('a cancelled overlay deletes the capture and says nothing', async () => {
    overlayResult = (sessionId) => ({ kind: 'cancelled', sessionId, x: 0, y: 0, width: 0, height: 0, screenX: 0, screenY: 0 })
    await capture.startScreenshot()
    await vi.waitFor(() => expect(requests()).toContain('DELETE /api/snip/sessions/cap-1'))
    expect(host.callsOf('snip_pin_show')).toEqual([])
    expect(feedback.toast.error).not.toHaveBeenCalled()
  })

  it.each([
    ['the capture', () => backend.failing.push({ method: 'POST', path: /capture$/, status: 500, detail: '无法截取屏幕' }), '无法截取屏幕', []],
    ['the image', () => backend.failing.push({ method: 'GET', path: /image$/, status: 404, detail: 'x' }), '无法读取截图数据', ['cap-1']],
    [
      'the overlay',
      () =>
        host.handle('snip_overlay_start', () => {
          throw '解码截图失败: PNG: bad'
        }),
      '解码截图失败: PNG: bad',
      ['cap-1'],
    ],
    ['the crop', () => backend.failing.push({ method: 'POST', path: /crop$/, status: 400, detail: '裁剪区域超出截图范围' }), '裁剪区域超出截图范围', ['cap-1']],
    [
      'the pin',
      () =>
        host.handle('snip_pin_show', () => {
          throw 'CreateWindowExW 失败: 5'
        }),
      'CreateWindowExW 失败: 5',
      ['cap-1', 'crop-2'],
    ],
  ])('a failing %s shows its message and leaves no session behind', async (_name, breakIt, message, deleted) => {
    breakIt()
    await capture.startScreenshot()
    expect(feedback.toast.error).toHaveBeenCalledWith(message)
    await vi.waitFor(() => expect(backend.paths('DELETE').sort()).toEqual(deleted.map((id) => `/api/snip/sessions/${id}`)))
    expect(capture.isScreenshotInFlight()).toBe(false)
  })

  it('an overlay closed from outside ends the capture, here or announced by another window', async () => {
    overlayResult = null
    const first = capture.startScreenshot()
    await vi.waitFor(() => expect(host.callsOf('snip_overlay_start')).toHaveLength(1))
    await capture.cancelScreenshot()
    await first
    expect(host.callsOf('snip_overlay_cancel')).toHaveLength(1)
    expect(capture.isScreenshotInFlight()).toBe(false)
    await capture.cancelScreenshot() // nothing open: the host is not asked
    expect(host.callsOf('snip_overlay_cancel')).toHaveLength(1)

    const second = capture.startScreenshot()
    await vi.waitFor(() => expect(host.callsOf('snip_overlay_start')).toHaveLength(2))
    host.emit('snip-overlay-cancelled', { sessionId: 'another' })
    await settle()
    expect(capture.isScreenshotInFlight()).toBe(true)
    host.emit('snip-overlay-cancelled', { sessionId: 'cap-2' })
    await second
    expect(capture.isScreenshotInFlight()).toBe(false)
    await vi.waitFor(() => expect(backend.paths('DELETE')).toEqual(['/api/snip/sessions/cap-1', '/api/snip/sessions/cap-2']))
  })
})
