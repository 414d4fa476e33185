/**
 * The main view's start: it waits while the host reports the back end starting (or the health
 * probe fails), shows a start error and a broken configuration, and is ready once the back end is.
 */
import assert from 'node:assert/strict'
import { afterEach, describe, it } from 'node:test'
import type { Page } from 'playwright-core'
import { openPage } from './support/browser'
import { issuedSession, SESSION_KEY, useSuite, waitForStatus } from './support/session'

const suite = useSuite('startup')
let page: Page | undefined

async function mainWindow(startupStatus: unknown): Promise<Page> {
  const session = await issuedSession(suite.standIn)
  await suite.standIn.api.patchState({ settings: { user_identity: 'student' } })
  page = await openPage(suite.browser, {
    bridge: { label: 'main', answers: { api_startup_status: { value: startupStatus } } },
    storage: { [SESSION_KEY]: JSON.stringify(session) },
  })
  await page.goto(`${suite.site.origin}/`)
  return page
}

function setStartupStatus(p: Page, status: unknown): Promise<void> {
  return p.evaluate((value) => {
    ;(window as unknown as { __lirnFake: { answer(cmd: string, a: unknown): void } }).__lirnFake.answer(
      'api_startup_status',
      { value },
    )
  }, status)
}

describe('waiting for the back end', () => {
  afterEach(async () => {
    await page?.close()
    page = undefined
    await suite.standIn.api.reset()
  })

  it('waits while the back end starts, then goes on once it answers', async () => {
    await suite.standIn.api.post('/__stub/switches', { health: 503 })
    const p = await mainWindow({ phase: 'starting', error: null })
    await waitForStatus(p, '正在启动后台服务…')
    await p.locator('[data-test="main-empty"]', { hasText: '正在启动后台服务…' }).waitFor()
    assert.equal(await p.locator('#lirn-boot-splash').count(), 1, 'the splash covers the wait')
    // Health answering is enough, whatever the host still says.
    await suite.standIn.api.post('/__stub/switches', { health: 'ok' })
    await waitForStatus(p, '就绪 · 共 0 个项目')
  })

  it('shows a start error of the host and starts again from "重试连接"', async () => {
    await suite.standIn.api.post('/__stub/switches', { health: 503 })
    const p = await mainWindow({ phase: 'error', error: '  ' })
    await p.locator('[data-test="load-error"]', { hasText: '后台服务未就绪：后台服务启动失败' }).waitFor()
    assert.equal(await p.locator('[data-test="status-line"]').innerText(), 'API 启动失败')
    await setStartupStatus(p, { phase: 'ready', error: null })
    await p.locator('[data-test="retry"]').click()
    await waitForStatus(p, '就绪 · 共 0 个项目')
  })

  it('shows the message and the file of a broken configuration', async () => {
    await suite.standIn.api.post('/__stub/switches', { configBroken: true })
    const p = await mainWindow({ phase: 'ready', error: null })
    await waitForStatus(p, '配置文件异常')
    const error = await p.locator('[data-test="main-empty"]').innerText()
    assert.match(error, /配置文件无法读取：.*settings\.json/)
    assert.match(error, /配置文件：.*settings\.json/)
  })
})
