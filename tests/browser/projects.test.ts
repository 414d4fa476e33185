/**
 * The project launcher of the main window against the stand-in: start-up with the list, creating,
 * editing (a root change previewed and confirmed), pinning, deleting, a launch with a scope, and a
 * recommendation that boosts a card.
 */
import assert from 'node:assert/strict'
import { afterEach, describe, it } from 'node:test'
import type { Page } from 'playwright-core'
import { openPage, screenshot } from './support/browser'
import { issuedSession, SESSION_KEY, useSuite, waitForStatus } from './support/session'
import { waitFor } from './support/wait'
import { launchItem, projectRecord } from '../projectRecords.ts'

const suite = useSuite('projects')
let page: Page | undefined


const SEED = [
  projectRecord('alpha', 'Alpha 工具', {
    sort_order: 0,
    root_path: '/work/alpha',
    folders: [launchItem('源码', '/work/alpha/src')],
    websites: [launchItem('文档', 'https://docs.example.com', false)],
  }),
  projectRecord('beta', 'Beta 笔记', { sort_order: 1, tags: ['learning'] }),
]

/**
 * Page script that records each response body the page has read, once everything the reading
 * code does with it in the same turn (its awaits, the re-render) has run.
 */
const RECORD_BODIES_READ = `(() => {
  const read = (window.__lirnBodiesRead = [])
  const json = Response.prototype.json
  Response.prototype.json = function () {
    const url = this.url
    const body = json.call(this)
    body.then(() => setTimeout(() => read.push(url), 0), () => undefined)
    return body
  }
})()`

const bodiesRead = (p: Page) => p.evaluate(() => (window as unknown as { __lirnBodiesRead: string[] }).__lirnBodiesRead)

async function mainWindow(projects: unknown[] = SEED, extra: Record<string, unknown> = {}): Promise<Page> {
  const session = await issuedSession(suite.standIn)
  await suite.standIn.api.patchState({ settings: { user_identity: 'office' }, projectStore: { projects, ...extra } })
  page = await openPage(suite.browser, {
    bridge: { label: 'main', answers: { api_startup_status: { value: { phase: 'ready', error: null } } } },
    storage: { [SESSION_KEY]: JSON.stringify(session) },
  })
  await page.addInitScript({ content: RECORD_BODIES_READ })
  await page.goto(`${suite.site.origin}/`)
  await waitForStatus(page, `就绪 · 共 ${projects.length} 个项目`)
  return page
}

/** Waits until every finite animation and transition of the page has ended (screenshots). */
function settled(p: Page): Promise<unknown> {
  return p.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity)
        .map((a) => a.finished.catch(() => undefined)),
    ),
  )
}

function cardNames(p: Page): Promise<string[]> {
  return p.locator('[data-test="card-name"]').allInnerTexts()
}

function card(p: Page, name: string) {
  return p.locator('[data-test="project-card"]', { has: p.locator('[data-test="card-name"]', { hasText: name }) })
}

/** Opens the detail dialog of a card through its "⋯" menu. */
async function openDetail(p: Page, name: string) {
  await card(p, name).locator('[data-test="card-more"]').click()
  await p.locator('[data-test="card-context-menu"] [data-test="card-detail"]').click()
  const dialog = p.locator('.project-detail')
  await dialog.locator('input[data-test="detail-name"]').waitFor()
  return dialog
}

async function storedProjects(): Promise<Array<Record<string, unknown>>> {
  const state = await suite.standIn.api.state<{ projectStore: { projects: Array<Record<string, unknown>> } }>()
  return state.projectStore.projects
}

