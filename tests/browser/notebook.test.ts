/**
 * Notebooks and the document centre in a browser against the stand-in: a journal page written in
 * the editor survives saving and reloading, a selected word is explained and linked to the
 * glossary with its hover tip, a dropped .md becomes a page, and the document centre's tree,
 * search and Word export work.
 */
import assert from 'node:assert/strict'
import { mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, describe, it } from 'node:test'
import type { Page } from 'playwright-core'
import { bridgeCalls, openPage, screenshot } from './support/browser'
import { issuedSession, SESSION_KEY, useSuite } from './support/session'
import { waitFor } from './support/wait'

const suite = useSuite('notebook')
let storage: Record<string, string> | undefined
const PNG_1x1 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
)

async function toast(page: Page, text: string): Promise<void> {
  await page.locator('.el-message', { hasText: text }).first().waitFor()
}

async function storedBody(project: string, pageId: string): Promise<string> {
  const res = await fetch(`http://127.0.0.1:18765/api/projects/${project}/notebook/pages/${pageId}`)
  return ((await res.json()) as { body_md: string }).body_md
}

async function createPage(project: string, title: string, body: string): Promise<string> {
  const res = await fetch(`http://127.0.0.1:18765/api/projects/${project}/notebook/pages`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ type: 'markdown', title, body_md: body }),
  })
  return ((await res.json()) as { page: { id: string } }).page.id
}

/** What the reader shows, without volatile attributes. */
function readerShape(page: Page): Promise<string[]> {
  return page.locator('.notebook-page-reader .chat-markdown').evaluate((root) =>
    Array.from(root.querySelectorAll('h1, strong, li, th, td, pre code, img')).map((el) => {
      if (el.tagName === 'IMG') return `img:${(el as HTMLImageElement).naturalWidth}`
      if (el.tagName === 'CODE') return `code:${el.className}:${el.textContent}`
      return `${el.tagName.toLowerCase()}:${el.textContent}`
    }),
  )
}

async function signedIn(): Promise<Record<string, string>> {
  storage ??= { [SESSION_KEY]: JSON.stringify(await issuedSession(suite.standIn)), 'lirn-ui-theme': 'light' }
  return storage
}

describe('journal pages', () => {
  let page: Page
  after(async () => page?.close())

  it('writes a page in the editor, saves it and shows it the same after a reload', async () => {
    const attachments = join(mkdtempSync(join(tmpdir(), 'lirn-nb-')), 'dot.png')
    writeFileSync(attachments, PNG_1x1)
    const seeded = '开头\n\n| 名称 | 数量 |\n| --- | --- |\n| 苹果 | 3 |\n\n```c\nint n = MAX_PATH;\n```'
    const id = await createPage('demo', '手记一', seeded)
    page = await openPage(suite.browser, { storage: await signedIn() })
    await page.goto(`${suite.site.origin}/notebook/demo?name=${encodeURIComponent('示例项目')}`)
    await page.locator('.notebook-panel__row', { hasText: '手记一' }).waitFor()
    await page.locator('.notebook-page-reader table').waitFor()
    await page.getByRole('button', { name: '编辑' }).click()
    const surface = page.locator('.notebook-journal-editor__surface')
    await surface.waitFor()
    await surface.locator('p', { hasText: '开头' }).click()
    await page.keyboard.press('End')
    await page.keyboard.type('\n# 今日记录\n')
    await page.keyboard.type('这是 ')
    await page.keyboard.press('Control+b')
    await page.keyboard.type('重点')
    await page.keyboard.press('Control+b')
    await page.keyboard.type('\n- 第一项\n第二项\n\n')
    const chooser = page.waitForEvent('filechooser')
    await page.getByRole('button', { name: '插入图片（也可粘贴）' }).click()
    await (await chooser).setFiles(attachments)
    await surface.locator('img').waitFor()
    await page.getByRole('button', { name: '保存', exact: true }).click()
    await toast(page, '已保存手记')

    const body = await storedBody('demo', id)
    assert.match(body, /^# 今日记录/m)
    assert.match(body, /\*\*重点\*\*/)
    assert.match(body, /^- 第一项$/m)
    assert.match(body, /\|\s*苹果\s*\|\s*3\s*\|/)
    assert.match(body, /```c\nint n = MAX_PATH;\n```/)
    assert.match(body, new RegExp(`!\\[dot\\.png\\]\\(\\.\\./附件/${id}/dot\\.png\\)`))

    await page.locator('.notebook-page-reader img').waitFor()
    await waitFor('the image to load', () =>
      page.locator('.notebook-page-reader img').evaluate((img) => (img as HTMLImageElement).naturalWidth > 0),
    )
    const before = await readerShape(page)
    assert.ok(before.includes('h1:今日记录'), before.join('\n'))
    assert.ok(before.includes('strong:重点'))
    assert.ok(before.includes('td:苹果'))
    assert.ok(before.includes('img:1'))
    assert.ok(before.some((s) => s.startsWith('code:hljs language-c:int n = MAX_PATH;')))
    assert.equal(await page.locator('.notebook-page-reader .hljs-symbol', { hasText: 'MAX_PATH' }).count(), 1)
    await page.reload()
    await page.locator('.notebook-page-reader img').waitFor()
    await waitFor('the image to load again', () =>
      page.locator('.notebook-page-reader img').evaluate((img) => (img as HTMLImageElement).naturalWidth > 0),
    )
    assert.deepEqual(await readerShape(page), before)
    await screenshot(page, 'notebook-journal-page')
  })

  it('explains a selected word, links it to the glossary and shows its explanation on hover', async () => {
    await page.locator('.notebook-page-reader td', { hasText: '苹果' }).evaluate((cell) => {
      const range = document.createRange()
      range.selectNodeContents(cell.firstChild ?? cell)
      const selection = window.getSelection()!
      selection.removeAllRanges()
      selection.addRange(range)
      cell.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }))
    })
    await page.getByRole('toolbar', { name: '选区工具' }).getByRole('button', { name: /解释/ }).click()
    const popover = page.getByRole('dialog', { name: '名词解释' })
    await popover.getByText('这是对「苹果」的解释').waitFor()
    await popover.getByRole('button', { name: '加入名词库' }).click()
    await popover.getByText('已加入名词库').waitFor()
    const link = page.locator('.notebook-page-reader a.lirn-glossary-link, .notebook-page-reader a[href^="lirn-glossary:"]')
    await link.first().waitFor()
    assert.equal(await link.first().innerText(), '苹果')
    await link.first().hover()
    const tip = page.getByRole('tooltip')
    await tip.getByText('这是对「苹果」的解释').waitFor()
    await screenshot(page, 'notebook-glossary-tip')
    const glossary = (await (await fetch('http://127.0.0.1:18765/api/glossary')).json()) as { entries: Array<{ term: string; source: string }> }
    assert.deepEqual(glossary.entries.map((e) => [e.term, e.source]), [['苹果', '示例项目 · 手记一']])
  })
})

