/**
 * The settings dialog in the main window (a desktop window through the fake bridge): each kind of
 * control saves at once with the back end's PATCH or PUT, a failed save restores the old value,
 * and "account_required" sends the user to sign in.
 */
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import type { Locator, Page } from 'playwright-core'
import { bridgeCalls, openPage, screenshot } from './support/browser'
import { issuedSession, SESSION_KEY, useSuite, waitForStatus } from './support/session'
import { waitFor } from './support/wait'

const suite = useSuite('settings')
let page: Page

const TABS = [
  ['general', '常规'],
  ['profile', '个人中心'],
  ['float', '悬浮窗'],
  ['library', '资料库'],
  ['blacklist', '扫描黑名单'],
  ['about', '关于 Lirn'],
] as const

/** The bodies the back end received for one method and path, oldest first. */
async function bodies(method: string, path: string): Promise<Array<Record<string, unknown>>> {
  const calls = await suite.standIn.api.calls(path, method)
  return calls.map((c) => c.body as Record<string, unknown>)
}

async function lastBody(method: string, path: string, count: number): Promise<Record<string, unknown>> {
  return waitFor(`${method} ${path} number ${count}`, async () => {
    const list = await bodies(method, path)
    return list.length >= count ? list[count - 1] : undefined
  })
}

function dialog(): Locator {
  return page.locator('.settings-dialog')
}

async function openTab(key: string): Promise<void> {
  await page.locator(`[data-test="tab-${key}"]`).click()
}

async function choose(select: string, option: string): Promise<void> {
  await page.locator(`[data-test="${select}"]`).click()
  await page.locator('.el-select-dropdown__item:visible', { hasText: option }).click()
}

async function toast(text: string): Promise<void> {
  await page.locator('.el-message', { hasText: text }).first().waitFor()
}

/**
 * Clicks a record button once no toast is left: the toasts of several quick saves stack down over
 * the dialog and slide when one closes, so a click could land on one instead of the button, and
 * a second click would stop the recording again.
 */
async function startRecording(button: string): Promise<void> {
  await waitFor('the toasts to close', async () => (await page.locator('.el-message').count()) === 0)
  await page.locator(`[data-test="${button}"]`).click()
}

async function openSettings(): Promise<void> {
  await page.getByRole('button', { name: '设置', exact: true }).click()
  await dialog().waitFor()
  await waitFor('the dialog to load', async () => (await page.locator('.settings-dialog .el-loading-mask:visible').count()) === 0)
}

async function closeSettings(): Promise<void> {
  await page.locator('[data-test="settings-close"]').click()
  await dialog().waitFor({ state: 'hidden' })
}

