/**
 * Boot: the first frame already has the stored theme's background (no flash), the splash shows
 * only on main-boot paths and is dismissed once the first view is ready.
 */
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { openPage, screenshot } from './support/browser'
import { issuedSession, SESSION_KEY, useSuite, waitForSplashGone, waitForStatus } from './support/session'

const suite = useSuite('boot')

/**
 * Records what the first frame shows, the theme the splash gets when it is parsed, and whether any
 * frame until the page has loaded showed the splash. Runs before the page's own scripts.
 */
const FIRST_FRAME_PROBE = `
  const probe = (window.__firstFrame = { splash: null, splashPainted: false, done: false })
  new MutationObserver(() => {
    const splash = document.getElementById('lirn-boot-splash')
    if (splash && probe.splash === null && splash.hasAttribute('data-theme')) probe.splash = splash.getAttribute('data-theme')
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-theme'] })
  requestAnimationFrame(function first() {
    const html = document.documentElement
    probe.background = getComputedStyle(html).backgroundColor
    probe.dark = html.classList.contains('dark')
    requestAnimationFrame(function frame() {
      if (document.getElementById('lirn-boot-splash')) probe.splashPainted = true
      if (document.readyState === 'complete') probe.done = true
      else requestAnimationFrame(frame)
    })
  })`

const DARK = 'rgb(15, 20, 25)'
const LIGHT = 'rgb(244, 246, 248)'

describe('first paint', () => {
  for (const [stored, system, expected] of [
    ['dark', 'light', DARK],
    ['light', 'dark', LIGHT],
    [null, 'dark', DARK],
    ['purple', 'light', LIGHT],
  ] as const) {
    it(`stored ${stored ?? 'nothing'} with a ${system} system paints ${expected === DARK ? 'dark' : 'light'} at once`, async () => {
      // The page applies the back end's theme once its settings arrive, which on a slow machine
      // can be before the first frame: the back end agrees with the stored choice so that the
      // frame shows what the boot script chose, whenever the settings land.
      await suite.standIn.api.patchState({ settings: { ui_theme: stored === 'dark' || stored === 'light' ? stored : 'system' } })
      const page = await openPage(suite.browser, {
        colorScheme: system,
        storage: stored ? { 'lirn-ui-theme': stored } : {},
      })
      // The pages of a suite share their storage: nothing stored means nothing left by another test.
      if (stored === null) await page.addInitScript({ content: `localStorage.removeItem('lirn-ui-theme')` })
      await page.addInitScript({ content: FIRST_FRAME_PROBE })
      await page.goto(`${suite.site.origin}/login`)
      const frame = await page.waitForFunction(() => (window as unknown as { __firstFrame?: { done?: boolean } }).__firstFrame?.done && (window as unknown as { __firstFrame: unknown }).__firstFrame)
      const first = (await frame.jsonValue()) as { background: string; dark: boolean; splash: string | null }
      assert.equal(first.background, expected)
      assert.equal(first.dark, expected === DARK)
      assert.equal(first.splash, expected === DARK ? 'dark' : 'light')
      await waitForSplashGone(page) // the sign-in view dismisses it: no session to restore
      await page.close()
    })
  }

  it('a window opened on a route of its own never shows the splash', async () => {
    const page = await openPage(suite.browser, { bridge: { label: 'doc-center' } })
    await page.addInitScript({ content: FIRST_FRAME_PROBE })
    await page.goto(`${suite.site.origin}/doc-center`)
    const frame = await page.waitForFunction(() => (window as unknown as { __firstFrame?: { done?: boolean } }).__firstFrame?.done && (window as unknown as { __firstFrame: unknown }).__firstFrame)
    const seen = (await frame.jsonValue()) as { splash: string | null; splashPainted: boolean }
    assert.equal(seen.splashPainted, false, 'no frame showed the splash')
    assert.equal(seen.splash, null, 'the splash was never themed for showing')
    await page.locator('text=文档中心').first().waitFor()
    await page.close()
  })

  it('the main view dismisses the splash when its start is done, in the stored theme', async () => {
    for (const theme of ['light', 'dark'] as const) {
      const session = await issuedSession(suite.standIn)
      await suite.standIn.api.patchState({ settings: { ui_theme: theme, user_identity: 'student' } })
      const page = await openPage(suite.browser, {
        storage: { 'lirn-ui-theme': theme, [SESSION_KEY]: JSON.stringify(session) },
      })
      await page.goto(`${suite.site.origin}/`)
      await waitForStatus(page, '就绪 · 共 0 个项目')
      await waitForSplashGone(page)
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), theme === 'dark')
      await screenshot(page, `main-window-browser-${theme}`)
      await page.close()
    }
  })
})
