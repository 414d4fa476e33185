/**
 * The silent update check once the main view is ready: a newer release shows the notice, a
 * dismissed version stays dismissed, a newer one is announced again; a window in the background
 * of the desktop shell asks the host for a native notification instead.
 */
import assert from 'node:assert/strict'
import { before, describe, it } from 'node:test'
import type { Page } from 'playwright-core'
import { bridgeCalls, openPage } from './support/browser'
import { issuedSession, SESSION_KEY, useSuite, waitForStatus } from './support/session'
import { waitFor } from './support/wait'

const suite = useSuite('update')
const DISMISSED_KEY = 'lirn_dismissed_update_version'

async function release(version: string, notes = ''): Promise<void> {
  await suite.standIn.account.patchState({ release: { version, notes, download_url: `https://example.com/lirn-${version}.exe` } })
}

/** Waits until the page has asked the release feed `count` times in all. */
async function feedAsked(count: number): Promise<void> {
  await waitFor(`release feed request ${count}`, async () => (await suite.standIn.account.calls('/v1/releases/latest')).length >= count)
}

function notice(page: Page) {
  return page.locator('.lirn-update-notice')
}

describe('update check', () => {
  let storage: Record<string, string>
  before(async () => {
    await suite.standIn.api.patchState({ settings: { user_identity: 'office' } })
    storage = { [SESSION_KEY]: JSON.stringify(await issuedSession(suite.standIn)) }
  })

  it('announces a newer release until the user closes the notice, then stays quiet for that version', async () => {
    await release('V0.1.1.351', '修复登录问题')
    const page = await openPage(suite.browser, { storage })
    await page.goto(`${suite.site.origin}/`)
    await notice(page).filter({ hasText: 'V0.1.1.351：修复登录问题' }).waitFor()
    assert.equal(await notice(page).locator('.el-notification__title').innerText(), '发现新版本')
    await notice(page).locator('.el-notification__closeBtn').click()
    await waitFor('the dismissed version', () => page.evaluate((k) => localStorage.getItem(k), DISMISSED_KEY))
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), DISMISSED_KEY), 'V0.1.1.351')

    const asked = (await suite.standIn.account.calls('/v1/releases/latest')).length
    await page.reload()
    await waitForStatus(page, '就绪 · 共 0 个项目')
    await feedAsked(asked + 1)
    // The answer of the feed has been handled once the version request that pairs with it is done.
    await page.waitForLoadState('networkidle')
    assert.equal(await notice(page).count(), 0)

    await release('v0.1.1.352')
    await page.reload()
    await notice(page).filter({ hasText: '发现新版本 v0.1.1.352，当前 V0.1.1.350' }).waitFor()
    await page.close()
  })

  it('a release that is not newer, or has three numbers, announces nothing', async () => {
    for (const version of ['V0.1.1.350', '0.2.0']) {
      await release(version)
      const asked = (await suite.standIn.account.calls('/v1/releases/latest')).length
      const page = await openPage(suite.browser, { storage })
      await page.goto(`${suite.site.origin}/`)
      await waitForStatus(page, '就绪 · 共 0 个项目')
      await feedAsked(asked + 1)
      await page.waitForLoadState('networkidle')
      assert.equal(await notice(page).count(), 0, version)
      await page.close()
    }
  })

  it('in the background of the desktop shell the host raises the notice', async () => {
    await release('V0.1.1.353', '新功能')
    const page = await openPage(suite.browser, {
      storage,
      bridge: {
        label: 'main',
        capabilities: { nativeNotifications: true },
        answers: { 'window:is_focused': { value: false } },
      },
    })
    await page.goto(`${suite.site.origin}/`)
    const sent = await waitFor('the host notification', async () => (await bridgeCalls(page, 'send_download_watch_notification'))[0])
    assert.deepEqual(sent.args, {
      title: 'Lirn 有新版本',
      body: 'V0.1.1.353：新功能',
      path: '__app_update__|https://example.com/lirn-V0.1.1.353.exe',
    })
    assert.equal(await notice(page).count(), 0)
    await page.close()
  })
})
