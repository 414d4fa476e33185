// Notebooks in the real host: the notebook window opens beside the main window, the glossary
// rail widens it and closing the rail gives back exactly the width it had (again and again);
// a .md dragged from another program onto the document centre's notebook section becomes a
// page; the notebook's paper looks; the glossary's exports are saved where the user says; and
// closing the window with unsaved edits asks first.
import assert from 'node:assert/strict'
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { test } from 'node:test'
import {
  API,
  click,
  control,
  dragFilesOnto,
  hostLog,
  invokeOk,
  signedInHost,
  waitFor,
  withDesktop,
  type Desktop,
  type Host,
} from './harness'

const NOTEBOOK_TITLE = '笔记本 · 示例项目'

/** Clicks the first enabled button of the current page whose text is `text`. */
async function clickButton(host: Host, text: string): Promise<void> {
  await waitFor(`the button "${text}"`, () =>
    host.driver.execute<boolean>(
      `const b = [...document.querySelectorAll('button')].find((el) => el.textContent.trim() === arguments[0] && !el.disabled);
       if (!b) return false; b.click(); return true`,
      text,
    ),
  )
}

/** The document centre showing the project "demo" with its document folder created. */
async function openDocCenter(desktop: Desktop, host: Host): Promise<number> {
  await control(API, 'POST', '/api/projects/demo/doc-center/ensure', { title: '示例项目' })
  await control(API, 'POST', '/api/projects/demo/notebook/pages', {
    type: 'markdown',
    title: '第一页',
    body_md: '# 第一页\n\n记录**今天**的进展。\n\n- 计数器\n- 次数\n\n```c\n#define MAX_PATH 260\n```',
  })
  await click(host, '[data-test="open-doc-center"]')
  const id = await host.windowTitled('文档中心')
  await host.use('doc-center')
  await clickButton(host, '示例项目')
  await waitFor('the notebook section', () =>
    host.driver.execute<boolean>(`return !!document.querySelector('[data-test="doc-center-notebook"]')`),
  )
  await waitFor('the document centre to be viewable', () => desktop.x.isViewable(id))
  return id
}

async function railOpen(host: Host, open: boolean): Promise<void> {
  await clickButton(host, open ? '名词库' : '关闭')
  await waitFor(`the rail to be ${open ? 'open' : 'closed'}`, () =>
    host.driver.execute<boolean>(
      `const rail = document.querySelector('.notebook-panel__rail');
       const settled = !document.querySelector('.notebook-panel__rail--dimmed');
       return !!rail && settled && (rail.getBoundingClientRect().width === 360) === arguments[0]`,
      open,
    ),
  )
}

