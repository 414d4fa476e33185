/**
 * The library import against the stand-in: a folder handed to the main window is scanned and
 * classified, previewed, placed (category, project slot, new project) and applied; cancelling
 * removes nothing; the library browser opens folders lazily; the toolbox runs a tool and edits
 * its command phrases.
 */
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { after, afterEach, describe, it } from 'node:test'
import type { Page } from 'playwright-core'
import { openPage, screenshot } from './support/browser'
import { issuedSession, SESSION_KEY, useSuite, waitForStatus } from './support/session'
import { waitFor } from './support/wait'
import { projectRecord } from '../projectRecords.ts'

const suite = useSuite('library-import')
let page: Page | undefined
const sources = mkdtempSync(join(tmpdir(), 'lirn-import-src-'))

function makePackage(name: string): string {
  const root = join(sources, name)
  mkdirSync(join(root, 'notes'), { recursive: true })
  writeFileSync(join(root, 'readme.md'), `# ${name}\n`)
  writeFileSync(join(root, 'notes', 'a.txt'), 'a\n')
  return root
}

async function libraryRoot(): Promise<string> {
  const state = await suite.standIn.api.state<{ library: { resolved_library_root: string } }>()
  return state.library.resolved_library_root
}

async function mainWindow(projects: unknown[] = [], prepare?: (page: Page) => Promise<unknown>): Promise<Page> {
  const session = await issuedSession(suite.standIn)
  await suite.standIn.api.patchState({ settings: { user_identity: 'office' }, projectStore: { projects } })
  page = await openPage(suite.browser, { storage: { [SESSION_KEY]: JSON.stringify(session) } })
  await prepare?.(page)
  await page.goto(`${suite.site.origin}/`)
  await waitForStatus(page, `就绪 · 共 ${projects.length} 个项目`)
  return page
}

async function startImport(p: Page, path: string): Promise<void> {
  // The sidebar's panel runs the import: it must be there to take the hand-over.
  await p.locator('[data-test="ai-panel"]').waitFor()
  await p.evaluate((detail) => window.dispatchEvent(new CustomEvent('lirn:library-import', { detail })), { path })
  await p.locator('[data-test="import-preview"]').waitFor({ state: 'visible' })
}

/** Replaces parts of the stand-in's import state (batches, a scripted stream). */
function putLibraryImport(state: Record<string, unknown>): Promise<unknown> {
  return suite.standIn.api.put('/__stub/library-import', state)
}

async function storedProjects(): Promise<Array<Record<string, unknown>>> {
  const state = await suite.standIn.api.state<{ projectStore: { projects: Array<Record<string, unknown>> } }>()
  return state.projectStore.projects
}

afterEach(async (t) => {
  if (page) await screenshot(page, t.name).catch(() => undefined)
  await page?.close()
  page = undefined
  await suite.standIn.api.reset()
})
after(() => rmSync(sources, { recursive: true, force: true }))

