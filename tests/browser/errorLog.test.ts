/**
 * The client error log: uncaught errors and rejections reach /api/client-log, at most five a
 * minute per window, with secrets masked and the back end's version in front.
 */
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import type { Request } from 'playwright-core'
import { openPage } from './support/browser'
import { useSuite, waitForSplashGone } from './support/session'
import { waitFor } from './support/wait'

const suite = useSuite('error-log')

describe('client error log', () => {
  it('sends five reports a minute at most, with secrets masked', async () => {
    const page = await openPage(suite.browser)
    const reports: Request[] = []
    page.on('request', (request) => {
      if (request.url().endsWith('/api/client-log')) reports.push(request)
    })
    await page.goto(`${suite.site.origin}/login`)
    await waitForSplashGone(page)
    // The version arrives in the background at start; reports carry it once it is known.
    await waitFor('the version request', async () => (await suite.standIn.api.calls('/api/version')).length > 0)
    await page.waitForLoadState('networkidle')

    // A rejection with a plain object first, then five thrown errors: the sixth report is dropped.
    await page.evaluate(() => void Promise.reject({ refresh_token: 'rt-secret', note: 'plain object' }))
    await waitFor('the first report', () => reports.length === 1)
    await page.evaluate(async () => {
      for (let i = 0; i < 5; i++) {
        setTimeout(() => {
          throw new Error(`boom ${i} password=hunter2&next=1 Authorization: Bearer abc.def-ghi`)
        })
      }
      await new Promise((resolve) => setTimeout(resolve, 0))
      // Issued after every handler ran; requests are reported to the test in the order they leave.
      await fetch('/barrier')
    })
    assert.equal(reports.length, 5)

    const received = await waitFor('five reports at the back end', async () => {
      const { clientLogs } = await suite.standIn.api.state<{ clientLogs: Array<Record<string, string>> }>()
      return clientLogs.length === 5 ? clientLogs : undefined
    })
    const text = JSON.stringify(received)
    for (const secret of ['hunter2', 'abc.def-ghi', 'rt-secret']) assert.ok(!text.includes(secret), `${secret} is masked`)
    for (const report of received) {
      assert.equal(report.level, 'error')
      assert.match(report.message, /^\[V0\.1\.1\.350 channel=beta\] /)
      assert.ok(report.url.startsWith(suite.site.origin))
      assert.ok(report.user_agent.length > 0 && report.user_agent.length <= 300)
    }
    assert.equal(received[0]!.source, 'unhandled-rejection')
    assert.match(received[0]!.message, /\{"refresh_token":"\[redacted\]","note":"plain object"\}$/)
    assert.deepEqual(
      received.slice(1).map((r) => r.source),
      ['window-error', 'window-error', 'window-error', 'window-error'],
    )
    assert.ok(received[1]!.message.includes('password=[redacted]&next=1 Authorization: [redacted] [redacted]'))
    await page.close()
  })
})
