/** Test fixtures around the cloud session and the shared start of every test file. */
import { after, before } from 'node:test'
import type { Page } from 'playwright-core'
import { launchBrowser, type Browser } from './browser'
import { webDist } from './env'
import { StandIn } from './standIn'
import { serveStatic, type StaticSite } from './staticServer'
import { waitFor } from './wait'

export const SESSION_KEY = 'lirn.cloud.auth.v1'
export const TEST_USER = { email: 'tester@example.com', password: 'password123' }

export interface Suite {
  standIn: StandIn
  site: StaticSite
  browser: Browser
}

/** Starts the stand-in, the static site and Chromium for one test file, and stops them after it. */
export function useSuite(name: string, env: Record<string, string> = {}): Suite {
  const suite = {} as Suite
  before(async () => {
    suite.standIn = await StandIn.start(env, name)
    suite.site = await serveStatic(webDist)
    suite.browser = await launchBrowser()
  })
  after(async () => {
    await suite.browser?.close()
    await suite.site?.close()
    await suite.standIn?.stop()
  })
  return suite
}

/** A valid session of the seeded user, issued by the account stand-in. */
export async function issuedSession(standIn: StandIn): Promise<Record<string, string>> {
  return standIn.account.post<Record<string, string>>('/__stub/account/session', { email: TEST_USER.email })
}

export function statusLine(page: Page): Promise<string> {
  return page.locator('[data-test="status-line"]').innerText()
}

export async function waitForStatus(page: Page, expected: string, timeoutMs = 15_000): Promise<void> {
  await waitFor(`the status line "${expected}"`, async () => (await statusLine(page)) === expected, timeoutMs)
}

/** Waits until the boot splash is gone from the page. */
export async function waitForSplashGone(page: Page): Promise<void> {
  await waitFor('the boot splash to be dismissed', async () => (await page.locator('#lirn-boot-splash').count()) === 0)
}
