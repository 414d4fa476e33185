/**
 * A project window against the stand-in: the command line launches by a fuzzy name, writes a
 * note and an issue and resolves it, adds a folder, and closing the window finishes the record.
 */
import assert from 'node:assert/strict'
import { afterEach, describe, it } from 'node:test'
import type { Page } from 'playwright-core'
import { bridgeCalls, openPage, screenshot } from './support/browser'
import { useSuite } from './support/session'
import { waitFor } from './support/wait'
import { launchItem, projectRecord } from '../projectRecords.ts'

const suite = useSuite('project-mode')
let page: Page | undefined

const ALPHA = projectRecord('alpha', 'Alpha 工具', {
  applications: [launchItem('Chrome', 'C:\\Apps\\chrome.exe'), launchItem('Code', 'C:\\Apps\\code.exe')],
  folders: [launchItem('课件', 'D:\\资料\\数学\\课件')],
  auto_scan_folders: [launchItem('资料', 'D:\\资料')],
})

interface ProjectModeState {
  itemLaunches: Array<{ id: string; body: { group_key: string; item_index: number; delay_ms: number | null } }>
  notes: Record<string, Array<{ meta: { status: string }; entries: Array<{ id: string; kind: string; text: string; payload?: Record<string, unknown> }> }>>
  autoFinalizeBodies: unknown[]
}

const modeState = () => suite.standIn.api.get<ProjectModeState>('/__stub/project-mode')

async function projectWindow(projects: unknown[] = [ALPHA]): Promise<Page> {
  await suite.standIn.api.patchState({ settings: { project_mode_expand_groups: ['folders', 'applications'] }, projectStore: { projects } })
  page = await openPage(suite.browser, { bridge: { label: 'project-mode-616c706861', windows: ['main'] } })
  await page.goto(`${suite.site.origin}/project-mode/alpha`)
  await page.locator('input[data-test="command"]').waitFor()
  return page
}

async function entries(): Promise<ProjectModeState['notes'][string][number]['entries']> {
  const notes = (await modeState()).notes.alpha ?? []
  return notes[0]?.entries ?? []
}

