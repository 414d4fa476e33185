/**
 * The main window's title bar moves the window: by the host's custom drag once the host has
 * accepted it, otherwise by the system drag, and never by both, also while the settings cannot
 * be read (the setting's default, on, holds then); its 设置 and 工具箱 exist only on the main view, and
 * its tooltips close when their buttons move.
 */
import assert from 'node:assert/strict'
import { afterEach, describe, it } from 'node:test'
import type { Page } from 'playwright-core'
import { bridgeCalls, openPage } from './support/browser'
import { type CannedAnswer } from './support/fakeBridge'
import { issuedSession, SESSION_KEY, useSuite } from './support/session'
import { waitFor } from './support/wait'

const suite = useSuite('title-bar')
let page: Page | undefined

async function pressTitleBar(p: Page): Promise<void> {
  const title = p.locator('.main-window-title-bar__title')
  const box = await title.boundingBox()
  assert.ok(box, 'the title is laid out')
  await p.mouse.move(box.x + box.width + 40, box.y + box.height / 2)
  await p.mouse.down()
  await p.mouse.up()
}

describe('the main window title bar', () => {
  afterEach(async () => {
    await page?.close()
    page = undefined
    await suite.standIn.api.reset()
  })

  const cases: Array<[string, CannedAnswer | undefined, number]> = [
    ['a host without the custom drag leaves it to the system drag', { error: 'Command main_window_set_custom_drag not found' }, 1],
    ['a host that accepted the custom drag gets no system drag besides', undefined, 0],
  ]
  for (const [name, answer, systemDrags] of cases) {
    it(`${name}, with the settings reads failing`, async () => {
      const session = await issuedSession(suite.standIn)
      await suite.standIn.api.addFault({ method: 'GET', path: '/api/settings', status: 500, body: { detail: 'down' } })
      page = await openPage(suite.browser, {
        bridge: { label: 'main', answers: answer ? { main_window_set_custom_drag: answer } : {} },
        storage: { [SESSION_KEY]: JSON.stringify(session) },
      })
      await page.goto(`${suite.site.origin}/`)
      await page.locator('.main-window-title-bar').waitFor()
      // The setting's default (on) went to the host; its answer has settled once the page has
      // answered one more evaluation after the call.
      const told = await waitFor('the host told of the custom drag', async () => {
        const calls = await bridgeCalls(page!, 'main_window_set_custom_drag')
        return calls.length > 0 ? calls : null
      })
      assert.deepEqual(told.at(-1)?.args, { enabled: true })
      await page.evaluate(() => undefined)

      await pressTitleBar(page)
      // The press's bridge calls are made within the task after it (the fake bridge answers at once).
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)))
      assert.equal((await bridgeCalls(page, 'window:start_dragging')).length, systemDrags)
    })
  }

  it('offers 设置 and 工具箱 only on the main view, where someone listens to them', async () => {
    const buttons = (p: Page) =>
      p.locator('.main-window-title-bar__button').evaluateAll((list) => list.map((b) => b.getAttribute('aria-label')))
    // Signed out: the session of an earlier test is not kept.
    page = await openPage(suite.browser, { bridge: { label: 'main' }, storage: { [SESSION_KEY]: '' } })
    await page.goto(`${suite.site.origin}/`)
    await waitFor('the sign-in view', () => new URL(page!.url()).pathname === '/login')
    await page.locator('.main-window-title-bar').waitFor()
    assert.deepEqual(await buttons(page), ['最小化', '最大化', '关闭'])
    await page.close()

    const session = await issuedSession(suite.standIn)
    page = await openPage(suite.browser, { bridge: { label: 'main' }, storage: { [SESSION_KEY]: JSON.stringify(session) } })
    await page.goto(`${suite.site.origin}/`)
    await page.locator('[data-test="status-line"]', { hasText: '就绪' }).waitFor()
    assert.deepEqual(await buttons(page), ['设置', '工具箱', '最小化', '最大化', '关闭'])
  })

  it('a tooltip of the title bar closes when its button moves', async () => {
    const session = await issuedSession(suite.standIn)
    await suite.standIn.api.patchState({ settings: { user_identity: 'office' } })
    page = await openPage(suite.browser, { bridge: { label: 'main' }, storage: { [SESSION_KEY]: JSON.stringify(session) } })
    await page.goto(`${suite.site.origin}/`)
    const maximise = page.locator('.main-window-title-bar__button[aria-label="最大化"]')
    await maximise.hover()
    const tip = page.locator('[data-test="lirn-tip"]')
    await tip.filter({ hasText: '最大化' }).waitFor()
    // The window grows (as when maximised) under the resting pointer: the button goes right.
    const size = page.viewportSize()!
    await page.setViewportSize({ width: size.width + 300, height: size.height })
    await tip.waitFor({ state: 'detached' })
  })
})
