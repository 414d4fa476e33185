/**
 * The work-record and learning-goal dialogs of the main window against the stand-in: a record is
 * written, finished and named; a learning goal gets a plan, a time slot, a checklist tick and a
 * learning project.
 */
import assert from 'node:assert/strict'
import { afterEach, describe, it } from 'node:test'
import type { Page } from 'playwright-core'
import { openPage, screenshot } from './support/browser'
import { issuedSession, SESSION_KEY, useSuite, waitForStatus } from './support/session'
import { waitFor } from './support/wait'
import { projectRecord } from '../projectRecords.ts'

const suite = useSuite('work-records')
let page: Page | undefined

async function mainWindow(): Promise<Page> {
  const session = await issuedSession(suite.standIn)
  await suite.standIn.api.patchState({
    settings: { user_identity: 'office' },
    projectStore: { projects: [projectRecord('alpha', 'Alpha 工具', { root_path: '/work/alpha' })] },
  })
  page = await openPage(suite.browser, {
    bridge: { label: 'main', answers: { api_startup_status: { value: { phase: 'ready', error: null } } } },
    storage: { [SESSION_KEY]: JSON.stringify(session) },
  })
  await page.goto(`${suite.site.origin}/`)
  await waitForStatus(page, '就绪 · 共 1 个项目')
  return page
}

const modeState = () =>
  suite.standIn.api.get<{ plans: Record<string, { schedule: unknown; items: Array<{ status: string }> }>; notes: Record<string, Array<{ meta: { status: string; title: string } }>> }>(
    '/__stub/project-mode',
  )

describe('work records and learning goals', () => {
  afterEach(async () => {
    await page?.close()
    page = undefined
    await suite.standIn.api.reset()
  })

  it('opens a new draft, adds a line and finishes the record under a name', async () => {
    const p = await mainWindow()
    await p.locator('[data-test="project-card"]').click({ button: 'right' })
    await p.locator('[data-test="card-context-menu"] [role="menuitem"]', { hasText: '启动记录' }).click()
    const dialog = p.locator('.el-dialog', { hasText: '工作记录 · Alpha 工具' })
    await dialog.locator('text=启动项目或在下方写一句备忘，会显示在这里。可直接粘贴图片。').waitFor()
    await dialog.locator('[data-test="composer"]').fill('整理接口文档')
    await dialog.locator('[data-test="composer"]').press('Control+Enter')
    await dialog.locator('[data-test="entry"]', { hasText: '整理接口文档' }).waitFor()
    assert.match(await dialog.locator('[data-test="entry"]').first().innerText(), /备忘/)

    await dialog.locator('[data-test="finish"]').click()
    const prompt = p.locator('.el-message-box', { hasText: '为本次工作记录命名' })
    assert.equal(await prompt.locator('input').inputValue(), 'Alpha 工具 工作记录')
    await prompt.locator('input').fill('接口整理')
    await prompt.getByRole('button', { name: '保存' }).click()
    await p.locator('.el-message', { hasText: '已保存，并写入「笔记本」' }).waitFor()
    await dialog.locator('[data-test="summary"]', { hasText: '接口整理' }).waitFor()
    assert.equal(await dialog.locator('[data-test="record-state"]').innerText(), '已保存')
    assert.equal(await dialog.locator('[data-test="composer"]').count(), 0)
    const note = (await modeState()).notes.alpha![0]!
    assert.deepEqual([note.meta.status, note.meta.title], ['final', '接口整理'])
    await screenshot(p, 'work-notes-dialog')
  })

  it('gives a learning goal a plan, a time slot, a ticked item and a learning project', async () => {
    const p = await mainWindow()
    await p.locator('[data-test="open-learning"]').click()
    await waitForStatus(p, '打开学习目标…')
    const dialog = p.locator('.el-dialog', { hasText: '学习目标' })
    await dialog.locator('[data-test="goal-title"]').fill('学会 Rust')
    await dialog.locator('[data-test="create-goal"]').click()
    await dialog.locator('[data-test="plan-section"]', { hasText: '计划 · 学会 Rust' }).waitFor()
    await dialog.locator('[data-test="generate"]').click()
    await dialog.locator('[data-test="plan-item"]').first().waitFor()

    const save = dialog.locator('[data-test="save-schedule"]')
    assert.equal(await save.isDisabled(), true)
    await dialog.locator('[data-test="day"]', { hasText: '周三' }).click()
    await dialog.locator('[data-test="day"]', { hasText: '周一' }).click()
    assert.equal(await save.isDisabled(), false)
    await save.click()
    await dialog.locator('[data-test="schedule-text"]', { hasText: '当前：周一、周三 19:00–22:00' }).waitFor()
    assert.equal(await save.isDisabled(), true)

    const status = dialog.locator('[data-test="item-status"]').first()
    await status.click()
    await waitFor('进行中', async () => (await status.innerText()).trim() === '进行中')
    await dialog.locator('[data-test="plan-item"] .el-checkbox').nth(1).click()
    await dialog.locator('[data-test="create-project"]').click()
    await dialog.locator('[data-test="plan-project"]').waitFor()
    const plan = Object.values((await modeState()).plans)[0]!
    assert.deepEqual(plan.schedule, { preferred_days: [1, 3], time_window: { start: '19:00', end: '22:00' }, timezone: 'local' })
    assert.deepEqual(plan.items.map((i) => i.status), ['doing', 'done', 'todo'])
    // The new learning project is in the main window's list, and the status says so.
    await waitForStatus(p, '就绪 · 共 2 个项目')
    await screenshot(p, 'learning-goals-dialog')
  })

  it('keeps a checklist item in its field when adding it fails, and clears the field once it is added', async () => {
    const p = await mainWindow()
    await p.locator('[data-test="open-learning"]').click()
    const dialog = p.locator('.el-dialog', { hasText: '学习目标' })
    await dialog.locator('[data-test="goal-title"]').fill('学会 Rust')
    await dialog.locator('[data-test="create-goal"]').click()
    await dialog.locator('[data-test="generate"]').click()
    const items = dialog.locator('[data-test="plan-item"]')
    await items.first().waitFor()
    const before = await items.count()

    await suite.standIn.api.addFault({ method: 'PATCH', path: '^/api/learning/plans/[^/]+/items$', times: 1, status: 500, body: { detail: '磁盘已满' } })
    const field = dialog.getByPlaceholder('新增清单项')
    await field.fill('读完第四章所有权')
    await field.press('Enter')
    await p.locator('.el-message', { hasText: '磁盘已满' }).waitFor()
    assert.equal(await field.inputValue(), '读完第四章所有权')
    assert.equal(await items.count(), before)

    await field.press('Enter')
    await items.filter({ hasText: '读完第四章所有权' }).waitFor()
    assert.equal(await field.inputValue(), '')
    assert.equal(await items.count(), before + 1)
  })
})