describe('the project window', () => {
  afterEach(async () => {
    await page?.close()
    page = undefined
    await suite.standIn.api.reset()
  })

  it('launches by a fuzzy name and ranks the launch list while typing', async () => {
    const p = await projectWindow()
    await waitFor('the session start line', async () => (await entries()).some((e) => e.kind === 'session_start' && e.text === '进入项目模式'))
    const input = p.locator('input[data-test="command"]')
    await input.fill('chrom')
    const rows = p.locator('[data-test="launch-list"] [role="option"]')
    await waitFor('the ranked list', async () => (await rows.count()) === 1)
    assert.match(await rows.first().innerText(), /Chrome\s+\(程序\)/)
    assert.equal(await rows.first().getAttribute('aria-selected'), 'true')
    await input.press('Enter')
    const launched = await waitFor('the launch', async () => (await modeState()).itemLaunches[0])
    assert.deepEqual(launched, { id: 'alpha', body: { group_key: 'applications', item_index: 0, delay_ms: 200 } })

    // With the list collapsed and no row matching, Enter matches every item by name.
    await input.fill('zzzz')
    await p.locator('text=未找到匹配「zzzz」的启动项').first().waitFor()
    await input.press('Enter')
    assert.equal(await input.getAttribute('placeholder'), '未找到匹配「zzzz」的启动项')
    assert.equal((await modeState()).itemLaunches.length, 1)

    // A folder below a scanned root shows its parent folder.
    await input.fill('')
    await waitFor('the full list', async () => (await rows.count()) === 3)
    assert.deepEqual(
      (await rows.allInnerTexts()).map((t) => t.replace(/\s+/g, ' ')),
      ['课件 --数学 (文件夹)', 'Chrome (程序)', 'Code (程序)'],
    )
    await screenshot(p, 'project-mode-list')
    // ArrowUp from the first row collapses the list; ArrowUp on a collapsed list selects the last row.
    await input.press('ArrowDown')
    assert.equal(await rows.first().getAttribute('aria-selected'), 'true')
    await input.press('ArrowUp')
    await p.locator('[data-test="launch-list"]').waitFor({ state: 'detached' })
    await input.press('ArrowUp')
    assert.equal(await rows.last().getAttribute('aria-selected'), 'true')
  })

  it('clears the command line after launching a selected or a clicked row, so the next note is only what is typed then', async () => {
    const p = await projectWindow()
    const input = p.locator('input[data-test="command"]')
    const rows = p.locator('[data-test="launch-list"] [role="option"]')
    await input.fill('chrom')
    await waitFor('the Chrome row selected', async () => (await rows.count()) === 1 && (await rows.first().getAttribute('aria-selected')) === 'true')
    await input.press('Enter')
    await waitFor('the launch', async () => (await modeState()).itemLaunches.length === 1)
    await waitFor('the emptied command line', async () => (await input.inputValue()) === '')
    assert.equal(await input.getAttribute('placeholder'), '名称启动 · Ctrl+Enter/侧键记 · ?问或Ctrl+Shift+Enter记问题 · 路径+侧键添加')

    await input.fill('code')
    await waitFor('the Code row first', async () => (await rows.count()) > 0 && (await rows.first().innerText()).startsWith('Code'))
    await rows.first().click()
    const second = await waitFor('the second launch', async () => (await modeState()).itemLaunches[1])
    assert.deepEqual(second.body, { group_key: 'applications', item_index: 1, delay_ms: 200 })
    await waitFor('the emptied command line', async () => (await input.inputValue()) === '')

    await input.fill('读完第四章所有权')
    await input.press('Control+Enter')
    const note = await waitFor('the note', async () => (await entries()).find((e) => e.kind === 'note'))
    assert.equal(note.text, '读完第四章所有权')
  })

  it('writes a note and an issue, resolves the issue and finishes the record on close', async () => {
    const p = await projectWindow()
    const input = p.locator('input[data-test="command"]')
    await input.fill('读完第一章')
    await input.press('Control+Enter')
    await input.fill('?问 为什么编译慢')
    await input.press('Control+Enter')
    await input.fill('链接错误')
    await input.press('Control+Shift+Enter')
    await input.fill('?问')
    await input.press('Control+Enter')
    const recent = p.locator('[data-test="recent"]')
    await recent.locator('text=问题（未解决）· 链接错误').waitFor()
    const written = await waitFor('three lines', async () => {
      const list = (await entries()).filter((e) => e.kind !== 'session_start')
      return list.length === 3 && list
    })
    assert.deepEqual(
      written.map((e) => [e.kind, e.text, e.payload?.status ?? null]),
      [
        ['note', '读完第一章', null],
        ['issue', '为什么编译慢', 'open'],
        ['issue', '链接错误', 'open'],
      ],
    )
    await recent.locator('[data-test="resolve"]').first().click()
    await recent.locator('text=问题（已解决）· 链接错误').waitFor()
    const resolved = (await entries()).at(-1)!
    assert.deepEqual(resolved.payload, { status: 'resolved', of_entry_id: written[2]!.id })
    await screenshot(p, 'project-mode-notes')

    await p.locator('[data-test="close"]').click()
    await waitFor('the window to close', async () => (await bridgeCalls(p, 'window:close')).length === 1)
    assert.deepEqual((await modeState()).autoFinalizeBodies, [{}])
    const notes = (await modeState()).notes.alpha!
    assert.equal(notes[0]!.meta.status, 'final')
    const emitted = (await bridgeCalls(p, 'event:emit')).map((c) => c.args.event)
    assert.ok(emitted.includes('work-note-finalized'))
    assert.ok(emitted.indexOf('project-mode-closed') > emitted.indexOf('work-note-finalized'))
  })

  it('writes pasted images with the typed text as one note, and alone as an image line', async () => {
    const p = await projectWindow()
    const input = p.locator('input[data-test="command"]')
    const paste = (count: number) =>
      input.evaluate((el, n) => {
        const data = new DataTransfer()
        for (let i = 0; i < n; i++) data.items.add(new File([new Uint8Array([137, 80, 78, 71, i])], `shot${i}.png`, { type: 'image/png' }))
        el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
      }, count)
    await input.fill('报错截图')
    await paste(2)
    await waitFor('the note with two images', async () => (await entries()).some((e) => e.kind === 'note' && e.text === '报错截图'))
    await paste(1)
    await waitFor('the image line', async () => (await entries()).some((e) => e.kind === 'image' && e.text === '图片'))
    const lines = (await entries()) as Array<{ kind: string; attachments?: Array<{ file: string; mime: string }> }>
    assert.deepEqual(
      lines.filter((e) => e.kind !== 'session_start').map((e) => [e.kind, e.attachments?.length, e.attachments?.[0]?.mime]),
      [
        ['note', 2, 'image/png'],
        ['image', 1, 'image/png'],
      ],
    )
  })

  it('adds a typed folder with the side button and refuses web addresses and known folders', async () => {
    const p = await projectWindow()
    const input = p.locator('input[data-test="command"]')
    await input.fill('https://example.com')
    await input.dispatchEvent('mousedown', { button: 4 })
    await p.locator('.el-message', { hasText: '首版仅支持添加文件夹，网站与程序稍后支持' }).waitFor()
    await input.fill('d:/资料/数学/课件/')
    await input.dispatchEvent('mousedown', { button: 4 })
    await p.locator('.el-message', { hasText: '该文件夹已在项目中' }).waitFor()
    await input.fill('E:\\Work\\Docs')
    await input.dispatchEvent('mousedown', { button: 4 })
    await p.locator('.el-message', { hasText: '已添加文件夹：Docs' }).waitFor()
    const state = await suite.standIn.api.state<{ projectStore: { projects: Array<{ folders: Array<{ target: string }> }> } }>()
    assert.deepEqual(state.projectStore.projects[0]!.folders.map((f) => f.target), ['D:\\资料\\数学\\课件', 'E:\\Work\\Docs'])
    const emitted = await bridgeCalls(p, 'event:emit')
    assert.ok(emitted.some((c) => c.args.event === 'projects-changed'))
  })
})
