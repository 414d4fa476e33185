/**
 * The assistant's sidebar in the main window against the stand-in: a typed weekly-index command
 * goes to its own library endpoint (no chat stream, no AI settings needed), and the sidebar's
 * width and fold are stored and come back after a reload.
 */
import assert from 'node:assert/strict'
import { afterEach, describe, it } from 'node:test'
import type { Page } from 'playwright-core'
import { openPage, screenshot } from './support/browser'
import { issuedSession, SESSION_KEY, statusLine, useSuite } from './support/session'
import { waitFor } from './support/wait'

const suite = useSuite('assistant-sidebar')
let page: Page | undefined

const ready = (p: Page) => waitFor('the main view to be ready', async () => (await statusLine(p)).startsWith('就绪'))

async function mainWindow(): Promise<Page> {
  const session = await issuedSession(suite.standIn)
  await suite.standIn.api.patchState({ settings: { user_identity: 'student' } })
  page = await openPage(suite.browser, { storage: { [SESSION_KEY]: JSON.stringify(session) } })
  await page.goto(`${suite.site.origin}/`)
  await ready(page)
  return page
}

const sidebarWidth = (p: Page) => p.locator('[data-test="ai-sidebar"]').evaluate((el) => el.getBoundingClientRect().width)

afterEach(async (t) => {
  if (page) await screenshot(page, t.name).catch(() => undefined)
  await page?.close()
  page = undefined
  await suite.standIn.api.reset()
})

describe('assistant sidebar', () => {
  it('sends a weekly-index command to its endpoint and shows the reply', async () => {
    const p = await mainWindow()
    await suite.standIn.api.clearCalls()
    const input = p.locator('[data-test="chat-input"]')
    await input.fill('同步一下周报索引')
    await p.locator('[data-test="chat-send"]').click()
    await waitFor('the reply under the command', async () =>
      (await p.locator('[data-test="chat-row"]').allInnerTexts()).some((t) => t.includes('已更新周报索引')),
    )
    const calls = await suite.standIn.api.calls('/api/library/weekly-index-chat', 'POST')
    assert.equal(calls.length, 1)
    assert.deepEqual(calls[0]!.body, { message: '同步一下周报索引' })
    assert.equal((await suite.standIn.api.calls('/api/ai/chat/stream')).length, 0, 'a command never reaches the chat')
    assert.equal(await input.inputValue(), '')
    const rows = await p.locator('[data-test="chat-row"]').allInnerTexts()
    assert.ok(rows.some((t) => t.includes('同步一下周报索引')), 'the command is shown as the user message')
  })

  it('keeps the width and the fold across a reload', async () => {
    const p = await mainWindow()
    await p.locator('[data-test="ai-panel"]').waitFor()
    const handle = p.locator('[data-test="ai-sidebar-resize"]')
    const box = (await handle.boundingBox())!
    const startWidth = await sidebarWidth(p)
    await p.mouse.move(box.x + box.width / 2, box.y + 100)
    await p.mouse.down()
    await p.mouse.move(box.x + box.width / 2 + 60, box.y + 100, { steps: 4 })
    await p.mouse.move(box.x + box.width / 2 + 1000, box.y + 100, { steps: 4 })
    await p.mouse.up()
    assert.equal(await sidebarWidth(p), 720, 'dragging far to the right stops at 720')
    await p.mouse.move(box.x + 720 - startWidth + box.width / 2, box.y + 100)
    await p.mouse.down()
    await p.mouse.move(box.x + 720 - startWidth + box.width / 2 - 220, box.y + 100, { steps: 4 })
    await p.mouse.up()
    assert.equal(await sidebarWidth(p), 500)
    await waitFor('the width to be stored', async () => {
      const puts = await suite.standIn.api.calls('/api/ai/settings', 'PUT')
      return puts.some((c) => (c.body as { sidebar_width?: number })?.sidebar_width === 500)
    })

    await p.reload()
    await ready(p)
    await waitFor('the stored width', async () => (await sidebarWidth(p)) === 500)

    await p.locator('[data-test="ai-sidebar-fold"]').click()
    assert.equal(await sidebarWidth(p), 44)
    assert.equal(await p.locator('[data-test="ai-panel"]').count(), 0, 'a folded sidebar holds no panel')
    await waitFor('the fold to be stored', async () => {
      const puts = await suite.standIn.api.calls('/api/ai/settings', 'PUT')
      return puts.some((c) => (c.body as { sidebar_collapsed?: boolean })?.sidebar_collapsed === true)
    })

    await p.reload()
    await ready(p)
    await waitFor('the stored fold', async () => (await sidebarWidth(p)) === 44)
    assert.equal(await p.locator('[data-test="ai-sidebar-fold"]').getAttribute('title'), '展开侧栏')

    await p.locator('[data-test="ai-sidebar-fold"]').click()
    await p.locator('[data-test="ai-panel"]').waitFor()
    assert.equal(await sidebarWidth(p), 500, 'expanding brings the stored width back')
  })
})
