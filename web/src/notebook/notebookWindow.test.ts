import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, type FakeBridge } from '../framework/testing'
import {
  animateGlossaryPanelWidth,
  currentGlossaryPanelWidth,
  notebookFileUrl,
  notebookLabel,
  notebookRoute,
  openNotebookWindow,
  resetGlossaryWidthState,
  restoreNotebookImageLinks,
  rewriteNotebookImageLinks,
  setGlossaryPanelWidth,
} from './notebookWindow'

describe('notebook window label and route', () => {
  it.each([
    ['é', 'notebook-c3a9'],
    ['p1', 'notebook-7031'],
    ['项目', 'notebook-e9a1b9e79bae'],
  ])('labels project %s as %s', (id, label) => {
    expect(notebookLabel(id)).toBe(label)
  })

  it('carries the id percent-encoded, the name only when not blank and the page to open', () => {
    expect(notebookRoute('é', '  ')).toBe('/notebook/%C3%A9')
    expect(notebookRoute('a/b', '我的 项目')).toBe('/notebook/a%2Fb?name=%E6%88%91%E7%9A%84+%E9%A1%B9%E7%9B%AE')
    expect(notebookRoute('p', '', 'pg 2')).toBe('/notebook/p?page=pg+2')
  })

  it('opens a browser window outside the desktop shell and refuses an empty id', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null)
    expect(await openNotebookWindow('', 'x')).toBe(false)
    expect(await openNotebookWindow('p1', '')).toBe(true)
    expect(open).toHaveBeenCalledWith('/notebook/p1', 'notebook-7031', 'width=900,height=640')
    open.mockRestore()
  })

  describe('in the desktop shell, with the page to show', () => {
    let host: FakeBridge
    afterEach(() => host.uninstall())

    it('opens a new window on that page, and tells an open window to open it', async () => {
      host = installFakeBridge('main')
      const labels = ['main']
      host.handle('window:get_all_windows', () => [...labels])
      host.handle('webview:create_webview_window', (args) => {
        const { label } = args.options as { label: string }
        labels.push(label)
        host.emit('lirn://created', null, label)
        return null
      })
      for (const op of ['show', 'set_focus', 'unminimize', 'set_title']) host.handle(`window:${op}`, () => null)
      host.handle('window:is_visible', () => true)
      host.handle('window:is_minimized', () => false)
      await openNotebookWindow('p1', '甲', { pageId: 'pg2' })
      const [created] = host.callsOf('webview:create_webview_window').map((a) => a.options as { url: string })
      expect(created!.url).toBe('/notebook/p1?name=%E7%94%B2&page=pg2')
      expect(host.callsOf('event:emit_to')).toEqual([])

      await openNotebookWindow('p1', '甲', { pageId: 'pg3' })
      expect(host.callsOf('webview:create_webview_window')).toHaveLength(1)
      expect(host.callsOf('event:emit_to')).toEqual([
        { target: 'notebook-7031', event: 'lirn-notebook-open-page', payload: { pageId: 'pg3' } },
      ])
    })
  })
})

describe('image links', () => {
  const file = (path: string) => notebookFileUrl('p 1', 'pg', path)

  it.each([
    ['![a](./././x.png)', `![a](${file('x.png')})`],
    ['![a]( sub\\y.png )', `![a](${file('sub/y.png')})`],
    ['![a](data:image/png;base64,AA)', '![a](data:image/png;base64,AA)'],
    ['![a](https://e.com/x.png)', '![a](https://e.com/x.png)'],
    ['![a](/api/other)', '![a](/api/other)'],
    ['![a](lirn-reveal:C%3A%5Cx)', '![a](lirn-reveal:C%3A%5Cx)'],
    ['![](  )', '![](  )'],
  ])('shows %s as %s', (stored, shown) => {
    expect(rewriteNotebookImageLinks(stored, 'p 1', 'pg')).toBe(shown)
  })

  it.each([
    ['../附件/pg/a.png'],
    ['附件/pg/a.png'],
    ['img/b.png'],
  ])('round-trips %s through display and storage', (target) => {
    const shown = rewriteNotebookImageLinks(`x ![i](${target}) y`, 'p 1', 'pg')
    const stored = restoreNotebookImageLinks(shown, 'p 1', 'pg')
    const expected = target.startsWith('附件/') ? `../${target}` : target
    expect(stored).toBe(`x ![i](${expected}) y`)
  })

  it('restores absolute URLs, drops what follows the value and keeps broken encodings', () => {
    const prefix = 'http://127.0.0.1:8765/api/projects/p1/notebook/pages/p1/file?path='
    const path = encodeURIComponent('附件/p1/a.png')
    expect(restoreNotebookImageLinks(`![a](${prefix}${path})`, 'p1', 'p1')).toBe('![a](../附件/p1/a.png)')
    expect(restoreNotebookImageLinks(`![a](${prefix}${path}&v=2#top)`, 'p1', 'p1')).toBe('![a](../附件/p1/a.png)')
    expect(restoreNotebookImageLinks(`![a](${prefix}%E0%A4%A)`, 'p1', 'p1')).toBe(`![a](${prefix}%E0%A4%A)`)
    expect(restoreNotebookImageLinks('![a](elsewhere.png)', 'p1', 'p1')).toBe('![a](elsewhere.png)')
  })
})

