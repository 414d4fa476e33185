// The front-end shell in the real host: the theme chosen in the settings reaches every window
// natively and the start-theme hint file; the document centre opens through the open-or-focus
// routine, and asking again brings the same window forward.
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { test } from 'node:test'
import { click, invokeOk, pageLoaded, signedInHost, startHost, waitFor, withDesktop, type Desktop, type Host } from './harness'

const DOC_CENTER_TITLE = '文档中心'

/** Signs in, keeping a screenshot of the sign-in view. */
function signedIn(desktop: Desktop): Promise<Host> {
  return signedInHost(desktop, {
    onSignInView: async (host) => {
      // Two animation frames: what the page shows now has been painted.
      await host.driver.evaluateOk('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))')
      await desktop.screenshot('sign-in')
    },
  })
}

async function docCenterWindows(desktop: Desktop, host: Host): Promise<number[]> {
  const found: number[] = []
  for (const id of await host.windows()) if ((await desktop.x.title(id)) === DOC_CENTER_TITLE) found.push(id)
  return found
}

test('the theme chosen in the settings reaches every window natively and the start-theme hint', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedIn(desktop)
    const main = await host.windowTitled('Lirn 助手')
    await click(host, '[data-test="open-doc-center"]')
    await host.windowTitled(DOC_CENTER_TITLE)
    await host.use('main')

    const hint = join(desktop.env.XDG_DATA_HOME!, 'com.brindel.lirn', 'ui-theme-effective.txt')
    for (const [theme, option] of [
      ['dark', '深色'],
      ['light', '浅色'],
    ] as const) {
      await click(host, 'button[aria-label="设置"]')
      await click(host, '[data-test="theme"] .el-select__wrapper')
      await waitFor(`the option ${option}`, () =>
        host.driver.execute<boolean>(
          `const item = [...document.querySelectorAll('.el-select-dropdown__item')].find((el) => el.textContent.trim() === arguments[0] && el.offsetParent);
           if (!item) return false; item.click(); return true`,
          option,
        ),
      )
      await waitFor(`the hint file to say ${theme}`, () => existsSync(hint) && readFileSync(hint, 'utf8').trim() === theme)
      for (const label of ['main', 'doc-center']) {
        await waitFor(`the native theme of ${label}`, async () => (await invokeOk(host.driver, 'window:theme', { label })) === theme)
      }
      await host.use('doc-center')
      await waitFor('the document centre page to follow', () =>
        host.driver.execute<boolean>(`return document.documentElement.classList.contains('dark') === arguments[0]`, theme === 'dark'),
      )
      await desktop.screenshot(`theme-${theme}-doc-center`)
      await host.use('main')
      assert.equal(await host.driver.execute<boolean>(`return document.documentElement.classList.contains('dark')`), theme === 'dark')
      await click(host, '[data-test="settings-close"]')
      await waitFor('the settings dialog to be gone', () =>
        host.driver.execute<boolean>(`return [...document.querySelectorAll('.el-overlay')].every((el) => getComputedStyle(el).display === 'none')`),
      )
      await invokeOk(host.driver, 'window:set_focus', { label: 'main' })
      await waitFor('the main window in front', async () => (await desktop.x.activeWindow()) === main)
      await desktop.screenshot(`theme-${theme}-main`)
    }
    await host.stop()
  })
})

test('the document centre opens once; asking again brings the same window forward', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedIn(desktop)
    const main = await host.windowTitled('Lirn 助手')
    await click(host, '[data-test="open-doc-center"]')
    const docCenter = await host.windowTitled(DOC_CENTER_TITLE)
    await waitFor('the document centre to be viewable', () => desktop.x.isViewable(docCenter))
    await waitFor('the document centre to be active', async () => (await desktop.x.activeWindow()) === docCenter)

    // The opener brings the new window forward itself once it exists (show, then focus); that
    // request can reach the window manager after this test's activation of main, which the window
    // manager did carry out. So the request is repeated until main stays active.
    await waitFor(
      'the main window to be active',
      async () => {
        await invokeOk(host.driver, 'window:set_focus', { label: 'main' })
        return (await desktop.x.activeWindow()) === main
      },
      { intervalMs: 250 },
    )
    await click(host, '[data-test="open-doc-center"]')
    await waitFor('the document centre to be active again', async () => (await desktop.x.activeWindow()) === docCenter)
    assert.deepEqual(await docCenterWindows(desktop, host), [docCenter])
    const labels = [...(await host.webviews()).keys()].filter((label) => label === 'doc-center')
    assert.equal(labels.length, 1)
    await desktop.screenshot('doc-center-focused')
    await host.stop()
  })
})

test('the main window moves when its title bar is dragged', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await startHost(desktop, { env: { LIRN_STUB_DATA_DIR: join(desktop.root, 'stand-in') } })
    await host.use('main')
    await pageLoaded(host.driver)
    await waitFor('the title bar, the splash gone', () =>
      host.driver.execute<boolean>(
        `return !!document.querySelector('.main-window-title-bar') && !document.getElementById('lirn-boot-splash')`,
      ),
    )
    const main = await host.windowTitled('Lirn 助手')
    const before = await desktop.x.geometry(main)
    // A point of the title bar between the title and the buttons.
    const from: [number, number] = [before.x + 240, before.y + 18]
    const x = desktop.x
    await x.xdotool('mousemove', String(from[0]), String(from[1]))
    await x.xdotool('mousedown', '1')
    // The page starts the system drag on the press; the window manager follows the pointer from
    // then on. Until it does, the pointer is nudged back and forth around the target point.
    const [dx, dy] = [180, 120]
    let nudge = 0
    await waitFor('the main window following the pointer by (180, 120)', async () => {
      nudge = 1 - nudge
      await x.xdotool('mousemove', String(from[0] + dx + nudge), String(from[1] + dy))
      if (nudge === 1) return null
      const g = await desktop.x.geometry(main)
      return g.x === before.x + dx && g.y === before.y + dy ? g : null
    })
    await x.xdotool('mouseup', '1')
    const after = await desktop.x.geometry(main)
    assert.deepEqual([after.x, after.y], [before.x + dx, before.y + dy])
    await host.stop()
  })
})
