// Snipping as the user meets it: the shortcut from the settings captures the real X display
// through the stand-in, the host's overlay picks a region, the pin shows where the region was,
// and each entry of the pin's menu does its job through the main window.
import assert from 'node:assert/strict'
import { execFile, spawn } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { test } from 'node:test'
import { promisify } from 'node:util'
import { API, click, control, signedInHost, waitFor, waitForStatus, withDesktop, type Desktop, type Host } from './harness'
import { launchItem, projectRecord } from '../projectRecords.ts'

const run = promisify(execFile)
const OVERLAY_CLASS = 'LirnSnipOverlayWindow'
const PIN_CLASS = 'LirnSnipPinWindow'
const PROJECT = projectRecord('weekly', '周报', { sort_order: 0, txt_config_files: [launchItem('清单', '/home/user/周报/清单.txt')] })
const PROJECT_WINDOW = `project-mode-${Buffer.from('weekly').toString('hex')}`

interface SnipState {
  sessions: Array<{ id: string; width: number; height: number }>
  deleted: string[]
}

async function visibleOfClass(desktop: Desktop, name: string): Promise<number[]> {
  try {
    const out = await desktop.x.xdotool('search', '--onlyvisible', '--class', name)
    return out.split('\n').filter((l) => l.trim()).map(Number)
  } catch {
    return []
  }
}

const oneOfClass = (desktop: Desktop, name: string) =>
  waitFor(`a visible ${name}`, async () => {
    const found = await visibleOfClass(desktop, name)
    return found.length === 1 ? found[0] : null
  }, { timeoutMs: 20_000 })

function pngSize(bytes: Buffer): [number, number] {
  assert.equal(bytes.subarray(1, 4).toString('ascii'), 'PNG', 'a PNG')
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)]
}

async function clipboard(desktop: Desktop, type: string): Promise<Buffer | null> {
  try {
    const targets = await run('xclip', ['-selection', 'clipboard', '-t', 'TARGETS', '-o'], { env: desktop.env })
    if (!targets.stdout.includes(type)) return null
    const { stdout } = await run('xclip', ['-selection', 'clipboard', '-t', type, '-o'], { env: desktop.env, encoding: 'buffer', maxBuffer: 64 << 20 })
    return stdout
  } catch {
    return null
  }
}

/** Opens the pin's context menu and picks its n-th entry (1-based; 0 picks the last). */
async function pinMenu(desktop: Desktop, entry: number): Promise<void> {
  await desktop.x.xdotool('mousemove', '330', '240')
  await desktop.x.xdotool('click', '3')
  const keys = entry === 0 ? ['Up'] : Array.from({ length: entry }, () => 'Down')
  await desktop.x.xdotool('key', '--delay', '120', ...keys, 'Return')
}

const toastShown = (host: Host, text: string) =>
  waitFor(`the message "${text}"`, () =>
    host.driver.execute<boolean>(
      `return [...document.querySelectorAll('.el-message')].some((m) => m.textContent.includes(arguments[0]))`,
      text,
    ),
  )