describe('library import', () => {
  it('files a folder into a category, then undoes the batch', async () => {
    const p = await mainWindow()
    const pkg = makePackage('笔记包')
    await startImport(p, pkg)
    await waitFor('the summary', async () => (await p.locator('[data-test="preview-summary"]').innerText()).includes('共 2 个文件'))
    await p.locator('[data-test="pick-category"]').click()
    await waitFor('the category label', async () =>
      (await p.locator('[data-test="destination-label"]').innerText()).startsWith('整理到：'),
    )
    assert.match(await p.locator('[data-test="target-path"]').innerText(), /\/笔记包\/$/)
    await p.locator('[data-test="preview-confirm"]').click()
    await waitForStatus(p, '已整理到：文档')
    const root = await libraryRoot()
    assert.ok(existsSync(join(root, '文档', '笔记包', 'readme.md')))
    assert.ok(existsSync(join(root, '文档', '笔记包', 'notes', 'a.txt')))
    assert.equal((await storedProjects()).length, 0, 'filing into a category creates no project')
    await p.locator('[data-test="import-reveal"]', { hasText: '在文件管理器中打开' }).click()
    await p.locator('.el-message', { hasText: `已在文件管理器中打开：${join(root, '文档', '笔记包')}` }).first().waitFor()

    const applies = await suite.standIn.api.calls('/api/library/apply', 'POST')
    const batch = String((applies[0]!.body as { batch_id: string }).batch_id)
    const undo = await suite.standIn.api.post<{ undone: boolean }>('/api/library/undo', { batch_id: batch })
    assert.equal(undo.undone, true)
    assert.ok(!existsSync(join(root, '文档', '笔记包', 'readme.md')))
  })

  it('imports into a new project, makes its card pinned and opens its detail', async () => {
    const p = await mainWindow()
    const pkg = makePackage('BLE-Demo')
    await startImport(p, pkg)
    await p.locator('[data-test="pick-new"]').click()
    await waitFor('the new name', async () => (await p.locator('[data-test="new-name"]').inputValue()) === 'BLE-Demo')
    assert.equal(await p.locator('[data-test="target-path"]').innerText(), 'Projects/BLE-Demo/')
    await p.locator('[data-test="preview-confirm"]').click()
    await waitForStatus(p, '打开项目配置：BLE-Demo')
    const root = await libraryRoot()
    assert.ok(existsSync(join(root, 'Projects', 'BLE-Demo', 'readme.md')))
    const [created] = await storedProjects()
    assert.equal(created?.name, 'BLE-Demo')
    assert.equal(created?.root_path, join(root, 'Projects', 'BLE-Demo'))
    assert.equal(created?.pinned, true)
  })

  it('gives the new project the programs of this desktop found in the package, not a Windows installer', async () => {
    const p = await mainWindow()
    const pkg = makePackage('工具包')
    writeFileSync(join(pkg, 'run'), '#!/bin/sh\n', { mode: 0o755 })
    writeFileSync(join(pkg, 'start.sh'), '#!/bin/sh\n', { mode: 0o755 })
    writeFileSync(join(pkg, 'Tool.AppImage'), 'ELF', { mode: 0o644 })
    writeFileSync(join(pkg, 'editor.desktop'), '[Desktop Entry]\n', { mode: 0o644 })
    writeFileSync(join(pkg, 'setup.exe'), 'MZ', { mode: 0o644 })
    await startImport(p, pkg)
    await p.locator('[data-test="pick-new"]').click()
    await waitFor('the new name', async () => (await p.locator('[data-test="new-name"]').inputValue()) === '工具包')
    await p.locator('[data-test="preview-confirm"]').click()
    await waitForStatus(p, '打开项目配置：工具包')
    const [created] = await storedProjects()
    const applications = created?.applications as Array<{ label: string; target: string; enabled: boolean }>
    const folder = join(await libraryRoot(), 'Projects', '工具包')
    assert.deepEqual(
      applications.map((a) => [a.label, a.target, a.enabled]),
      [
        ['Tool', join(folder, 'Tool.AppImage'), false],
        ['editor', join(folder, 'editor.desktop'), false],
        ['run', join(folder, 'run'), false],
        ['start', join(folder, 'start.sh'), false],
      ],
    )
  })

  it('imports into a slot of an existing project and only refreshes it', async () => {
    const root = await libraryRoot()
    mkdirSync(join(root, 'Projects', 'Alpha'), { recursive: true })
    const p = await mainWindow([projectRecord('alpha', 'Alpha', { root_path: join(root, 'Projects', 'Alpha') })])
    const pkg = makePackage('规格书')
    await startImport(p, pkg)
    await p.locator('[data-test="pick-card"]', { hasText: 'Alpha' }).click()
    await p.locator('[data-test="slot-picker"]').click()
    await p.locator('.el-select-dropdown__item', { hasText: '文档中心（建议分区）' }).first().click()
    await waitFor('the slot label', async () =>
      (await p.locator('[data-test="destination-label"]').innerText()) === '导入到：Alpha · 文档中心',
    )
    await p.locator('[data-test="preview-confirm"]').click()
    await waitForStatus(p, '已导入到项目：Alpha')
    assert.ok(existsSync(join(root, 'Projects', 'Alpha', '文档中心', '规格书', 'readme.md')))
    assert.equal((await storedProjects()).length, 1)
  })

  it('imports into the root of a project outside the library, also after an inside project was picked first', async () => {
    const root = await libraryRoot()
    // Both projects' folders lie in the stand-in's data folder; Beta's beside the library.
    const outside = join(dirname(root), 'outside', 'Beta')
    mkdirSync(outside, { recursive: true })
    mkdirSync(join(root, 'Projects', 'Alpha'), { recursive: true })
    const p = await mainWindow([
      projectRecord('alpha', 'Alpha', { root_path: join(root, 'Projects', 'Alpha') }),
      projectRecord('beta', 'Beta', { root_path: outside }),
    ])
    const pkg = makePackage('外部包')
    await startImport(p, pkg)
    await p.locator('[data-test="pick-card"]', { hasText: 'Alpha' }).click()
    await waitFor('the inside label', async () => (await p.locator('[data-test="destination-label"]').innerText()) === '导入到：Alpha')
    await p.locator('[data-test="pick-card"]', { hasText: 'Beta' }).click()
    await waitFor('the outside label', async () =>
      (await p.locator('[data-test="destination-label"]').innerText()) === '导入到：Beta（原项目包）',
    )
    assert.equal(await p.locator('[data-test="target-path"]').innerText(), `${outside}/外部包/`)
    await p.locator('[data-test="preview-confirm"]').click()
    await waitForStatus(p, '已导入到项目：Beta')
    assert.ok(existsSync(join(outside, '外部包', 'readme.md')))
    assert.ok(existsSync(join(outside, '外部包', 'notes', 'a.txt')))
    assert.ok(!existsSync(join(root, '文档', '外部包')), 'nothing lands in the plan’s category')
    assert.ok(!existsSync(join(root, 'Projects', 'Alpha', '外部包')), 'nothing lands in the project picked first')
    const [apply] = await suite.standIn.api.calls('/api/library/apply', 'POST')
    const body = apply!.body as { destination_root: string; package_relative: string; skip_index: boolean }
    assert.deepEqual([body.destination_root, body.package_relative, body.skip_index], [outside, '外部包', true])
  })

  it('reports a batch the back end no longer knows as such, on apply and on undo, not as an outdated back end', async () => {
    const p = await mainWindow()
    // A back end that restarted between the plan and the apply, or the import and its undo.
    const forgetBatches = () => putLibraryImport({ batches: {} })
    const errors = () => p.locator('.el-message--error').allInnerTexts()
    await startImport(p, makePackage('第一包'))
    await p.locator('[data-test="pick-category"]').click()
    await p.locator('[data-test="preview-confirm"]').click()
    await waitForStatus(p, '已整理到：文档')
    await forgetBatches()
    await p.locator('[data-test="import-undo"]').click()
    await waitFor('the undo error', async () => (await errors()).some((text) => text.includes('未找到导入批次：batch-1')))

    await startImport(p, makePackage('第二包'))
    await p.locator('[data-test="pick-category"]').click()
    await forgetBatches()
    await p.locator('[data-test="preview-confirm"]').click()
    await waitFor('the apply error', async () => (await errors()).some((text) => text.includes('未找到导入批次：batch-2')))
    assert.ok(await p.locator('[data-test="import-preview"]').isVisible(), 'the preview stays open with the choice')
    assert.ok(!(await errors()).some((text) => text.includes('资料库 API 不可用')))
  })

  it('cancelling the preview writes nothing and frees the import', async () => {
    const p = await mainWindow()
    const pkg = makePackage('草稿')
    await startImport(p, pkg)
    await p.keyboard.press('Escape')
    await p.locator('[data-test="import-preview"]').waitFor({ state: 'hidden' })
    assert.equal((await suite.standIn.api.calls('/api/library/apply', 'POST')).length, 0)
    await startImport(p, pkg) // the next import is not refused as busy
    await p.locator('[data-test="preview-cancel"]').click()
    await p.locator('[data-test="import-preview"]').waitFor({ state: 'hidden' })
    assert.equal((await suite.standIn.api.calls('/api/library/apply', 'POST')).length, 0)
  })
})

