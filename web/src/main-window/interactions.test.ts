import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'
import { draggedProject } from '../shell/desktop/docCenter'
import {
  isProjectClickSuppressed,
  onProjectDragHover,
  registerProjectDropZone,
  setProjectDropHandler,
  startProjectCardDrag,
  type ProjectDrop,
} from './projectCardDrag'
import { useHeaderTips } from './useHeaderTips'
import { clearLaunchItemIconCache, resolveLaunchItemIcon } from './launchItemIcon'

function pointer(type: string, x: number, y: number, extra: Partial<PointerEventInit> = {}): PointerEvent {
  return new PointerEvent(type, { clientX: x, clientY: y, pointerId: 1, button: 0, bubbles: true, cancelable: true, ...extra })
}

describe('dragging a card title onto a drop zone', () => {
  let drops: ProjectDrop[]
  let hovers: Array<string | null>
  let stopHover: () => void
  const zone = document.createElement('div')

  beforeEach(() => {
    vi.useFakeTimers()
    drops = []
    hovers = []
    zone.getBoundingClientRect = () => ({ left: 100, top: 100, right: 200, bottom: 140, width: 100, height: 40, x: 100, y: 100 }) as DOMRect
    registerProjectDropZone('doc-center', zone)
    setProjectDropHandler((drop) => drops.push(drop))
    stopHover = onProjectDragHover((z) => hovers.push(z))
  })
  afterEach(() => {
    stopHover()
    setProjectDropHandler(null)
    registerProjectDropZone('doc-center', null)
    vi.useRealTimers()
  })

  it('a press and release within 8 px is a click: no drag, no drop, no ghost', () => {
    startProjectCardDrag(pointer('pointerdown', 10, 10), ' p1 ', '项目')
    window.dispatchEvent(pointer('pointermove', 15, 15))
    expect(draggedProject()).toBe('')
    window.dispatchEvent(pointer('pointerup', 15, 15))
    expect(drops).toEqual([])
    expect(document.querySelector('.lirn-project-drag-ghost')).toBeNull()
    expect(isProjectClickSuppressed()).toBe(false)
  })

  it('drags past 8 px, reports the hovered zone, drops 10 px outside it and swallows clicks for 400 ms', () => {
    startProjectCardDrag(pointer('pointerdown', 10, 10), 'p1', ' ')
    window.dispatchEvent(pointer('pointermove', 10, 18))
    expect(draggedProject()).toBe('p1')
    expect(document.body.classList.contains('lirn-project-dragging')).toBe(true)
    expect(document.querySelector('.lirn-project-drag-ghost')?.textContent).toBe('p1')
    window.dispatchEvent(pointer('pointermove', 150, 120))
    window.dispatchEvent(pointer('pointermove', 2, 150, { pointerId: 2 }))
    expect(hovers).toEqual(['doc-center'])
    window.dispatchEvent(pointer('pointerup', 210, 150))
    expect(drops).toEqual([{ projectId: 'p1', zone: 'doc-center' }])
    expect(hovers).toEqual(['doc-center', null])
    expect(draggedProject()).toBe('')
    expect(document.querySelector('.lirn-project-drag-ghost')).toBeNull()
    expect(document.body.classList.contains('lirn-project-dragging')).toBe(false)
    expect(isProjectClickSuppressed()).toBe(true)
    vi.advanceTimersByTime(401)
    expect(isProjectClickSuppressed()).toBe(false)
  })

  it('a cancel over a zone still drops; a release far away drops nothing; a secondary button never arms', () => {
    startProjectCardDrag(pointer('pointerdown', 0, 0), 'p1', 'A')
    window.dispatchEvent(pointer('pointermove', 120, 110))
    window.dispatchEvent(pointer('pointercancel', 0, 0))
    expect(drops).toEqual([{ projectId: 'p1', zone: 'doc-center' }])

    startProjectCardDrag(pointer('pointerdown', 0, 0), 'p2', 'B')
    window.dispatchEvent(pointer('pointermove', 400, 400))
    window.dispatchEvent(pointer('pointerup', 400, 400))
    startProjectCardDrag(pointer('pointerdown', 0, 0, { button: 2 }), 'p3', 'C')
    window.dispatchEvent(pointer('pointermove', 150, 120))
    expect(draggedProject()).toBe('')
    expect(drops).toHaveLength(1)
  })
})