test('the notebook window opens beside the main window and the glossary rail widens it and gives the width back', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedInHost(desktop)
    const main = await host.windowTitled('Lirn 助手')
    await openDocCenter(desktop, host)
    await clickButton(host, '打开笔记本')
    const notebook = await host.windowTitled(NOTEBOOK_TITLE)
    assert.notEqual(notebook, main)
    await waitFor('the notebook window to be viewable', () => desktop.x.isViewable(notebook))
    const opened = await desktop.x.geometry(notebook)
    assert.deepEqual([opened.width, opened.height], [900, 640])
    assert.deepEqual((await desktop.x.sizeHints(notebook)).min, [720, 480])
    assert.ok(await desktop.x.isViewable(main), 'the main window stays')

    await host.use(`notebook-${Buffer.from('demo').toString('hex')}`)
    await waitFor('the first page to be shown', () =>
      host.driver.execute<boolean>(`return !!document.querySelector('.notebook-page-reader h1')`),
    )
    for (let round = 1; round <= 3; round++) {
      await railOpen(host, true)
      await waitFor('the window to be 360 px wider', async () => (await desktop.x.geometry(notebook)).width === opened.width + 360)
      await waitFor('the minimum to cover the rail', async () => (await desktop.x.sizeHints(notebook)).min?.[0] === 1080)
      if (round === 1) await desktop.screenshot('notebook-glossary-rail-open')
      await railOpen(host, false)
      await waitFor('the window to be back at its width', async () => (await desktop.x.geometry(notebook)).width === opened.width)
      assert.deepEqual((await desktop.x.sizeHints(notebook)).min, [720, 480])
    }
    const closed = await desktop.x.geometry(notebook)
    assert.deepEqual([closed.width, closed.height], [opened.width, opened.height])

    for (const [style, label] of [
      ['grid', '网格'],
      ['ruled', '横线'],
      ['blank', '无格线'],
    ] as const) {
      await click(host, 'button[aria-label="笔记本设置"]')
      await clickButton(host, label)
      await waitFor(`the ${style} paper`, () =>
        host.driver.execute<boolean>(`return !!document.querySelector('.notebook-panel__paper--${style}')`),
      )
      await host.driver.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`)
      await host.driver.execute(`document.body.click()`)
      await waitFor('the settings to close', () =>
        host.driver.execute<boolean>(`return [...document.querySelectorAll('.el-popover')].every((el) => !el.offsetParent)`),
      )
      await host.driver.evaluateOk('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))')
      await desktop.screenshot(`notebook-paper-${style}`)
    }
    await host.stop()
  })
})

test('a .md dragged from another program onto the document centre becomes a notebook page', async (t) => {
  await withDesktop(t, async (desktop) => {
    const file = join(desktop.root, 'notes.md')
    writeFileSync(file, '# 拖入的笔记\n\n来自文件管理器。')

    const host = await signedInHost(desktop)
    const docCenter = await openDocCenter(desktop, host)
    await desktop.x.move(docCenter, 200, 100)
    await dragFilesOnto(desktop, [file], { host, window: docCenter, selector: '[data-test="doc-center-notebook"]' }, 'the notebook section to light up under the dragged file', () =>
      host.driver.execute<boolean>(`return !!document.querySelector('.doc-center__section--drop')`),
    )
    await desktop.screenshot('doc-center-md-drag-over')
    await desktop.x.xdotool('mouseup', '1')
    await waitFor('the imported page in the notebook section', () =>
      host.driver.execute<boolean>(
        `return document.querySelector('[data-test="doc-center-notebook"]').textContent.includes('拖入的笔记')`,
      ),
    )
    const notebook = await control<{ pages: Array<{ title: string }> }>(API, 'GET', '/api/projects/demo/notebook')
    assert.deepEqual(notebook.pages.map((p) => p.title), ['第一页', '拖入的笔记'])
    await desktop.screenshot('doc-center-md-imported')
    await host.stop()
  })
})

/** The host's save dialog, once it is on screen. */
async function saveDialog(desktop: Desktop): Promise<number> {
  const id = await waitFor('the save dialog', async () => {
    for (const w of await desktop.x.clientWindows()) if ((await desktop.x.title(w)) === '另存为') return w
    return null
  })
  await waitFor('the save dialog to be viewable', () => desktop.x.isViewable(id))
  return id
}

test('a glossary export is saved where the save dialog says, under the name the page gave it; a cancelled one nowhere', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedInHost(desktop)
    await control(API, 'POST', '/api/glossary', { term: '计数器', explanation: '记录次数的变量' })
    await openDocCenter(desktop, host)
    await clickButton(host, '打开笔记本')
    const notebookWindow = await host.windowTitled(NOTEBOOK_TITLE)
    await host.use(`notebook-${Buffer.from('demo').toString('hex')}`)
    await railOpen(host, true)
    const downloads = join(desktop.home, 'Downloads')

    // The dialog offers the download folder and the page's file name: accepting it saves there.
    await clickButton(host, '导出 JSON')
    let dialog = await saveDialog(desktop)
    const owner = await desktop.x.exec('xprop', ['-id', String(dialog), 'WM_TRANSIENT_FOR'])
    assert.equal(Number(owner.match(/window id # (0x[0-9a-f]+)/i)?.[1]), notebookWindow, `the dialog belongs to the notebook window: ${owner}`)
    await desktop.screenshot('glossary-export-save-dialog')
    await desktop.x.exec('xdotool', ['windowactivate', '--sync', String(dialog), 'key', '--clearmodifiers', 'Return'])
    const saved = join(downloads, '名词库.json')
    await waitFor('the export in the download folder', () => existsSync(saved))
    const exported = JSON.parse(readFileSync(saved, 'utf8'))
    assert.deepEqual(
      exported.entries.map((e: { term: string }) => e.term),
      ['计数器'],
    )
    assert.deepEqual(readdirSync(downloads), ['名词库.json'], 'nothing half-written is left beside it')

    // Cancelled: nothing is written, neither there nor anywhere the engine would save by itself.
    await clickButton(host, '导出 db')
    dialog = await saveDialog(desktop)
    await desktop.x.exec('xdotool', ['windowactivate', '--sync', String(dialog), 'key', '--clearmodifiers', 'Escape'])
    await waitFor('the cancel to reach the host', () => hostLog(desktop).some((l) => l.text === 'download cancelled'))
    assert.deepEqual(readdirSync(downloads), ['名词库.json'])
    await host.stop()
  })
})

test('closing the notebook window with unsaved edits asks as switching pages does, and closes once the edit is saved', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedInHost(desktop)
    const { page } = await control<{ page: { id: string } }>(API, 'POST', '/api/projects/demo/notebook/pages', {
      type: 'markdown',
      title: '草稿',
      body_md: '# 草稿\n\n开头',
    })
    const label = `notebook-${Buffer.from('demo').toString('hex')}`
    const openNotebook = async () => {
      await host.use('main')
      await invokeOk(host.driver, 'webview:create_webview_window', {
        options: { label, url: '/notebook/demo?name=示例项目', title: NOTEBOOK_TITLE, width: 900, height: 640 },
      })
      const id = await host.windowTitled(NOTEBOOK_TITLE)
      await waitFor('the notebook window to be viewable', () => desktop.x.isViewable(id))
      await host.use(label)
      await waitFor('the page to be shown', () =>
        host.driver.execute<boolean>(`return !!document.querySelector('.notebook-page-reader h1')`),
      )
      return id
    }
    const altF4 = (id: number) => desktop.x.exec('xdotool', ['windowactivate', '--sync', String(id), 'key', '--clearmodifiers', 'alt+F4'])
    const questionShown = () =>
      host.driver.execute<boolean>(
        `return [...document.querySelectorAll('.el-message-box')].some((b) => b.offsetParent && b.textContent.includes('当前手记有未保存的修改，是否保存？'))`,
      )
    const gone = async () => {
      await host.use('main')
      return !(await invokeOk<string[]>(host.driver, 'window:get_all_windows')).includes(label)
    }

    let notebook = await openNotebook()
    await clickButton(host, '编辑')
    await waitFor('the editor to have the focus', () =>
      host.driver.execute<boolean>(
        `const surface = document.querySelector('.notebook-journal-editor__surface');
         surface?.focus();
         return !!surface && document.activeElement === surface`,
      ),
    )
    await desktop.x.exec('xdotool', ['windowactivate', '--sync', String(notebook), 'type', '--delay', '60', 'draft'])
    await waitFor('the edit in the editor', () =>
      host.driver.execute<boolean>(`return document.querySelector('.notebook-journal-editor__surface').textContent.includes('draft')`),
    )
    await waitFor('the page to hold its close', () => hostLog(desktop).some((l) => l.text === `Window ${label} holds its close`))

    // The window manager's close: the host keeps it back, the page asks.
    await altF4(notebook)
    await waitFor('the question', questionShown)
    assert.ok(await desktop.x.isViewable(notebook), 'the window stays while the page asks')
    assert.ok(hostLog(desktop).some((l) => l.text === `Close of window ${label} held by its page`))
    await desktop.screenshot('notebook-close-unsaved')
    // Closing the question keeps the window and the edit; the next close asks again.
    await host.driver.execute(`document.querySelector('.el-message-box__headerbtn').click()`)
    await waitFor('the question to close', async () => !(await questionShown()))
    await altF4(notebook)
    await waitFor('the question again', questionShown)
    await host.driver.execute(
      `[...document.querySelectorAll('.el-message-box__btns button')].find((b) => b.textContent.trim() === '保存').click()`,
    )
    await waitFor('the notebook window to be gone', gone)
    await waitFor('the X window to be gone', async () => !(await desktop.x.clientWindows()).includes(notebook))
    const saved = await control<{ body_md: string }>(API, 'GET', `/api/projects/demo/notebook/pages/${page.id}`)
    assert.match(saved.body_md, /draft/)

    // Without unsaved edits the window closes at once.
    notebook = await openNotebook()
    await altF4(notebook)
    await waitFor('the notebook window to be gone', gone)
    assert.equal(hostLog(desktop).filter((l) => l.text.startsWith('Close of window')).length, 2)
    await host.stop()
  })
})