describe('import stream failures', () => {
  it('shows an error frame, a stream ending without its result and a cut stream as failures', async () => {
    const p = await mainWindow()
    const script = (body: unknown) =>
      fetch('http://127.0.0.1:18765/__stub/library-import', {
        method: 'PUT',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ script: body }),
      })
    await p.locator('[data-test="ai-panel"]').waitFor()
    const handOver = (path: string) =>
      p.evaluate((detail) => window.dispatchEvent(new CustomEvent('lirn:library-import', { detail })), { path })
    await script({ frames: [{ type: 'scan', total: 3 }, { type: 'error', message: '扫描失败：权限不足' }], delayMs: 20 })
    await handOver('/data/a')
    await p.locator('.el-message--error', { hasText: '扫描失败：权限不足' }).first().waitFor()
    await script({ frames: [{ type: 'scan', total: 3 }] })
    await handOver('/data/b')
    await p.locator('.el-message--error', { hasText: '导入流意外结束，未收到导入结果' }).first().waitFor()
    await script({ frames: [{ type: 'scan', total: 3 }, { type: 'classify', status: 'progress', completed: 1, total: 3 }, { type: 'done' }], closeAfter: 2 })
    await handOver('/data/c')
    const earlier = new Set(['扫描失败：权限不足', '导入流意外结束，未收到导入结果'])
    await waitFor('an error notice for the cut stream', async () =>
      (await p.locator('.el-message--error').allInnerTexts()).some((text) => !earlier.has(text.trim())),
    )
    assert.equal(await p.locator('[data-test="import-preview"]').isVisible(), false)
  })
})