describe('the project launcher', () => {
  afterEach(async () => {
    await page?.close()
    page = undefined
    await suite.standIn.api.reset()
  })

  it('starts with the sorted list, its summaries and tags', async () => {
    const p = await mainWindow()
    assert.deepEqual(await cardNames(p), ['Alpha 工具', 'Beta 笔记'])
    assert.equal(await card(p, 'Alpha').locator('[data-test="card-summary"]').innerText(), '1 个文件夹 · 1 个网站')
    assert.equal(await card(p, 'Beta').locator('[data-test="card-summary"]').innerText(), '学习')
    await p.locator('input[data-test="project-search"]').fill('beta')
    assert.deepEqual(await cardNames(p), ['Beta 笔记'])
    await p.locator('input[data-test="project-search"]').fill('zzz')
    await p.locator('[data-test="main-empty"]', { hasText: '无匹配项目' }).waitFor()
  })

  it('hands the session over once more when the back end asks for it, and says so when it asks again', async () => {
    // The settings and the projects are read together: both are refused once.
    await suite.standIn.api.post('/__stub/switches', { sessionRequired: 2 })
    const p = await mainWindow()
    assert.deepEqual(await cardNames(p), ['Alpha 工具', 'Beta 笔记'])
    await p.close()

    await suite.standIn.api.post('/__stub/switches', { sessionRequired: 'always' })
    const session = await issuedSession(suite.standIn)
    page = await openPage(suite.browser, {
      bridge: { label: 'main', answers: { api_startup_status: { value: { phase: 'ready', error: null } } } },
      storage: { [SESSION_KEY]: JSON.stringify(session) },
    })
    await page.goto(`${suite.site.origin}/`)
    await waitForStatus(page, '加载失败')
    assert.equal(await page.locator('[data-test="load-error"]').innerText(), '请先登录后再使用')
    assert.ok((await suite.standIn.api.calls('/api/cloud/session', 'POST')).length >= 2, 'handed over again before giving up')
  })

  it('creates a project with a random id, the identity tag and the root', async () => {
    const p = await mainWindow([])
    await p.locator('[data-test="main-empty"]', { hasText: '暂无项目，点击「新建项目」开始配置。' }).waitFor()
    await p.locator('[data-test="new-project"]').click()
    const dialog = p.locator('.project-detail')
    await dialog.waitFor()
    await dialog.locator('[data-test="detail-save"]').click()
    await p.locator('.el-message', { hasText: '请选择项目根目录，或勾选「稍后绑定项目根」。' }).waitFor()
    await dialog.locator('input[data-test="detail-name"]').fill('  研究 项目  ')
    await dialog.locator('input[data-test="detail-root"]').fill('/work/research')
    await dialog.locator('[data-test="detail-save"]').click()
    await waitForStatus(p, '已创建项目: 研究 项目')
    const [stored] = await storedProjects()
    assert.match(String(stored!.id), /^project-[0-9a-f]{8}$/)
    assert.equal(stored!.root_path, '/work/research')
    assert.deepEqual(stored!.tags, ['work'])
    assert.deepEqual(await cardNames(p), ['研究 项目'])
    await dialog.waitFor({ state: 'hidden' })
  })

  it('edits a project: a changed root is previewed, confirmed and applied before the save', async () => {
    const p = await mainWindow(SEED, { rootPreview: { needs_migration: true, conflict_count: 1, conflicts: [{ rel_path: 'a.md' }] } })
    await card(p, 'Alpha').locator('[data-test="card-more"]').click()
    await p.locator('[data-test="card-context-menu"] [data-test="card-detail"]').click()
    const dialog = p.locator('.project-detail')
    await dialog.locator('input[data-test="detail-root"]').fill('/work/alpha-new')
    await dialog.locator('input[data-test="detail-description"]').fill('新的说明')
    await suite.standIn.api.clearCalls()
    await dialog.locator('[data-test="detail-save"]').click()
    const box = p.locator('.el-message-box')
    await box.waitFor()
    const text = await box.innerText()
    assert.match(text, /旧根：\/work\/alpha\n新根：\/work\/alpha-new/)
    assert.match(text, /冲突 1 处（示意）：\n· a\.md/)
    assert.deepEqual(await suite.standIn.api.calls('/api/projects/alpha', 'PUT'), [], 'nothing saved before the confirmation')
    await box.getByRole('button', { name: '确认迁移并保存' }).click()
    await waitForStatus(p, '已保存: Alpha 工具')
    const [apply] = await suite.standIn.api.calls('/api/projects/alpha/root/apply', 'POST')
    assert.deepEqual(apply!.body, { new_root_path: '/work/alpha-new', mode: 'move', on_conflict: 'skip' })
    const saved = (await storedProjects()).find((s) => s.id === 'alpha')!
    assert.equal(saved.root_path, '/work/alpha-new')
    assert.equal(saved.description, '新的说明')
  })

  it('follows a change from a project window in an untouched dialog, and keeps unsaved edits', async () => {
    const p = await mainWindow()
    const changedElsewhere = async (description: string) => {
      const changed = SEED.map((s) => (s.id === 'alpha' ? { ...s, description } : s))
      await suite.standIn.api.patchState({ projectStore: { projects: changed } })
      await p.evaluate(() =>
        (window as unknown as { __lirnFake: { emit(e: string, p: unknown): void } }).__lirnFake.emit('projects-changed', { projectId: 'alpha' }),
      )
    }
    await card(p, 'Alpha').locator('[data-test="card-more"]').click()
    await p.locator('[data-test="card-context-menu"] [data-test="card-detail"]').click()
    const description = p.locator('.project-detail input[data-test="detail-description"]')
    await description.waitFor()
    await changedElsewhere('窗口里改的')
    await waitFor('the dialog to follow', async () => (await description.inputValue()) === '窗口里改的')

    await p.locator('.project-detail input[data-test="detail-name"]').fill('我正在改的名字')
    await changedElsewhere('又改了一次')
    await p.locator('.el-message', { hasText: '已保留你未保存的修改' }).waitFor()
    assert.equal(await p.locator('.project-detail input[data-test="detail-name"]').inputValue(), '我正在改的名字')
    assert.equal(await description.inputValue(), '窗口里改的')
  })

  it('a double click on 保存 creates the project once, and changes a root once', async () => {
    const p = await mainWindow([])
    await p.locator('[data-test="new-project"]').click()
    const dialog = p.locator('.project-detail')
    await dialog.locator('input[data-test="detail-name"]').fill('研究')
    await dialog.locator('input[data-test="detail-root"]').fill('/work/research')
    // The first create answers late, so a second one would go out meanwhile.
    await suite.standIn.api.addFault({ method: 'POST', path: '/api/projects', delayMs: 600, times: 1 })
    await dialog.locator('[data-test="detail-save"]').dblclick()
    await waitForStatus(p, '已创建项目: 研究')
    const creates = await waitFor('the delayed create answered', async () => {
      const calls = (await suite.standIn.api.calls('/api/projects', 'POST')) as Array<{ durationMs: number }>
      return calls.some((c) => c.durationMs >= 600) ? calls : false
    })
    assert.equal(creates.length, 1)
    assert.equal(await p.locator('.el-notification', { hasText: '项目 ID 已存在' }).count(), 0)
    await p.close()

    const q = await mainWindow()
    const edit = await openDetail(q, 'Alpha')
    await edit.locator('input[data-test="detail-root"]').fill('/work/alpha-new')
    await edit.locator('[data-test="detail-save"]').dblclick()
    await q.locator('.el-message-box').getByRole('button', { name: '确认更新项目根' }).click()
    await waitForStatus(q, '已保存: Alpha 工具')
    // A second confirmation would stay open.
    await q.locator('.el-message-box').waitFor({ state: 'detached' })
    assert.equal((await suite.standIn.api.calls('/api/projects/alpha/root/preview', 'POST')).length, 1)
    assert.equal((await suite.standIn.api.calls('/api/projects/alpha/root/apply', 'POST')).length, 1)
  })

  it('a late reload of one project leaves the open dialog of another project and its edits alone', async () => {
    const p = await mainWindow()
    await openDetail(p, 'Alpha')
    await suite.standIn.api.addFault({ method: 'GET', path: '/api/projects/alpha', delayMs: 1000, times: 1 })
    const sent = p.waitForRequest((r) => r.url().endsWith('/api/projects/alpha'))
    await p.evaluate(() =>
      (window as unknown as { __lirnFake: { emit(e: string, p: unknown): void } }).__lirnFake.emit('projects-changed', { projectId: 'alpha' }),
    )
    await sent
    await p.locator('.project-detail').getByRole('button', { name: '取消' }).click()
    await p.locator('.project-detail').waitFor({ state: 'hidden' })
    const dialog = await openDetail(p, 'Beta')
    await dialog.locator('input[data-test="detail-name"]').fill('我正在改的名字')
    await waitFor('the late record of Alpha read by the page', async () => (await bodiesRead(p)).some((u) => u.endsWith('/api/projects/alpha')))
    assert.equal(await dialog.locator('input[data-test="detail-name"]').inputValue(), '我正在改的名字')
    assert.match(await dialog.locator('.el-dialog__title').innerText(), /Beta 笔记|我正在改的名字/)
  })

  it('a pin that fails shows the stored state on the card again', async () => {
    const p = await mainWindow()
    await suite.standIn.api.addFault({ method: 'PATCH', path: '/api/projects/beta/pin', status: 500, body: { detail: '磁盘只读' } })
    const pin = card(p, 'Beta').locator('[data-test="card-pin"]')
    await pin.click()
    await p.locator('.el-notification', { hasText: '磁盘只读' }).waitFor()
    await waitFor('the card unpinned again', async () => (await pin.innerText()).trim() === '📍')
    assert.equal(await pin.getAttribute('aria-label'), '置顶显示')
    assert.equal(await card(p, 'Beta').evaluate((el) => el.classList.contains('project-card--pinned')), false)
  })

  it('the menus of the last card open inside the window, and no tooltip covers them', async () => {
    const many = Array.from({ length: 10 }, (_, i) => projectRecord(`p${i}`, `项目 ${i}`, { sort_order: i }))
    const p = await mainWindow(many)
    const last = card(p, '项目 9')
    // Scrolled to the end of the list: the last card sits at the bottom of the window.
    await last.evaluate((el) => el.scrollIntoView({ block: 'end' }))
    const view = p.viewportSize()!
    const menu = p.locator('[data-test="card-context-menu"]')
    const inside = async () => {
      const box = (await menu.boundingBox())!
      return box.x >= 0 && box.y >= 0 && box.x + box.width <= view.width && box.y + box.height <= view.height
    }
    const more = last.locator('[data-test="card-more"]')
    const button = (await more.boundingBox())!
    // The button's tooltip shows while the pointer rests on it and closes as the menu opens.
    const tip = p.locator('[data-test="lirn-tip"]')
    await more.hover()
    await tip.filter({ hasText: '更多' }).waitFor()
    await more.click()
    await menu.waitFor()
    assert.equal(await tip.count(), 0, 'no tooltip over the open menu')
    const opened = (await menu.boundingBox())!
    assert.ok(button.y + button.height + 4 + opened.height > view.height, 'below the button it would not fit')
    assert.ok(await inside(), 'the "⋯" menu flips above its button')
    assert.ok(opened.y + opened.height <= button.y, 'and leaves the button free')
    await p.keyboard.press('Escape')
    await menu.waitFor({ state: 'detached' })

    const corner = (await last.boundingBox())!
    await p.mouse.click(corner.x + corner.width - 3, view.height - 60, { button: 'right' })
    await menu.waitFor()
    assert.ok(await inside(), 'the context menu at the bottom-right corner stays inside too')
  })

  it('pins a project to the top, then deletes it after the confirmation', async () => {
    const p = await mainWindow()
    await card(p, 'Beta').locator('[data-test="card-pin"]').click()
    await waitForStatus(p, '已置顶: Beta 笔记')
    await waitFor('the pinned card first', async () => (await cardNames(p))[0] === 'Beta 笔记')
    assert.equal((await storedProjects()).find((s) => s.id === 'beta')!.pinned, true)

    await card(p, 'Beta').click({ button: 'right' })
    await p.locator('[data-test="card-context-menu"] [data-test="card-delete"]').click()
    const box = p.locator('.el-message-box')
    assert.match(await box.innerText(), /确定从列表中删除「Beta 笔记」吗？\n\n仅从项目列表移除，不会删除磁盘上的文件夹和程序。/)
    await box.getByRole('button', { name: '删除' }).click()
    await waitForStatus(p, '已删除: Beta 笔记')
    await waitFor('the card to leave', async () => (await cardNames(p)).join() === 'Alpha 工具')
    assert.deepEqual((await storedProjects()).map((s) => s.id), ['alpha'])
  })

  it('puts a card back when its deletion fails', async () => {
    const p = await mainWindow()
    await suite.standIn.api.addFault({ method: 'DELETE', path: '/api/projects/alpha', status: 500, body: { detail: '磁盘只读' } })
    await card(p, 'Alpha').click({ button: 'right' })
    await p.locator('[data-test="card-context-menu"] [data-test="card-delete"]').click()
    await p.locator('.el-message-box').getByRole('button', { name: '删除' }).click()
    await p.locator('.el-notification', { hasText: '磁盘只读' }).waitFor()
    await waitFor('the card back', async () => (await cardNames(p)).join() === 'Alpha 工具,Beta 笔记')
  })

  it('launches the ticked groups of an unfolded scope and sends exactly that', async () => {
    const p = await mainWindow()
    const alpha = card(p, 'Alpha')
    await alpha.locator('[data-test="card-scope-toggle"]').click()
    await alpha.locator('[data-test="launch-scope"]').waitFor()
    await alpha.locator('[data-test="card-launch"]').click()
    await waitForStatus(p, '已启动: Alpha 工具（1 项）')
    const state = await suite.standIn.api.state<{ projectStore: { launches: Array<{ id: string; body: unknown }> } }>()
    assert.deepEqual(state.projectStore.launches, [
      { id: 'alpha', body: { include: ['folders'], delay_ms: null, session_enable: null } },
    ])
    await settled(p)
    await screenshot(p, 'projects-launch-scope')
  })

  it('shows a partly failed launch with at most eight lines', async () => {
    const failed = Array.from({ length: 10 }, (_, i) => `无法打开 ${i + 1}`)
    const p = await mainWindow(SEED, { launchResult: { ok: false, success: ['a'], failed } })
    const alpha = card(p, 'Alpha')
    await alpha.locator('[data-test="card-scope-toggle"]').click()
    await alpha.locator('[data-test="card-launch"]').click()
    const box = p.locator('.el-message-box', { hasText: '启动: Alpha 工具（部分失败）' })
    await box.waitFor()
    assert.match(await box.innerText(), /无法打开 8\n… 另有 2 项失败/)
    assert.equal(await p.locator('[data-test="status-line"]').innerText(), '启动完成: Alpha 工具（成功 1，失败 10）')
  })

  it('boosts a recommended project to the top with its badge and reason', async () => {
    const p = await mainWindow(SEED, {
      pending: { signal: { id: 's1', scene_key: 'k', reason_label: '最近常用', project_ids: ['beta'], actions: [] }, boost_project_ids: [' ', 'beta'] },
    })
    await waitFor('the boosted card first', async () => (await cardNames(p))[0] === 'Beta 笔记')
    const badge = card(p, 'Beta').locator('[data-test="card-boost"]')
    assert.equal(await badge.innerText(), 'Lirn推荐')
    assert.equal(await badge.getAttribute('aria-description'), '最近常用')
    assert.equal(await card(p, 'Alpha').locator('[data-test="card-boost"]').count(), 0)
    await settled(p)
    await screenshot(p, 'projects-boosted')
  })
})