describe('header tips', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  function mountTips() {
    let tips!: ReturnType<typeof useHeaderTips>
    const wrapper = mount(defineComponent({ setup: () => ((tips = useHeaderTips()), () => h('div')) }))
    return { tips, wrapper }
  }

  it('rotates every 8 s, holds a zone entered for 200 ms and resumes 500 ms after leaving', () => {
    const { tips, wrapper } = mountTips()
    expect(tips.subtitleText.value).toBe('项目环境一键启动')
    vi.advanceTimersByTime(8000)
    expect(tips.tip.value.id).toBe('drag_doc')

    tips.enterZone('new_project')
    vi.advanceTimersByTime(199)
    expect(tips.tip.value.id).toBe('drag_doc')
    vi.advanceTimersByTime(1)
    expect(tips.subtitleText.value).toBe('点「+」新建项目，绑定根目录，并勾选要启动的程序')
    vi.advanceTimersByTime(20_000)
    expect(tips.tip.value.id).toBe('new_project')

    tips.leaveZone('new_project')
    vi.advanceTimersByTime(499)
    expect(tips.tip.value.id).toBe('new_project')
    vi.advanceTimersByTime(1)
    expect(tips.tip.value.id).toBe('drag_doc')
    vi.advanceTimersByTime(8000)
    expect(tips.tip.value.id).toBe('learning')
    wrapper.unmount()
  })

  it('ignores a zone crossed in under 200 ms and a leave of a zone that is not the current one', () => {
    const { tips, wrapper } = mountTips()
    tips.enterZone('sidebar')
    vi.advanceTimersByTime(150)
    tips.leaveZone('sidebar')
    vi.advanceTimersByTime(1000)
    expect(tips.zone.value).toBeNull()

    tips.enterZone('learning')
    vi.advanceTimersByTime(200)
    tips.leaveZone('sidebar')
    vi.advanceTimersByTime(1000)
    expect(tips.tip.value.id).toBe('learning')
    wrapper.unmount()
  })

  it('shows the drag hint while a card is dragged, whatever the zone', () => {
    const { tips, wrapper } = mountTips()
    tips.enterZone('sidebar')
    vi.advanceTimersByTime(200)
    startProjectCardDrag(pointer('pointerdown', 0, 0), 'p1', 'A')
    window.dispatchEvent(pointer('pointermove', 50, 50))
    vi.advanceTimersByTime(100)
    expect(tips.subtitleText.value).toBe('拖住项目标题，放到「文档中心」可快速打开')
    window.dispatchEvent(pointer('pointerup', 50, 50))
    vi.advanceTimersByTime(100)
    expect(tips.tip.value.id).toBe('sidebar')
    wrapper.unmount()
  })
})

describe('launch-item icons', () => {
  afterEach(() => {
    vi.unstubAllGlobals()
    clearLaunchItemIconCache()
  })

  it('shows picture URLs as they are and asks for any other target once per page', async () => {
    const fetch = vi.fn(async () => new Response('broken', { status: 500 }))
    vi.stubGlobal('fetch', fetch)
    expect(await resolveLaunchItemIcon({ target: '/x', icon: 'https://i/x.png' }, 'app')).toBe('https://i/x.png')
    expect(await resolveLaunchItemIcon({ target: '  ', icon: '' }, 'app')).toBe('')
    expect(fetch).not.toHaveBeenCalled()
    expect(await resolveLaunchItemIcon({ target: ' /opt/a ', icon: ' ico ' }, 'scan')).toBe('')
    expect(await resolveLaunchItemIcon({ target: ' /opt/a ', icon: ' ico ' }, 'scan')).toBe('')
    expect(fetch).toHaveBeenCalledTimes(1)
    const url = new URL(String((fetch.mock.calls[0] as unknown[])[0]))
    expect(Object.fromEntries(url.searchParams)).toEqual({ target: '/opt/a', kind: 'folder', icon_path: 'ico' })
    expect((fetch.mock.calls[0] as unknown[])[1]).toBeUndefined()

    fetch.mockImplementation(async () => new Response(JSON.stringify({ found: true, data_url: 'data:image/png;base64,AA' })))
    expect(await resolveLaunchItemIcon({ target: '/b' }, 'app')).toBe('data:image/png;base64,AA')
  })
})