describe('library browser and toolbox', () => {
  it('opens folders of the library lazily', async () => {
    const p = await mainWindow()
    await p.locator('[data-test="open-settings"]').click()
    await p.locator('[data-test="tab-library"]').click()
    await p.getByRole('button', { name: '浏览内容' }).click()
    const tree = p.locator('[data-test="library-browse"]')
    await tree.locator('[data-test="library-node"]', { hasText: '文档' }).first().waitFor()
    assert.equal((await suite.standIn.api.calls('/api/library/tree', 'GET')).length, 1)
    await tree.locator('[data-test="library-node"]', { hasText: '文档' }).first().click()
    await tree.locator('[data-test="library-node"]', { hasText: '说明' }).waitFor()
    const calls = await suite.standIn.api.calls('/api/library/tree', 'GET')
    assert.equal(calls.at(-1)?.query, 'path=%E6%96%87%E6%A1%A3')
    await p.locator('[data-test="library-reveal"]', { hasText: '在文件管理器中打开' }).click()
    await waitFor('the reveal', async () => (await suite.standIn.api.calls('/api/library/reveal', 'POST')).length === 1)
    const [reveal] = await suite.standIn.api.calls('/api/library/reveal', 'POST')
    assert.equal((reveal!.body as { path: string }).path, join(await libraryRoot(), '文档'))
  })

  it('runs a tool and saves its command phrases, also when opened before the toolbox was fetched', async () => {
    // The toolbox's module arrives only after the click, so the dialog is created open.
    let release!: () => void
    const held = new Promise<void>((resolve) => (release = resolve))
    const p = await mainWindow([], (pg) =>
      pg.route(/\/ToolboxDialog-[^/]*\.js$/, async (route) => {
        await held
        await route.continue()
      }),
    )
    await p.locator('[data-test="open-toolbox"]').click()
    release()
    const tool = p.locator('[data-test="tool-clean_temp"]')
    await tool.waitFor()
    assert.equal(await tool.locator('[data-test="tool-aliases"]').innerText(), '启动口令：「清理一下」、「清临时文件」 等 3 条')
    await tool.locator('[data-test="tool-run"]').click()
    await p.getByText('「清理临时文件」已完成').waitFor()
    await tool.locator('[data-test="tool-edit-aliases"]').click()
    await p.locator('[data-test="alias-text"]').fill('清理\n\n  垃圾  \n')
    await p.locator('[data-test="alias-save"]').click()
    await p.getByText('已保存 2 条启动口令').waitFor()
    assert.equal(await tool.locator('[data-test="tool-aliases"]').innerText(), '启动口令：「清理」、「垃圾」')
  })
})
