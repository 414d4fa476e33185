/**
 * Editing journal pages in a browser against the stand-in: a save never overwrites what changed
 * meanwhile (a snip appended is kept, anything else is asked about), keys typed while saving are
 * held, a failed read after a save is told apart from a failed save, a new page is renamed at once,
 * a page the editor cannot hold opens read-only, the window asks before it closes with unsaved
 * edits, and a notebook window opens the page it is told to.
 */
import assert from 'node:assert/strict'
import { after, afterEach, describe, it } from 'node:test'
import type { Page } from 'playwright-core'
import { bridgeCalls, openPage, screenshot } from './support/browser'
import { issuedSession, SESSION_KEY, useSuite } from './support/session'
import { waitFor } from './support/wait'

const suite = useSuite('notebook-editing')
const API = 'http://127.0.0.1:18765'
const PNG_1x1 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='
let storage: Record<string, string> | undefined

async function api<T>(method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(API + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  assert.ok(res.ok, `${method} ${path}: ${res.status}`)
  return (await res.json()) as T
}

const pagePath = (project: string, id: string) => `/api/projects/${project}/notebook/pages/${id}`
const storedBody = async (project: string, id: string) => (await api<{ body_md: string }>('GET', pagePath(project, id))).body_md
const writeBody = (project: string, id: string, body_md: string) => api('PATCH', pagePath(project, id), { body_md })

async function createPage(project: string, title: string, body: string): Promise<string> {
  const reply = await api<{ page: { id: string } }>('POST', `/api/projects/${project}/notebook/pages`, { type: 'markdown', title, body_md: body })
  return reply.page.id
}

/** What the snip action does with "追加": the image stored with the page, a line appended to it. */
async function appendSnip(project: string, id: string): Promise<string> {
  const { md_rel } = await api<{ md_rel: string }>('POST', `${pagePath(project, id)}/attachments`, {
    content_base64: PNG_1x1,
    filename: `snip-${Date.now()}.png`,
    mime: 'image/png',
  })
  const line = `![截图](${md_rel})`
  await writeBody(project, id, `${(await storedBody(project, id)).trimEnd()}\n\n${line}\n`)
  return line
}

async function signedIn(): Promise<Record<string, string>> {
  storage ??= { [SESSION_KEY]: JSON.stringify(await issuedSession(suite.standIn)), 'lirn-ui-theme': 'light' }
  return storage
}

const labelOf = (project: string) => `notebook-${Buffer.from(project).toString('hex')}`

/** A notebook window of `project`: a plain browser page, or the desktop shell's with `bridge`. */
async function openNotebook(project: string, options: { bridge?: boolean; pageId?: string } = {}): Promise<Page> {
  const page = await openPage(suite.browser, {
    storage: await signedIn(),
    bridge: options.bridge ? { label: labelOf(project) } : undefined,
  })
  const query = new URLSearchParams({ name: '示例项目' })
  if (options.pageId) query.set('page', options.pageId)
  await page.goto(`${suite.site.origin}/notebook/${project}?${query}`)
  await page.locator('.notebook-panel__toolbar').waitFor()
  return page
}

const toast = (page: Page, text: string) => page.locator('.el-message', { hasText: text }).first().waitFor()
const surface = (page: Page) => page.locator('.notebook-journal-editor__surface')

/** Starts editing the open page and types `text` at the end of its paragraph holding `anchor`. */
async function typeAfter(page: Page, anchor: string, text: string): Promise<void> {
  if (!(await surface(page).isVisible())) await page.getByRole('button', { name: '编辑' }).click()
  await surface(page).locator('p', { hasText: anchor }).click()
  await page.keyboard.press('End')
  await page.keyboard.type(text)
}

const saveButton = (page: Page) => page.locator('.notebook-panel__toolbar-right .el-button--primary').last()

describe('saving a journal page', () => {
  let page: Page
  afterEach(async () => {
    await suite.standIn.api.clearFaults()
    await page?.close()
  })

  it('keeps a snip appended to the page while it was edited, after the edit', async () => {
    const id = await createPage('weekly', '今天', '# 今天\n\n写了周报')
    page = await openNotebook('weekly')
    await typeAfter(page, '写了周报', '，又补一句')
    const snip = await appendSnip('weekly', id)
    await saveButton(page).click()
    await toast(page, '已保存手记')
    assert.equal(await storedBody('weekly', id), `# 今天\n\n写了周报，又补一句\n\n${snip}\n`)
    assert.equal(await page.getByRole('dialog', { name: '页面已在别处修改' }).count(), 0)
    await waitFor('the snip shown in the page', () =>
      page.locator('.notebook-page-reader img').evaluate((img) => (img as HTMLImageElement).naturalWidth > 0),
    )
  })

  it('asks about any other change made meanwhile and writes nothing until told: keep editing, reload, overwrite', async () => {
    const id = await createPage('plans', '计划', '# 计划\n\n第一步\n\n第二步')
    const elsewhere = '# 计划\n\n[第一步](lirn-glossary:%E7%AC%AC%E4%B8%80%E6%AD%A5)\n\n第二步'
    page = await openNotebook('plans')
    await typeAfter(page, '第二步', '（草稿）')
    await writeBody('plans', id, elsewhere)
    const question = page.getByRole('dialog', { name: '页面已在别处修改' })

    await saveButton(page).click()
    await question.waitFor()
    await screenshot(page, 'notebook-save-conflict')
    assert.equal(await storedBody('plans', id), elsewhere)
    await question.getByRole('button', { name: '继续编辑' }).click()
    await question.waitFor({ state: 'hidden' })
    assert.equal(await surface(page).getAttribute('contenteditable'), 'true')
    assert.match(await surface(page).innerText(), /第二步（草稿）/)

    // Reload: this edit is dropped for the page as it is now, which the next save writes over.
    await saveButton(page).click()
    await question.getByRole('button', { name: '重新载入' }).click()
    await waitFor('the other version in the editor', async () => (await surface(page).locator('a').count()) === 1)
    assert.doesNotMatch(await surface(page).innerText(), /草稿/)
    assert.equal(await storedBody('plans', id), elsewhere)
    await typeAfter(page, '第二步', '（定稿）')
    await saveButton(page).click()
    await toast(page, '已保存手记')
    assert.equal(await storedBody('plans', id), elsewhere.replace('第二步', '第二步（定稿）'))

    // Overwrite: the edit replaces the other change.
    await typeAfter(page, '第二步（定稿）', '！')
    await writeBody('plans', id, '# 计划\n\n别处改过')
    await saveButton(page).click()
    await question.getByRole('button', { name: '覆盖' }).click()
    await toast(page, '已保存手记')
    assert.equal(await storedBody('plans', id), elsewhere.replace('第二步', '第二步（定稿）！'))
  })

  it('holds the keys typed while the page is being saved, so none is lost', async () => {
    const id = await createPage('typing', '随手记', '# 随手记\n\n开头')
    page = await openNotebook('typing')
    await typeAfter(page, '开头', '甲')
    await suite.standIn.api.addFault({ method: 'PATCH', path: pagePath('typing', id), delayMs: 3000, times: 1 })
    await saveButton(page).click()
    await waitFor('the editor to hold input while saving', async () =>
      (await saveButton(page).innerText()) === '保存中…' && (await surface(page).getAttribute('contenteditable')) === 'false',
    )
    await surface(page).click()
    await page.keyboard.type('乙')
    await toast(page, '已保存手记')
    assert.equal(await storedBody('typing', id), '# 随手记\n\n开头甲')
    assert.equal((await page.locator('.notebook-page-reader p').last().innerText()).trim(), '开头甲')
  })

  it('reports a save that worked as saved when the read after it fails, and keeps the saved text', async () => {
    const id = await createPage('reread', '记录', '# 记录\n\n旧的')
    page = await openNotebook('reread')
    await typeAfter(page, '旧的', '，新的')
    // The read before the save goes through; the read after it fails.
    await suite.standIn.api.addFault([
      { method: 'GET', path: pagePath('reread', id), delayMs: 0, times: 1 },
      { method: 'GET', path: pagePath('reread', id), status: 500, body: { detail: '读取失败' }, times: 1 },
    ])
    await saveButton(page).click()
    await toast(page, '已保存，刷新失败')
    assert.equal(await page.locator('.el-message--error').count(), 0)
    assert.equal(await storedBody('reread', id), '# 记录\n\n旧的，新的')
    await page.locator('.notebook-page-reader', { hasText: '旧的，新的' }).waitFor()
  })

  it('renames a new page at once, without a warning, while it opens in the editor', async () => {
    page = await openNotebook('fresh')
    await page.getByRole('button', { name: '新建手记' }).click()
    const rename = page.locator('input.notebook-panel__rename')
    await rename.waitFor()
    assert.equal(await rename.inputValue(), '未命名手记')
    assert.equal(await page.locator('.el-message', { hasText: '请先保存或取消编辑' }).count(), 0)
    await surface(page).waitFor()
    await rename.fill('周会')
    await rename.press('Enter')
    await page.locator('.notebook-panel__row--selected', { hasText: '周会' }).waitFor()
    await surface(page).locator('h1', { hasText: '周会' }).waitFor()
    await surface(page).locator('p').last().click()
    await page.keyboard.type('议题一')
    await saveButton(page).click()
    await toast(page, '已保存手记')
    const { pages } = await api<{ pages: Array<{ id: string; title: string }> }>('GET', '/api/projects/fresh/notebook')
    assert.deepEqual(pages.map((p) => p.title), ['周会'])
    assert.equal(await storedBody('fresh', pages[0]!.id), '# 周会\n\n议题一')
  })
})

describe('what the journal editor holds', () => {
  let page: Page
  afterEach(async () => page?.close())

  it('saves task lists, deep headings and empty lines as they were', async () => {
    const body = '# 清单\n\n- [ ] 待办\n- [x] 完成\n\n#### 四级标题\n\n最后一段'
    const id = await createPage('tasks', '清单', body)
    page = await openNotebook('tasks')
    await typeAfter(page, '最后一段', '\n\n\n末尾')
    await saveButton(page).click()
    await toast(page, '已保存手记')
    assert.equal(await storedBody('tasks', id), `${body}\n\n\n\n\n\n末尾`)
    await page.locator('.notebook-page-reader h4', { hasText: '四级标题' }).waitFor()
  })

  it('opens a page it cannot hold read-only, with a note, and never saves it', async () => {
    const body = '# 参考\n\n正文[^1]\n\n<details>\n<summary>更多</summary>\n\n内容\n\n</details>\n\n[^1]: 脚注'
    const id = await createPage('footnotes', '参考', body)
    page = await openNotebook('footnotes')
    await page.getByRole('button', { name: '编辑' }).click()
    await page.getByRole('note').filter({ hasText: '此页面包含编辑器无法保留的格式，已以只读方式打开' }).waitFor()
    assert.equal(await surface(page).getAttribute('contenteditable'), 'false')
    assert.equal(await saveButton(page).isDisabled(), true)
    await screenshot(page, 'notebook-editor-read-only')
    await page.getByRole('button', { name: '取消' }).click()
    await page.locator('.notebook-page-reader').waitFor()
    assert.equal(await storedBody('footnotes', id), body)
  })
})

describe('closing a notebook window with unsaved edits', () => {
  let page: Page
  afterEach(async () => page?.close())

  it('asks in the desktop shell as switching pages does, saves, and then closes the window itself', async () => {
    const id = await createPage('closing', '草稿', '# 草稿\n\n开头')
    page = await openNotebook('closing', { bridge: true })
    await typeAfter(page, '开头', '，未保存')
    await waitFor('the page to hold its close', async () =>
      (await bridgeCalls(page, 'notebook_hold_close')).some((c) => c.args.held === true),
    )
    const requestClose = () =>
      page.evaluate((label) => {
        const fake = (window as unknown as { __lirnFake: { emit(e: string, p: unknown, to?: string): void } }).__lirnFake
        fake.emit('lirn://close-requested', null, label)
      }, labelOf('closing'))
    const question = page.locator('.el-message-box', { hasText: '当前手记有未保存的修改，是否保存？' })

    // Closing the question keeps the window and the edit; the page holds the next close again.
    await requestClose()
    await question.waitFor()
    await page.keyboard.press('Escape')
    await question.waitFor({ state: 'hidden' })
    assert.deepEqual(await bridgeCalls(page, 'window:close'), [])
    assert.match(await surface(page).innerText(), /开头，未保存/)
    assert.equal((await bridgeCalls(page, 'notebook_hold_close')).at(-1)?.args.held, true)

    await requestClose()
    await question.getByRole('button', { name: '保存', exact: true }).click()
    await waitFor('the window to be closed', async () => (await bridgeCalls(page, 'window:close')).length === 1)
    assert.equal(await storedBody('closing', id), '# 草稿\n\n开头，未保存')
    const calls = (await bridgeCalls(page)).filter((c) => c.cmd === 'notebook_hold_close' || c.cmd === 'window:close')
    assert.deepEqual(calls.slice(-2).map((c) => [c.cmd, c.args.held]), [
      ['notebook_hold_close', false],
      ['window:close', undefined],
    ])
  })

  it('has a plain browser confirm leaving only while there are unsaved edits', async () => {
    await createPage('leaving', '草稿', '# 草稿\n\n开头')
    page = await openNotebook('leaving')
    const prompts: string[] = []
    page.on('dialog', (dialog) => {
      prompts.push(dialog.type())
      void dialog.dismiss()
    })
    await page.getByRole('button', { name: '编辑' }).click()
    await surface(page).click()
    await page.reload()
    await page.locator('.notebook-page-reader h1').waitFor()
    assert.deepEqual(prompts, [])

    await typeAfter(page, '开头', '，未保存')
    await page.close({ runBeforeUnload: true })
    await waitFor('the browser to ask', () => prompts.includes('beforeunload'))
    assert.equal(page.isClosed(), false)
  })
})

describe('opening a page from outside', () => {
  let page: Page
  after(async () => page?.close())

  it('opens on the page it is given and, told to, opens another one read again', async () => {
    await createPage('snips', '第一页', '# 第一页')
    const second = await createPage('snips', '第二页', '# 第二页')
    const third = await createPage('snips', '第三页', '# 第三页')
    page = await openNotebook('snips', { bridge: true, pageId: second })
    await page.locator('.notebook-panel__row--selected', { hasText: '第二页' }).waitFor()
    await page.locator('.notebook-page-reader h1', { hasText: '第二页' }).waitFor()

    const tellToOpen = (pageId: string) =>
      page.evaluate(
        ({ label, pageId }) => {
          const fake = (window as unknown as { __lirnFake: { emit(e: string, p: unknown, to?: string): void } }).__lirnFake
          fake.emit('lirn-notebook-open-page', { pageId }, label)
        },
        { label: labelOf('snips'), pageId },
      )
    const images = () => page.locator('.notebook-page-reader img').count()
    await appendSnip('snips', third)
    await tellToOpen(third)
    await page.locator('.notebook-panel__row--selected', { hasText: '第三页' }).waitFor()
    await waitFor('the snip in the page', async () => (await images()) === 1)
    // The page already shown is read again.
    await appendSnip('snips', third)
    await tellToOpen(third)
    await waitFor('the second snip in the page', async () => (await images()) === 2)
  })
})