describe('the main view header', () => {
  afterEach(async () => {
    await page?.close()
    page = undefined
    await suite.standIn.api.reset()
  })

  const placeholder = (p: Page) => p.locator('input[data-test="project-search"]').getAttribute('placeholder')

  it('the search placeholder follows the region the pointer rests on', async () => {
    const p = await mainWindow()
    const zones: Array<[string, ReturnType<Page['locator']>, string]> = [
      ['the + button', p.locator('[data-test="new-project"]'), '点「+」新建项目，绑定根目录，并勾选要启动的程序'],
      ['the sidebar', p.locator('[data-test="ai-sidebar"]'), '左侧助手可查本地资料库，也能整理文件夹进项目'],
      ['学习目标', p.locator('[data-test="open-learning"]'), '先定「学习目标」，再生成带清单的学习项目'],
      ['the list', card(p, 'Beta').locator('[data-test="card-summary"]'), '拖住项目标题，放到「文档中心」可快速打开'],
    ]
    for (const [name, zone, tip] of zones) {
      await zone.hover()
      await waitFor(`the tip of ${name}`, async () => (await placeholder(p)) === tip, 3_000)
      assert.equal(await p.locator('input[data-test="project-search"]').getAttribute('title'), tip)
    }
  })

  it('with the custom title bar: 文档中心, 学习目标 and +; 学习目标 names its path and says what it opens', async () => {
    const p = await mainWindow()
    await p.locator('.main-window-title-bar').waitFor()
    const actions = p.locator('.main-layout__actions button')
    assert.deepEqual((await actions.allInnerTexts()).map((t) => t.trim()), ['文档中心', '学习目标', '+'])
    const learning = p.locator('[data-test="open-learning"]')
    assert.equal(await learning.getAttribute('title'), '完整学习主路径：目标 → 计划清单 → 学习项目')
    assert.ok(await learning.evaluate((el) => el.classList.contains('el-button--primary')))
    await learning.click()
    await waitForStatus(p, '打开学习目标…')
  })

  it('without it the header holds 工具箱 and 设置 too, and every button waits for the start', async () => {
    const session = await issuedSession(suite.standIn)
    await suite.standIn.api.patchState({ settings: { user_identity: 'office' }, projectStore: { projects: SEED } })
    await suite.standIn.api.addFault({ method: 'GET', path: '/api/projects', delayMs: 1500, times: 1 })
    page = await openPage(suite.browser, { storage: { [SESSION_KEY]: JSON.stringify(session) } })
    await page.goto(`${suite.site.origin}/`)
    const actions = page.locator('.main-layout__actions button')
    await waitFor('the header while loading', async () => (await actions.count()) === 5)
    assert.deepEqual((await actions.allInnerTexts()).map((t) => t.trim()), ['文档中心', '学习目标', '工具箱', '设置', '+'])
    assert.deepEqual(await actions.evaluateAll((list) => list.map((b) => (b as HTMLButtonElement).disabled)), [true, true, true, true, true])
    await waitForStatus(page, '就绪 · 共 2 个项目')
    assert.deepEqual(await actions.evaluateAll((list) => list.map((b) => (b as HTMLButtonElement).disabled)), [false, false, false, false, false])
  })
})