describe('Markdown import and the document centre', () => {
  let page: Page
  after(async () => page?.close())

  it('imports a dropped .md into the notebook from the document centre', async () => {
    const file = join(mkdtempSync(join(tmpdir(), 'lirn-md-')), 'notes.md')
    writeFileSync(file, '# 导入的笔记\n\n正文')
    await suite.standIn.api.post('/api/projects/sdk/doc-center/ensure', { title: 'SDK 样例' })
    page = await openPage(suite.browser, { storage: await signedIn(), bridge: { label: 'doc-center' } })
    await page.goto(`${suite.site.origin}/doc-center?project=sdk`)
    const section = page.locator('[data-test="doc-center-notebook"]')
    await section.waitFor()
    const box = (await section.boundingBox())!
    const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 }
    await page.evaluate(
      ({ at, file }) => {
        const fake = (window as unknown as { __lirnFake: { emit(e: string, p: unknown, to?: string): void } }).__lirnFake
        fake.emit('lirn://drag-drop', { type: 'over', paths: [file], position: at }, 'doc-center')
        fake.emit('lirn://drag-drop', { type: 'drop', paths: [file, '/x/readme.txt'], position: at }, 'doc-center')
      },
      { at, file },
    )
    await toast(page, '已导入「导入的笔记」到笔记本')
    await page.locator('[data-test="doc-center-notebook"]', { hasText: '导入的笔记' }).waitFor()
  })

  it('shows the project tree, searches it and exports the ticked pages to Word', async () => {
    await page.goto(`${suite.site.origin}/doc-center?project=demo`)
    const tree = page.getByLabel('项目分层')
    await tree.getByRole('button', { name: /示例项目/ }).waitFor()
    await page.getByLabel('搜索项目').fill('SDK')
    await waitFor('the search to narrow the tree', async () => (await tree.getByRole('button', { name: /示例项目/ }).count()) === 0)
    await page.getByLabel('搜索项目').fill('没有这个项目')
    await tree.getByText('无匹配项目').waitFor()
    await page.getByLabel('搜索项目').fill('')
    await tree.getByRole('button', { name: /示例项目/ }).waitFor()
    await page.getByRole('button', { name: '创建文档中心' }).click()
    await toast(page, '已创建文档中心')
    await page.evaluate(() => {
      const fake = (window as unknown as { __lirnFake: { answer(cmd: string, a: unknown): void } }).__lirnFake
      fake.answer('dialog:save', { value: '/chosen/folder/示例项目-合并.docx' })
    })
    await page.getByRole('button', { name: '全选' }).click()
    await page.getByRole('button', { name: '导出 Word（1）' }).click()
    await toast(page, '已导出 Word：/chosen/folder/示例项目-合并.docx')
    const calls = await suite.standIn.api.calls('/api/projects/demo/docs/export-docx', 'POST')
    assert.equal(calls.length, 1)
    assert.deepEqual(calls[0]!.body, { doc_ids: ['pg1'], output_path: '/chosen/folder/示例项目-合并.docx' })
    const saveOptions = (await bridgeCalls(page, 'dialog:save'))[0]!.args.options as { defaultPath: string }
    assert.match(saveOptions.defaultPath, /\/导出\/示例项目-合并\.docx$/)
    const patched = await suite.standIn.api.calls('/api/settings', 'PATCH')
    assert.deepEqual(patched.at(-1)?.body, { project_docs_export_dir: '/chosen/folder' })
    await screenshot(page, 'doc-center')
  })
})
