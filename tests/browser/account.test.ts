/**
 * Cloud sign-in and the session hand-over: signing in pushes the session to the back end; a stored
 * session survives an account service that cannot be reached and is dropped when it is refused.
 */
import assert from 'node:assert/strict'
import { beforeEach, describe, it } from 'node:test'
import type { Page } from 'playwright-core'
import { openPage, screenshot } from './support/browser'
import { issuedSession, SESSION_KEY, TEST_USER, useSuite, waitForStatus } from './support/session'
import { waitFor } from './support/wait'

const suite = useSuite('account')

function storedSession(page: Page): Promise<Record<string, string> | null> {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? 'null'), SESSION_KEY)
}

async function fillLogin(page: Page, email: string, password: string): Promise<void> {
  await page.getByPlaceholder('name@example.com').fill(email)
  await page.getByPlaceholder('至少 8 位').fill(password)
}

describe('cloud account', () => {
  beforeEach(async () => {
    await suite.standIn.api.reset()
    await suite.standIn.account.reset()
    await suite.standIn.api.patchState({ settings: { user_identity: 'office' } })
  })

  it('sends an unsigned main window to sign-in, then hands the new session to the back end', async () => {
    const page = await openPage(suite.browser)
    await page.goto(`${suite.site.origin}/`)
    await page.waitForURL((url) => url.pathname === '/login' && url.searchParams.get('redirect') === '/')
    await page.getByText('登录后继续使用').waitFor()
    await screenshot(page, 'sign-in-light')
    await fillLogin(page, TEST_USER.email, TEST_USER.password)
    await page.getByRole('button', { name: '登录' }).click()
    await page.waitForURL((url) => url.pathname === '/')
    await waitForStatus(page, '就绪 · 共 0 个项目')

    const stored = await storedSession(page)
    assert.equal(stored?.email, TEST_USER.email)
    for (const field of ['account_id', 'access_token', 'refresh_token', 'access_expires_at', 'refresh_expires_at']) {
      assert.ok(stored?.[field], `stored session has ${field}`)
    }
    const { cloudSession, cloudSessionPushes } = await suite.standIn.api.state<{
      cloudSession: Record<string, string>
      cloudSessionPushes: Array<Record<string, unknown>>
    }>()
    assert.equal(cloudSession.account_id, stored!.account_id)
    assert.equal(cloudSession.access_token, stored!.access_token)
    assert.ok(cloudSessionPushes.every((body) => !('email' in body)), 'the e-mail is never handed over')
    await page.close()
  })

  it('sends an unknown path of the main window to / and then to sign-in', async () => {
    const page = await openPage(suite.browser)
    await page.goto(`${suite.site.origin}/no/such/page`)
    await page.waitForURL((url) => url.pathname === '/login' && url.searchParams.get('redirect') === '/')
    await page.close()
  })

  it('refuses a short registration password before any request, and reports a wrong password', async () => {
    const page = await openPage(suite.browser)
    await page.goto(`${suite.site.origin}/login`)
    await page.getByText('去注册').click()
    await page.getByText('注册内测账号（前 49 个名额可免邀请码）').waitFor()
    await fillLogin(page, 'new@example.com', '1234567')
    await page.getByRole('button', { name: '注册并登录' }).click()
    await page.getByText('密码至少 8 位', { exact: true }).waitFor()
    assert.deepEqual(await suite.standIn.account.calls('/v1/auth/register'), [])

    await page.getByText('去登录').click()
    await fillLogin(page, TEST_USER.email, 'wrong-password')
    await page.getByRole('button', { name: '登录' }).click()
    await page.getByText('邮箱或密码错误').waitFor()
    assert.equal(new URL(page.url()).pathname, '/login')
    await page.close()
  })

  it('keeps the stored session while the account service cannot be reached', async () => {
    const session = await issuedSession(suite.standIn)
    await suite.standIn.account.addFault({ path: '^/v1/', drop: 'close' })
    const page = await openPage(suite.browser, { storage: { [SESSION_KEY]: JSON.stringify(session) } })
    await page.goto(`${suite.site.origin}/`)
    await waitForStatus(page, '就绪 · 共 0 个项目')
    assert.equal(new URL(page.url()).pathname, '/')
    assert.deepEqual(await storedSession(page), session)
    const { cloudSession } = await suite.standIn.api.state<{ cloudSession: Record<string, string> }>()
    assert.equal(cloudSession.access_token, session.access_token)
    await page.close()
  })

  it('ends a hung account service on the main view with a notice, the session kept', async () => {
    const session = await issuedSession(suite.standIn)
    await suite.standIn.account.addFault({ path: '^/v1/', hang: true })
    const page = await openPage(suite.browser, { storage: { [SESSION_KEY]: JSON.stringify(session) } })
    await page.goto(`${suite.site.origin}/`)
    // The build used here gives each account request 3 s: /me, then the refresh.
    await page.getByText('暂时无法连接登录服务，已使用本机保存的登录状态').waitFor({ timeout: 20_000 })
    await waitForStatus(page, '就绪 · 共 0 个项目')
    assert.equal(new URL(page.url()).pathname, '/')
    assert.deepEqual(await storedSession(page), session)
    await page.close()
  })

  it('refreshes an expired access token, and drops the session once the refresh is refused', async () => {
    const session = await issuedSession(suite.standIn)
    await suite.standIn.account.post('/__stub/account/expire-access')
    const page = await openPage(suite.browser, { storage: { [SESSION_KEY]: JSON.stringify(session) } })
    await page.goto(`${suite.site.origin}/`)
    await waitForStatus(page, '就绪 · 共 0 个项目')
    const refreshed = await storedSession(page)
    assert.notEqual(refreshed?.access_token, session.access_token)
    assert.equal(refreshed?.email, TEST_USER.email)

    await suite.standIn.account.post('/__stub/account/expire-access')
    await suite.standIn.account.post('/__stub/account/revoke-refresh')
    await page.reload()
    await page.waitForURL((url) => url.pathname === '/login')
    await page.getByText('登录已失效，请重新登录').waitFor()
    await waitFor('the session to be removed', async () => (await storedSession(page)) === null)
    await page.close()
  })
})