describe('settings dialog', () => {
  before(async () => {
    const session = await issuedSession(suite.standIn)
    await suite.standIn.api.patchState({ autostart: { launch_command: '' } })
    page = await openPage(suite.browser, {
      bridge: { label: 'main' },
      storage: { [SESSION_KEY]: JSON.stringify(session), 'lirn-ui-theme': 'light' },
    })
    await page.goto(`${suite.site.origin}/`)
    await waitForStatus(page, '就绪 · 共 0 个项目')
  })
  after(async () => page?.close())

  it('asks for the identity at first start and cannot be skipped', async () => {
    const identity = page.locator('.identity-confirm-dialog')
    await identity.waitFor()
    assert.equal(await identity.locator('.el-dialog__headerbtn').count(), 0)
    await page.keyboard.press('Escape')
    assert.ok(await identity.isVisible())
    await screenshot(page, 'main-window-identity-light')
    await identity.getByRole('radio', { name: /学生/ }).click()
    await identity.getByRole('button', { name: '确认' }).click()
    await identity.waitFor({ state: 'hidden' })
    assert.deepEqual(await lastBody('PATCH', '/api/settings', 1), { user_identity: 'student' })
    await screenshot(page, 'main-window-light')
  })

  it('shows every tab', async () => {
    await openSettings()
    for (const [key] of TABS) {
      await openTab(key)
      await screenshot(page, `settings-${key}-light`)
    }
    await closeSettings()
  })

  it('names this desktop, not Windows, in every tab: texts, placeholders and tooltips', async () => {
    await openSettings()
    // The logs folder keeps its AppData name on every system; every other Windows word is gone.
    const windowsWords = /Windows|资源管理器|注册表|[A-Za-z]:\\|%APPDATA%|AppData\/Brindel|\.exe\b/
    for (const [key] of TABS) {
      await openTab(key)
      const shown = await dialog().evaluate((root) => [
        (root as HTMLElement).innerText,
        ...Array.from(root.querySelectorAll('[placeholder], [title]')).flatMap((el) => [el.getAttribute('placeholder') ?? '', el.getAttribute('title') ?? '']),
      ])
      assert.deepEqual(shown.filter((text) => windowsWords.test(text)), [], `tab ${key}`)
    }
    await openTab('general')
    await dialog().getByText('登录后自动启动 Lirn 桌面程序').waitFor()
    await dialog().getByText('开启后每次打开文件夹都会弹出新的文件管理器窗口；关闭则沿用系统默认行为（可能复用已有窗口）').waitFor()
    await closeSettings()
  })

  it('saves each kind of field at once', async () => {
    await openSettings()
    // A checkbox of AppSettings.
    await page.locator('[data-test="open-folder-new-window"]').click()
    assert.deepEqual(await lastBody('PATCH', '/api/settings', 2), { open_folder_in_new_window: false })
    await toast('已关闭：打开文件夹时沿用系统默认行为')

    // The start at log-in through its own endpoint; the registered command shows afterwards.
    await page.locator('[data-test="autostart"]').click()
    assert.deepEqual(await lastBody('PUT', '/api/autostart', 1), { enabled: true })
    await dialog().getByText('自启动命令：').waitFor()

    // A select: the theme is applied at once, in the page and to the host.
    await choose('theme', '深色')
    assert.deepEqual(await lastBody('PATCH', '/api/settings', 3), { ui_theme: 'dark' })
    await waitFor('the dark theme', () => page.evaluate(() => document.documentElement.classList.contains('dark')))
    const hints = await bridgeCalls(page, 'persist_startup_theme_hint')
    assert.deepEqual(hints.at(-1)?.args, { theme: 'dark' })
    const emits = (await bridgeCalls(page, 'event:emit')).filter((c) => c.args.event === 'ui-theme-changed')
    assert.deepEqual(emits.at(-1)?.args.payload, { theme: 'dark' })

    // A text field, saved on change, trimmed.
    await openTab('profile')
    await page.locator('[data-test="display-name"]').fill('  小林 ')
    await page.locator('[data-test="display-name"]').press('Enter')
    assert.deepEqual(await lastBody('PATCH', '/api/settings', 4), { display_name: '小林' })

    // A recommendation preference (its own endpoint).
    await page.locator('[data-test="recommend-weekly"]').click()
    assert.deepEqual(await lastBody('PATCH', '/api/recommend/prefs', 1), { weekly_enabled: false })

    // The float tab: select, checkbox, a clamped number, a list and a recorded shortcut.
    await openTab('float')
    await choose('header-ui', '版本2')
    assert.deepEqual(await lastBody('PATCH', '/api/settings', 5), { project_mode_header_ui: 'v2' })
    await page.locator('[data-test="edge-hide"]').click()
    assert.deepEqual(await lastBody('PATCH', '/api/settings', 6), { project_mode_edge_hide: true })
    const delay = page.locator('[data-test="edge-delay"] input')
    await delay.fill('50')
    await delay.press('Enter')
    assert.deepEqual(await lastBody('PATCH', '/api/settings', 7), { project_mode_edge_hide_delay_ms: 300 })
    await page.locator('[data-test="group-auto_scan_folders"]').click()
    assert.deepEqual(await lastBody('PATCH', '/api/settings', 8), {
      project_mode_expand_groups: ['folders', 'websites', 'applications', 'auto_scan_folders'],
    })
    await startRecording('quick-add-record')
    await page.locator('[data-test="quick-add"]', { hasText: '等待按键…' }).waitFor()
    await page.keyboard.press('Control+Shift+KeyS')
    assert.deepEqual(await lastBody('PATCH', '/api/settings', 9), { project_mode_quick_add_shortcut: 'Ctrl+Shift+S' })
    await page.locator('[data-test="quick-add"]', { hasText: 'Ctrl+Shift+S' }).waitFor()
    // The other shortcut's key is refused before any request.
    await startRecording('quick-note-record')
    await page.keyboard.press('Control+Shift+KeyS')
    await toast('不能与「快捷添加」使用同一按键，请另选')
    assert.equal((await bodies('PATCH', '/api/settings')).length, 9)

    // The library settings go as the whole writable record with the change over it.
    await openTab('library')
    await choose('import-mode', '移动（整理后删除源文件）')
    const library = await lastBody('PUT', '/api/library/settings', 1)
    assert.equal(Object.keys(library).length, 29)
    assert.equal(library.import_mode, 'move')
    assert.ok(!('resolved_library_root' in library))

    // The blacklists are saved as a whole list.
    await openTab('blacklist')
    await page.locator('[data-test="save-blacklists"]').click()
    const saved = await lastBody('PUT', '/api/library/scan-blacklists', 1)
    assert.equal((saved.blacklists as unknown[]).length, 2)

    for (const [key] of TABS) {
      await openTab(key)
      await screenshot(page, `settings-${key}-dark`)
    }
    await closeSettings()
    await screenshot(page, 'main-window-dark')
  })

  it('keeps a theme chosen while the dialog still loads', async () => {
    // The load answers late; a keyboard user can reach the select under its mask meanwhile.
    await suite.standIn.api.addFault({ method: 'GET', path: '/api/autostart', times: 1, delayMs: 1500 })
    await page.getByRole('button', { name: '设置', exact: true }).click()
    await dialog().waitFor()
    const mask = page.locator('.settings-dialog .el-loading-mask:visible')
    await mask.waitFor()
    await page.locator('[data-test="theme"] input').focus()
    await page.keyboard.press('ArrowDown')
    await page.locator('.el-select-dropdown__item:visible', { hasText: '浅色' }).click()
    assert.equal(await mask.count(), 1, 'chosen while the dialog still loads')
    await toast('已切换外观为浅色')
    await waitFor('the dialog to load', async () => (await mask.count()) === 0)
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), false)
    assert.equal(await page.locator('[data-test="theme"] .el-select__selected-item:not(.is-hidden)').first().textContent(), '浅色')
    const hints = await bridgeCalls(page, 'persist_startup_theme_hint')
    assert.deepEqual(hints.at(-1)?.args, { theme: 'light' })
    const stored = await suite.standIn.api.state<{ settings: Record<string, unknown> }>()
    assert.equal(stored.settings.ui_theme, 'light')
    // Back to the dark theme the later tests start from.
    await choose('theme', '深色')
    await toast('已切换外观为深色')
    await closeSettings()
  })

  it('puts the old value back when a save fails', async () => {
    await openSettings()
    await suite.standIn.api.addFault({ method: 'PATCH', path: '/api/settings', times: 1, status: 500, body: { detail: '磁盘已满' } })
    const caret = page.locator('[data-test="caret-keepalive"]')
    await caret.click()
    await toast('磁盘已满')
    await waitFor('the checkbox to be unticked again', async () => !(await caret.locator('input').isChecked()))
    const stored = await suite.standIn.api.state<{ settings: Record<string, unknown> }>()
    assert.equal(stored.settings.main_window_caret_keepalive, false)

    await openTab('library')
    await suite.standIn.api.addFault({ method: 'PUT', path: '/api/library/settings', times: 1, status: 500, reason: '' })
    const embedding = page.locator('[data-test="qa-embedding"]')
    await embedding.click()
    await toast('请求失败 (500)')
    await waitFor('the library checkbox to be unticked again', async () => !(await embedding.locator('input').isChecked()))
    await closeSettings()
  })

  it('keeps a watched-folder row being filled in through another save, and shows the index time locally', async () => {
    await openSettings()
    await openTab('library')
    const watch = page.locator('[data-test="download-watch"]')
    if (!(await watch.locator('input').isChecked())) {
      await watch.click()
      await toast('已开启下载监控')
    }
    const rows = page.getByPlaceholder('例如 /home/你/Downloads')
    const before = await rows.count()
    await page.locator('[data-test="add-watch-path"]').click()
    await waitFor('the new empty row', async () => (await rows.count()) === before + 1)
    const puts = (await bodies('PUT', '/api/library/settings')).length
    await page.locator('[data-test="qa-embedding"]').click()
    await lastBody('PUT', '/api/library/settings', puts + 1)
    await toast('语义')
    assert.equal(await rows.count(), before + 1, 'the row being filled in is still there')
    assert.equal(await rows.last().inputValue(), '')

    await page.getByRole('button', { name: '重建检索索引' }).click()
    const line = await waitFor('the index time', async () => {
      const text = await dialog().getByText(/更新于/).first().textContent()
      return text ?? null
    })
    assert.match(line, /更新于 \d{4}\/\d{2}\/\d{2} \d{2}:\d{2}/)
    assert.doesNotMatch(line, /\dT\d/)
    await closeSettings()
  })

  it('sends the user to sign in when the back end has no cloud session', async () => {
    await suite.standIn.api.post('/__stub/switches', { sessionRequired: 'always' })
    await page.getByRole('button', { name: '设置', exact: true }).click()
    await toast('请先登录后再使用设置')
    await page.waitForURL((url) => url.pathname === '/login')
    await suite.standIn.api.post('/__stub/switches', { sessionRequired: 'off' })
  })
})
