import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { FakeBridge } from '../framework/testing'
import { projectModeLabel } from '../main-window/projectWindows'
import { scaleToImage, selectionOf, toolbarPlace } from './overlaySelection'
import { fakeSnipBackend, fakeSnipHost, PNG_A, type SnipBackend } from './snipTesting'
import { clampSnipPinZoom } from './snipShell'

const feedback = vi.hoisted(() => ({ toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() } }))
vi.mock('../shell/widgets/feedback', () => ({
  toast: feedback.toast,
  errorText: (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback),
  ElMessageBox: { prompt: vi.fn(), confirm: vi.fn() },
}))
vi.mock('vue-router', () => ({ useRoute: () => ({ params: { sessionId: ' pin-1 ' }, query: { w: '200', h: 'x' } }) }))

describe('the web overlay\'s selection', () => {
  it('exists from 2 × 2 CSS pixels and scales to the capture\'s pixels', () => {
    expect(selectionOf({ x: 10, y: 10 }, { x: 11, y: 40 })).toBeNull()
    expect(selectionOf({ x: 50, y: 40 }, { x: 10, y: 10 })).toEqual({ x: 10, y: 10, width: 40, height: 30 })
    // A 960 × 540 window over a 1920 × 1080 capture.
    expect(scaleToImage({ x: 10, y: 10, width: 40, height: 30 }, { width: 960, height: 540 }, { width: 1920, height: 1080 })).toEqual({
      x: 20,
      y: 20,
      width: 80,
      height: 60,
    })
    expect(scaleToImage({ x: 1, y: 1, width: 0.2, height: 0.2 }, { width: 0, height: 0 }, { width: 1, height: 1 })).toEqual({ x: 1, y: 1, width: 1, height: 1 })
    expect(scaleToImage({ x: 1, y: 1, width: 5, height: 5 }, { width: 10, height: 10 }, { width: 0, height: 10 })).toBeNull()
    expect(toolbarPlace({ x: 900, y: 500, width: 50, height: 30 }, { width: 960, height: 540 })).toEqual({ x: 740, y: 492 })
  })

  it('clamps the web pin\'s zoom', () => {
    expect([0.1, 0.354, 1.234, 3.5, Number.NaN, Infinity].map(clampSnipPinZoom)).toEqual([0.35, 0.35, 1.23, 3, 1, 1])
  })
})

describe('the web pin view', () => {
  let host: FakeBridge
  let backend: SnipBackend
  let windows: string[]

  beforeEach(() => {
    vi.clearAllMocks()
    host = fakeSnipHost()
    windows = ['snip-pin-pin-1']
    host.handle('window:get_all_windows', () => [...windows])
    for (const op of ['set_always_on_top', 'set_size', 'close']) host.handle(`window:${op}`, () => null)
    host.handle('window:outer_size', () => ({ width: 400, height: 256 }))
    host.handle('window:scale_factor', () => 2)
    backend = fakeSnipBackend((fn) => vi.stubGlobal('fetch', fn))
    backend.sessions.set('pin-1', PNG_A)
    backend.projects = [{ id: 'alpha', name: 'Alpha' }]
  })
  afterEach(() => {
    host.uninstall()
    vi.unstubAllGlobals()
  })

  it('keeps import usable when no project ran at first: a project started later receives the snip', async () => {
    const { default: SnipPinView } = await import('./SnipPinView.vue')
    const view = mount(SnipPinView)
    await flushPromises()
    const importButton = view.get('[data-test="snip-pin-import"]')
    expect(importButton.attributes('disabled')).toBeUndefined()
    expect(importButton.attributes('title')).toBe('请先启动项目后再导入记录')

    await importButton.trigger('click')
    await flushPromises()
    expect(feedback.toast.warning).toHaveBeenCalledWith('请先启动项目后再导入记录')

    windows.push(projectModeLabel('alpha'))
    await importButton.trigger('click')
    await vi.waitFor(() => expect(feedback.toast.success).toHaveBeenCalledWith('已导入到「Alpha」工作记录'))
    expect(backend.paths('POST')).toEqual(['/api/projects/alpha/work-notes/attachments', '/api/projects/alpha/work-notes/entries'])
    expect(view.get('[data-test="snip-pin-status"]').text()).toBe('已导入「Alpha」')
    expect(importButton.attributes('title')).toBe('导入到「Alpha」工作记录')
    view.unmount()
  })

  it('zooms within its bounds from the window\'s logical size and deletes its session once when closed', async () => {
    const { default: SnipPinView } = await import('./SnipPinView.vue')
    const view = mount(SnipPinView)
    await flushPromises()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: '=', ctrlKey: true }))
    await flushPromises()
    expect(view.get('[data-test="snip-pin-zoom"]').text()).toBe('110%')
    expect(host.callsOf('window:set_size').at(-1)).toMatchObject({ value: { type: 'Logical', width: 220, height: 138 } })
    await view.get('[data-test="snip-pin-close"]').trigger('click')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await vi.waitFor(() => expect(backend.paths('DELETE')).toEqual(['/api/snip/sessions/pin-1']))
    expect(host.callsOf('window:close')).toHaveLength(1)
    view.unmount()
  })
})