describe('glossary widening inside the shell', () => {
  let fake: FakeBridge
  let maximized = false
  let canWiden = 360
  let minSizes: number[]

  beforeEach(() => {
    vi.useFakeTimers()
    resetGlossaryWidthState()
    fake = installFakeBridge('notebook-7031')
    maximized = false
    canWiden = 360
    minSizes = []
    fake.handle('window:is_maximized', () => maximized)
    fake.handle('window:set_min_size', (args) => {
      minSizes.push(Number((args.value as { width: number }).width))
      return null
    })
    fake.handle('notebook_adjust_width_by', (args) => {
      const d = Number(args.deltaLogical)
      const applied = d > 0 ? Math.min(d, canWiden) : d
      if (d > 0) canWiden -= applied
      else canWiden -= applied
      return { appliedLogical: applied }
    })
  })
  afterEach(() => {
    fake.uninstall()
    vi.useRealTimers()
  })

  it('absorbs a shortfall within 8 px and keeps a larger one', async () => {
    canWiden = 354
    await setGlossaryPanelWidth(true)
    expect(currentGlossaryPanelWidth()).toBe(360)
    resetGlossaryWidthState()
    canWiden = 300
    await setGlossaryPanelWidth(true)
    expect(currentGlossaryPanelWidth()).toBe(300)
    expect(await setGlossaryPanelWidth(false)).toBe(-300)
    expect(currentGlossaryPanelWidth()).toBe(0)
  })

  it('lowers the minimum before narrowing and raises it only once widened', async () => {
    await setGlossaryPanelWidth(true)
    await setGlossaryPanelWidth(false)
    const order = fake.calls
      .filter((c) => c.cmd === 'notebook_adjust_width_by' || c.cmd === 'window:set_min_size')
      .map((c) => (c.cmd === 'notebook_adjust_width_by' ? `resize ${c.args.deltaLogical}` : 'min'))
    expect(order).toEqual(['resize 360', 'min', 'min', 'resize -360', 'min'])
    expect(minSizes).toEqual([1080, 720, 720])
  })

  it('changes nothing in a maximised window but still reports the target once', async () => {
    maximized = true
    const steps: number[] = []
    expect(await setGlossaryPanelWidth(true)).toBe(0)
    expect(await animateGlossaryPanelWidth(true, 280, (w) => steps.push(w))).toBe(0)
    expect(steps).toEqual([360])
    expect(fake.callsOf('notebook_adjust_width_by')).toEqual([])
  })

  it('lets a closing animation stop an opening one and narrow from the width reached', async () => {
    const opening = animateGlossaryPanelWidth(true, 300, undefined, 10)
    await vi.advanceTimersByTimeAsync(95)
    const closing = animateGlossaryPanelWidth(false, 300, undefined, 10)
    await vi.runAllTimersAsync()
    const widthWhenClosingStarted = fake
      .callsOf('notebook_adjust_width_by')
      .filter((a) => Number(a.deltaLogical) > 0)
      .reduce((sum, a) => sum + Number(a.deltaLogical), 0)
    expect(widthWhenClosingStarted).toBeGreaterThan(0)
    expect(widthWhenClosingStarted).toBeLessThan(360)
    await opening
    expect(await closing).toBe(-widthWhenClosingStarted)
    expect(currentGlossaryPanelWidth()).toBe(0)
    const total = fake.callsOf('notebook_adjust_width_by').reduce((sum, a) => sum + Number(a.deltaLogical), 0)
    expect(total).toBe(0)
  })
})