test('the shortcut captures, a region is pinned in place, and the pin copies, saves, imports, goes into the notebook and closes', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedInHost(desktop, {
      state: {
        projectStore: { projects: [PROJECT] },
        settings: { user_identity: 'student', ui_theme: 'light', screenshot_hotkey: 'ctrl+shift+s' },
      },
      ready: '就绪 · 共 1 个项目',
    })
    // A running project: its project window.
    await click(host, '[data-project-id="weekly"] [data-test="card-launch"]')
    await waitFor('the project window', async () => (await host.webviews()).has(PROJECT_WINDOW), { timeoutMs: 30_000 })
    await host.use('main')

    // The shortcut registered from the settings starts a capture of the screen; a second press
    // while the overlay is open starts nothing.
    const overlay = await waitFor('the shortcut to open the overlay', async () => {
      await desktop.x.xdotool('key', 'ctrl+shift+s')
      return soleWindowOfClass(desktop, OVERLAY_CLASS)
    }, { timeoutMs: 30_000, intervalMs: 1_500 })
    const { width, height } = desktop.display
    assert.deepEqual(await desktop.x.geometry(overlay).then((g) => [g.x, g.y, g.width, g.height]), [0, 0, width, height])
    await desktop.x.xdotool('key', 'ctrl+shift+s')
    await desktop.screenshot('snip-flow-overlay')

    // A region and "贴图": the toolbar sits 8 px under the selection's lower left corner.
    await desktop.x.xdotool('mousemove', '200', '150', 'mousedown', '1')
    for (const [x, y] of [[260, 190], [380, 260], [500, 350]]) await desktop.x.xdotool('mousemove', String(x), String(y))
    await desktop.x.xdotool('mouseup', '1')
    await desktop.x.xdotool('mousemove', '230', '380', 'click', '1')
    const pin = await oneOfClass(desktop, PIN_CLASS)
    await waitFor('the pin over the selected place', async () => {
      const g = await desktop.x.geometry(pin)
      return g.x === 188 && g.y === 138 && g.width === 324 && g.height === 224
    })
    await waitForStatus(host, '已贴图 300×200')
    const afterPin = await control<SnipState>(API, 'GET', '/__stub/snip')
    assert.equal(afterPin.deleted.length, 1, 'one capture, deleted after the crop')
    assert.deepEqual(afterPin.sessions.map((s) => [s.width, s.height]), [[300, 200]], 'only the pin\'s crop is left')
    const pinSession = afterPin.sessions[0]!.id
    // The host read the capture's image from the stand-in itself: one read, not from the page.
    const imageReads = await control<{ calls: Array<{ headers: Record<string, string> }> }>(
      API,
      'GET',
      `/__stub/calls?method=GET&path=${encodeURIComponent(`/api/snip/sessions/${afterPin.deleted[0]}/image`)}`,
    )
    assert.deepEqual(imageReads.calls.map((c) => c.headers.origin ?? 'the host'), ['the host'])
    await desktop.screenshot('snip-flow-pinned')

    // "复制": the host copies, the main window confirms.
    await pinMenu(desktop, 1)
    const copied = await waitFor('the snip on the clipboard', () => clipboard(desktop, 'image/png'))
    assert.deepEqual(pngSize(copied), [300, 200])
    await toastShown(host, '已复制到剪贴板')

    // A question raised from the pin's menu is not hidden under the pin.
    const main = await host.windowTitled('Lirn 助手')
    const above = async (upper: number, lower: number) => {
      const order = await desktop.x.stackingOrder()
      return order.includes(upper) && order.indexOf(upper) > order.indexOf(lower)
    }

    // "另存为…": the save dialog offers the UTC-stamped name; the PNG lands where the user says.
    const folder = join(desktop.env.HOME!, 'Documents', 'Lirn资料库')
    mkdirSync(folder, { recursive: true })
    await pinMenu(desktop, 2)
    const dialog = await host.windowTitled('另存为截图', 20_000)
    await waitFor('the save dialog above the pin', () => above(dialog, pin))
    await desktop.x.xdotool('windowactivate', '--sync', String(dialog))
    await desktop.x.xdotool('key', '--delay', '80', 'ctrl+a', 'ctrl+c')
    const offered = await waitFor('the offered name', async () => (await clipboard(desktop, 'UTF8_STRING'))?.toString('utf8') ?? null)
    assert.match(offered, /^lirn-snip-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.png$/)
    const target = join(folder, offered)
    // Typed through the clipboard: xdotool cannot type the folder's Chinese name. xclip stays
    // to serve the text until the display closes.
    await new Promise<void>((done, fail) => {
      const child = spawn('xclip', ['-selection', 'clipboard', '-i'], { env: desktop.env, stdio: ['pipe', 'ignore', 'ignore'] })
      child.once('error', fail)
      child.once('exit', () => done())
      child.stdin.end(target)
    })
    await desktop.x.xdotool('key', '--delay', '80', 'ctrl+a', 'ctrl+v', 'Return')
    await waitFor('the saved PNG', () => existsSync(target))
    await waitFor('the whole PNG', () => pngSize(readFileSync(target))[0] === 300)
    await toastShown(host, '已另存为 PNG')
    await waitFor('the pin back above the main window', () => above(pin, main))

    // "导入工作记录": the only running project's record gets an image entry.
    await pinMenu(desktop, 3)
    await toastShown(host, '已导入到「周报」工作记录')
    const records = await control<{ notes: Record<string, Array<{ entries: Array<{ kind: string; text: string; attachments?: unknown[] }> }>> }>(
      API,
      'GET',
      '/__stub/project-mode',
    )
    const entries = records.notes.weekly!.flatMap((r) => r.entries)
    assert.ok(entries.some((e) => e.kind === 'image' && e.text === '截图' && e.attachments?.length === 1), JSON.stringify(entries))

    // "放入笔记本": appended to the newest journal page after the user chooses "追加".
    const { page } = await control<{ page: { id: string } }>(API, 'POST', '/api/projects/weekly/notebook/pages', {
      type: 'markdown',
      title: '今天',
      body_md: '# 今天\n\n写了周报\n\n\n',
    })
    // The question opens in the main window above the pin, which comes back on top once it is
    // answered.
    await pinMenu(desktop, 4)
    await waitFor('the question in the main window', () =>
      host.driver.execute<boolean>(`return !!document.querySelector('.el-message-box__btns .el-button--primary')`),
    )
    await waitFor('the main window above the pin', () => above(main, pin))
    await desktop.screenshot('snip-flow-question-above-pin')
    await click(host, '.el-message-box__btns .el-button--primary')
    await toastShown(host, '已插入截图到「今天」')
    await waitFor('the pin back above the main window', () => above(pin, main))
    const detail = await control<{ body_md: string }>(API, 'GET', `/api/projects/weekly/notebook/pages/${page.id}`)
    assert.match(detail.body_md, /^# 今天\n\n写了周报\n\n!\[截图\]\(\.\.\/附件\/[^)]+\)\n$/)
    await host.use('main')

    // "关闭": the pin goes and its session with it.
    await pinMenu(desktop, 0)
    await waitFor('no pin', async () => (await visibleOfClass(desktop, PIN_CLASS)).length === 0)
    await waitFor('the pin\'s session deleted', async () => (await control<SnipState>(API, 'GET', '/__stub/snip')).deleted.includes(pinSession))

    // An image the host cannot read: the capture fails with its text and leaves no session.
    await control(API, 'POST', '/__stub/faults', { method: 'GET', path: '^/api/snip/sessions/[^/]+/image$', status: 500, times: 1 })
    await desktop.x.xdotool('key', 'ctrl+shift+s')
    await toastShown(host, '无法读取截图数据')
    await waitFor('the failed capture deleted', async () => {
      const state = await control<SnipState>(API, 'GET', '/__stub/snip')
      return state.sessions.length === 0 && state.deleted.length === 3
    })
    assert.deepEqual(await visibleOfClass(desktop, OVERLAY_CLASS), [])
    await host.stop()
  })
})

async function soleWindowOfClass(desktop: Desktop, name: string): Promise<number | null> {
  const found = await visibleOfClass(desktop, name)
  return found.length === 1 ? found[0]! : null
}
