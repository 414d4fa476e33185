// The debug-tools window in the real host: the main view's footer button opens it beside the main
// window (inside the screen when there is no room beside it), and what it sends (a test card, the header search look, the recommendation colours, the
// title-bar switch) reaches the main window.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { API, click, hostLog, pageLoaded, signedInHost, waitFor, waitForStatus, withDesktop, type Host } from './harness'

const DEBUG_TITLE = 'Lirn 调试'

function mainRoot(host: Host, script: string): Promise<unknown> {
  return host.driver.execute(`const root = document.documentElement; return ${script}`)
}

test('the debug tools window opens beside the main window and its changes reach the main view', async (t) => {
  await withDesktop(t, async (desktop) => {
    const x = desktop.x
    const host = await signedInHost(desktop)
    const main = await host.windowTitled('Lirn 助手')
    await waitFor('the custom drag to be on', () => hostLog(desktop).some((line) => /^\[main-drag\] native watcher custom=true/.test(line.text)))
    // Room on the right of the main window for the debug window.
    await x.move(main, 0, 40)
    const mainAt = await waitFor('the main window at the left edge', async () => {
      const g = await x.geometry(main)
      return g.x === 0 && g.y === 40 ? g : null
    })

    await click(host, '[data-test="open-debug-tools"]')
    const debug = await host.windowTitled(DEBUG_TITLE)
    await waitFor('the debug window 24 px right of the main window, tops level', async () => {
      const g = await x.geometry(debug)
      const [left, , top] = (await x.frameExtents(debug)) ?? [0, 0, 0, 0]
      return g.mapState === 'IsViewable' && g.x - left === mainAt.x + mainAt.width + 24 && g.y - top === mainAt.y
    })
    assert.ok(await x.isDecorated(debug), 'the debug window has the system frame')

    // Opened again with the main window near the right edge of the 1920 px screen: the same place
    // would run off the screen, so the window moves left just enough to lie inside it.
    await host.driver.execute(`window.__LIRN_BRIDGE__.invoke('window:close', { label: 'debug-tools' })`)
    await waitFor('the debug window closed', async () => !(await host.windows()).includes(debug))
    await x.move(main, 1920 - mainAt.width - 100, 40)
    const movedAt = await waitFor('the main window near the right edge', async () => {
      const g = await x.geometry(main)
      return g.x === 1920 - mainAt.width - 100 ? g : null
    })
    await click(host, '[data-test="open-debug-tools"]')
    const again = await host.windowTitled(DEBUG_TITLE)
    await waitFor('the debug window inside the screen, at its right edge, tops level', async () => {
      const g = await x.geometry(again)
      const [left, right, top] = (await x.frameExtents(again)) ?? [0, 0, 0, 0]
      return g.mapState === 'IsViewable' && g.x + g.width + right === 1920 && g.y - top === movedAt.y && g.x - left < movedAt.x + movedAt.width
    })

    // A test card: added at the end of the main list and raised.
    await host.use('debug-tools')
    await pageLoaded(host.driver)
    await click(host, '[data-test="add-test-card"]')
    await host.use('main')
    await waitForStatus(host, '已添加测试卡片并临时置顶：测试卡片 1')
    assert.equal(await mainRoot(host, `root.style.getPropertyValue('--lirn-card-motion-duration')`), '420ms')
    assert.equal(await mainRoot(host, `root.getAttribute('data-lirn-boost-enter')`), 'down-right')

    // The header search look and the recommendation colours.
    await host.use('debug-tools')
    await click(host, '.el-radio input[value="soft"]')
    await click(host, '[data-test="apply-header-style"]')
    await host.driver.execute(
      `const field = document.querySelector('[data-test="hex-colorA"]');
       const input = field.matches('input') ? field : field.querySelector('input');
       input.value = 'ABCDEF'; input.dispatchEvent(new Event('input', { bubbles: true }))`,
    )
    await click(host, '[data-test="apply-colors"]')
    await host.use('main')
    await waitFor('the header look in the main window', async () => (await mainRoot(host, `root.getAttribute('data-lirn-header-search')`)) === 'soft')
    await waitFor(
      'the colours in the main window',
      async () => (await mainRoot(host, `root.style.getPropertyValue('--lirn-debug-recommend-a')`)) === '#abcdef',
    )
    assert.equal(await mainRoot(host, `localStorage.getItem('lirn-debug-header-search-style-v1')`), 'soft')

    // The title-bar switch: off gives the main window its system frame and stops the host's watcher drags.
    await host.use('debug-tools')
    await click(host, '[data-test="custom-drag"]')
    await waitFor('the host told custom drag is off', () =>
      hostLog(desktop).some((line) => /^\[main-drag\] native watcher custom=false/.test(line.text)),
    )
    await waitFor('the main window decorated', () => x.isDecorated(main))
    const saved = (await (await fetch(`${API}/api/settings`)).json()) as { settings: { main_window_custom_drag: boolean } }
    assert.equal(saved.settings.main_window_custom_drag, false)
    await desktop.screenshot('debug-tools')
    await host.stop()
  })
})
