// The host's start-up and command surface end to end: the real host under Xvfb + openbox with the
// stand-in as its companion back end, driven through its pages and X.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs'
import { connect } from 'node:net'
import { join } from 'node:path'
import { test } from 'node:test'
import {
  buildDir,
  hostBinary,
  invokeIn,
  invokeOk,
  invokeNotificationAction,
  notificationBus,
  listenIn,
  nextEventIn,
  pageLoaded,
  startHost,
  waitFor,
  withDesktop,
  within,
  type Desktop,
  type Host,
} from './harness'

const PORT = 8765
const MAIN_TITLE = 'Lirn 助手'
/** How long a host may take to end on a busy machine before its exit counts as a hang. */
const EXIT_MS = 30_000

/** Whether something accepts a connection on the loopback port. */
function accepts(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port })
    socket.once('connect', () => {
      socket.destroy()
      resolve(true)
    })
    socket.once('error', () => resolve(false))
  })
}

/** Processes listening on the TCP port, from /proc (IPv4 and IPv6 tables). */
function listenerPids(port: number): number[] {
  const inodes = new Set<string>()
  const hex = port.toString(16).toUpperCase().padStart(4, '0')
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    for (const line of readFileSync(table, 'utf8').split('\n').slice(1)) {
      const fields = line.trim().split(/\s+/)
      if (fields.length > 9 && fields[1].endsWith(`:${hex}`) && fields[3] === '0A') inodes.add(fields[9])
    }
  }
  const pids: number[] = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      for (const fd of readdirSync(`/proc/${entry}/fd`)) {
        const target = readlinkSync(`/proc/${entry}/fd/${fd}`)
        const inode = /^socket:\[(\d+)\]$/.exec(target)?.[1]
        if (inode && inodes.has(inode)) {
          pids.push(Number(entry))
          break
        }
      }
    } catch {
      // gone, or not ours to read
    }
  }
  return pids
}

function alive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    return !['Z', 'X'].includes(stat.slice(stat.lastIndexOf(')') + 2)[0])
  } catch {
    return false
  }
}

/** The host's log file in the test's home (no APPDATA or USERPROFILE in a test's environment). */
function logFile(desktop: Desktop): string {
  return join(desktop.home, 'AppData/Roaming/Brindel/logs/lirn-host.log')
}

function logText(desktop: Desktop): string {
  return existsSync(logFile(desktop)) ? readFileSync(logFile(desktop), 'utf8') : ''
}

function waitForLog(desktop: Desktop, text: string, timeoutMs = 15_000) {
  return waitFor(`the log line "${text}"`, () => logText(desktop).includes(text), { timeoutMs })
}

/** The back end's port must be free: the host under test starts its own companion there. */
async function portIsFree(): Promise<void> {
  await waitFor(`port ${PORT} to be free`, async () => !(await accepts(PORT)), { timeoutMs: 10_000 })
}

async function startWithMain(desktop: Desktop, env: Record<string, string | undefined> = {}) {
  await portIsFree()
  const host = await startHost(desktop, { env: { LIRN_STUB_DATA_DIR: join(desktop.root, 'stand-in'), ...env } })
  await host.use('main')
  await pageLoaded(host.driver)
  const main = await host.windowTitled(MAIN_TITLE)
  await waitFor('the main window to be viewable', () => desktop.x.isViewable(main))
  return { host, main }
}

async function waitReady(host: Host): Promise<void> {
  await waitFor(
    'the back end to be ready',
    async () => ((await invokeOk<{ phase: string }>(host.driver, 'api_startup_status')).phase === 'ready' ? true : null),
    { timeoutMs: 40_000, intervalMs: 100 },
  )
}

test('the page sees the back end go from starting to ready; the host probed it without an Origin', async (t) => {
  await withDesktop(t, async (desktop) => {
    const requests = join(desktop.root, 'requests.jsonl')
    // The stand-in refuses connections for its first 4 s, so the page meets "starting" first.
    const { host } = await startWithMain(desktop, { LIRN_STUB_LISTEN_DELAY_MS: '4000', LIRN_STUB_REQUEST_LOG: requests })
    const phases: string[] = []
    await waitFor(
      'the phase "ready"',
      async () => {
        const status = await invokeOk<{ phase: string; error: string | null }>(host.driver, 'api_startup_status')
        assert.equal(status.error, null)
        if (phases.at(-1) !== status.phase) phases.push(status.phase)
        return status.phase === 'ready'
      },
      { timeoutMs: 40_000, intervalMs: 100 },
    )
    assert.deepEqual(phases, ['starting', 'ready'])
    assert.deepEqual(await invokeIn(host.driver, 'api_startup_error'), { ok: true, value: null })

    const seen = readFileSync(requests, 'utf8')
      .split('\n')
      .filter(Boolean)
      .map((line) => JSON.parse(line) as { path: string; headers: Record<string, string> })
    const probes = seen.filter((r) => r.path === '/api/health' && !r.headers.origin)
    assert.ok(probes.length >= 1, 'the host asked /api/health')
    assert.equal(probes[0].headers.connection, 'close')
    const log = logText(desktop)
    assert.ok(log.includes('INFO app_lib: Logging ready'), 'logging ready line')
    assert.ok(log.includes('Lirn API subprocess started'))
    assert.ok(log.includes('Lirn API ready'))
    assert.ok(log.indexOf('Logging ready') < log.indexOf('Lirn API subprocess started'))
  })
})

test('a second start exits 0 and brings the minimised main window forward', async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host, main } = await startWithMain(desktop)
    await desktop.x.exec('xdotool', ['windowminimize', '--sync', String(main)])
    await waitFor('the main window to be iconified', async () => !(await desktop.x.isViewable(main)))

    const second = desktop.processes.start('lirn-second', hostBinary(), ['--ignored', 'argument'], {
      env: desktop.env,
      cwd: desktop.home,
    })
    assert.equal(await within('the second start to exit', EXIT_MS, second.exited), 0)
    await waitFor('the main window to be viewable again', () => desktop.x.isViewable(main))
    await waitFor('the main window to be active', async () => (await desktop.x.activeWindow()) === main)
    await waitForLog(desktop, 'Single-instance: focused existing main window.')
    assert.equal((await desktop.x.windowsOfPid(second.pid)).length, 0, 'no window of its own')
    assert.ok(host.process?.running(), 'the first instance keeps running')
  })
})

test('a folder in the way of the hand-over socket and a slow client of it block no start', async (t) => {
  await withDesktop(t, async (desktop) => {
    // Something of ours where the socket goes: moved aside, not lost.
    const socketPath = join(desktop.env.XDG_RUNTIME_DIR!, 'com.brindel.lirn.sock')
    mkdirSync(join(socketPath, 'kept'), { recursive: true })
    const { host } = await startWithMain(desktop)
    assert.ok(existsSync(join(`${socketPath}.moved-1`, 'kept')), 'the folder was moved aside')

    // A client that connects and trickles a byte now and then holds up neither the primary nor a
    // second start.
    const slow = connect({ path: socketPath })
    await new Promise<void>((resolve, reject) => slow.once('connect', resolve).once('error', reject))
    slow.on('error', () => undefined)
    const trickle = setInterval(() => slow.write('x'), 300)
    t.after(() => {
      clearInterval(trickle)
      slow.destroy()
    })
    const second = desktop.processes.start('lirn-second', hostBinary(), [], { env: desktop.env, cwd: desktop.home })
    assert.equal(await second.exited, 0)
    await waitForLog(desktop, 'Single-instance: focused existing main window.')
    assert.ok(host.process?.running(), 'the first instance keeps running')
  })
})

test('two starts at the same moment leave exactly one running instance', async (t) => {
  await withDesktop(t, async (desktop) => {
    await portIsFree()
    const env = { ...desktop.env, LIRN_STUB_DATA_DIR: join(desktop.root, 'stand-in') }
    const first = desktop.processes.start('lirn-a', hostBinary(), [], { env, cwd: desktop.home })
    const second = desktop.processes.start('lirn-b', hostBinary(), [], { env, cwd: desktop.home })
    const ended = await within(
      'one of the two starts to exit',
      EXIT_MS,
      Promise.race([first.exited.then(() => first), second.exited.then(() => second)]),
    )
    assert.equal(await ended.exited, 0)
    const primary = ended === first ? second : first
    const mains = await waitFor('the primary instance to show its main window', async () => {
      const viewable = []
      for (const id of await desktop.x.windowsOfPid(primary.pid)) if (await desktop.x.isViewable(id)) viewable.push(id)
      return viewable.length ? viewable : null
    })
    assert.equal(mains.length, 1)
    assert.ok(primary.running(), 'the primary keeps running')
    assert.equal((await desktop.x.windowsOfPid(ended.pid)).length, 0)
  })
})

test('closing the main window stops the companion, frees the port and exits 0', async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host, main } = await startWithMain(desktop)
    await waitReady(host)
    const companions = listenerPids(PORT)
    assert.equal(companions.length, 1, `one listener on ${PORT}: ${companions}`)

    // A notebook window closing does not quit.
    await invokeOk(host.driver, 'webview:create_webview_window', {
      options: { label: 'notebook-6162', url: '/notebook/ab?name=甲', title: '笔记本', width: 800, height: 600 },
    })
    await invokeOk(host.driver, 'window:close', { label: 'notebook-6162' })
    await waitFor('the notebook window to be gone', async () =>
      !(await invokeOk<string[]>(host.driver, 'window:get_all_windows')).includes('notebook-6162'),
    )
    assert.ok(host.process?.running())

    // Alt+F4 through the window manager: the main window's close request.
    await desktop.x.exec('xdotool', ['windowactivate', '--sync', String(main), 'key', '--clearmodifiers', 'alt+F4'])
    assert.equal(await within('the host to exit', EXIT_MS, host.process!.exited), 0)
    await waitFor('the companion to be gone', () => companions.every((pid) => !alive(pid)))
    assert.equal(await accepts(PORT), false, 'nothing listens on the port')
    const log = logText(desktop)
    assert.ok(log.includes('Main window close requested; quitting Lirn (floaters + API)'))
    assert.ok(log.includes('Stopping Lirn API sidecar'))
    assert.equal(log.split('Ensuring Lirn API listener on port 8765 is stopped').length - 1, 1, 'stopped once')
    assert.ok(!log.includes('Failed to close window'))
  })
})

test('a host killed outright takes its companion with it', async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host } = await startWithMain(desktop)
    await waitReady(host)
    const companions = listenerPids(PORT)
    assert.equal(companions.length, 1, `one listener on ${PORT}: ${companions}`)
    assert.ok(!companions.includes(host.pid))

    // No exit path runs: the companion must go because its parent went.
    process.kill(host.pid, 'SIGKILL')
    await waitFor('the companion to be gone', () => companions.every((pid) => !alive(pid)), { timeoutMs: 10_000 })
    await portIsFree()
  })
})

test('minimising the main window hides its web view and restoring shows it', async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host, main } = await startWithMain(desktop)
    await desktop.x.exec('xdotool', ['windowminimize', '--sync', String(main)])
    await waitForLog(desktop, '[focus-probe] set-is-visible label=main visible=false ok')
    assert.ok(logText(desktop).includes('[focus-probe] resized-minimized label=main size=0x0'))

    await desktop.x.exec('xdotool', ['windowactivate', '--sync', String(main)])
    await waitForLog(desktop, '[focus-probe] set-is-visible label=main visible=true ok')
    assert.ok(logText(desktop).includes('[focus-probe] resized-restored label=main'))
    // The restored page runs and answers again, and was woken on focus.
    await waitForLog(desktop, '[focus-probe] wakeup-eval label=main ok')
    assert.equal(await host.driver.execute<string>('return document.visibilityState'), 'visible')
  })
})

test('a notebook window widens itself by logical pixels and hears the width it got', async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host } = await startWithMain(desktop)
    const label = 'notebook-6162'
    await invokeOk(host.driver, 'webview:create_webview_window', {
      // The notebook page names its window after the project, so the window is found by that name.
      options: { label, url: '/notebook/ab?name=甲', title: '笔记本 · 甲', width: 900, height: 600, x: 100, y: 100 },
    })
    await host.use(label)
    const notebook = await host.windowTitled('笔记本 · 甲')
    const before = (await desktop.x.geometry(notebook)).width
    const answer = await invokeOk<{ appliedLogical: number; beforeOuterLogical: number; afterOuterLogical: number }>(
      host.driver,
      'notebook_adjust_width_by',
      { deltaLogical: 240 },
    )
    assert.equal(answer.appliedLogical, 240)
    assert.equal(answer.afterOuterLogical - answer.beforeOuterLogical, 240)
    await waitFor('the wider window', async () => (await desktop.x.geometry(notebook)).width === before + 240)
    const refused = await invokeIn(host.driver, 'notebook_adjust_width_by', { deltaLogical: 12.5 })
    assert.equal(refused.ok, false)
    assert.match(String((refused as { error: string }).error), /^invalid args `deltaLogical` for command `notebook_adjust_width_by`/)
  })
})

test('open_logs_dir creates the logs folder and hands it to the desktop opener', async (t) => {
  await withDesktop(t, async (desktop) => {
    const bin = join(desktop.root, 'bin')
    const record = join(desktop.root, 'opened.txt')
    mkdirSync(bin, { recursive: true })
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${record}'\n`)
    chmodSync(join(bin, 'xdg-open'), 0o755)
    const appdata = join(desktop.root, 'roaming 资料')
    const { host } = await startWithMain(desktop, { PATH: `${bin}:${process.env.PATH}`, APPDATA: appdata })
    const logs = join(appdata, 'Brindel/logs')
    assert.deepEqual(await invokeIn(host.driver, 'open_logs_dir'), { ok: true, value: null })
    assert.ok(existsSync(logs))
    // The opener's line is complete once its newline is there (the shell creates the file first).
    const opened = await waitFor('the opener to run', () => {
      const text = existsSync(record) ? readFileSync(record, 'utf8') : ''
      return text.endsWith('\n') ? text : null
    })
    assert.equal(decodeURIComponent(new URL(opened.trim()).pathname), logs)
  })
})

test('a global shortcut registered by the page fires on a key press', async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host } = await startWithMain(desktop)
    await listenIn(host.driver, 'lirn://global-shortcut')
    await invokeOk(host.driver, 'global-shortcut:register', { shortcuts: ['Ctrl+Shift+F9'] })
    assert.deepEqual(await invokeIn(host.driver, 'global-shortcut:is_registered', { shortcut: 'ctrl+shift+f9' }), {
      ok: true,
      value: true,
    })
    await desktop.x.exec('xdotool', ['key', 'ctrl+shift+F9'])
    const pressed = await nextEventIn(host.driver, 'lirn://global-shortcut', (e) => (e.payload as { state: string }).state === 'Pressed')
    assert.equal((pressed.payload as { shortcut: string }).shortcut, 'Ctrl+Shift+F9')

    // A key another X client holds is refused.
    const holder = spawn(join(buildDir(), 'test-tools/lirn-test-key-grabber'), ['F8'], { env: desktop.env, stdio: ['ignore', 'pipe', 'inherit'] })
    try {
      await waitFor('the other program to hold F8', () => new Promise<boolean>((resolve) => {
        holder.stdout.once('data', () => resolve(true))
      }))
      const refused = await invokeIn(host.driver, 'global-shortcut:register', { shortcuts: ['F8'] })
      assert.equal(refused.ok, false)
      assert.match(String((refused as { error: string }).error), /already taken by another program/)
    } finally {
      holder.kill('SIGKILL')
    }
  })
})

test('a notification with an action is raised on the session bus and its activation comes back', async (t) => {
  await withDesktop(t, async (desktop) => {
    const bus = await notificationBus(desktop)
    const { host } = await startWithMain(desktop, { DBUS_SESSION_BUS_ADDRESS: bus.address })
    await listenIn(host.driver, 'lirn://notification-action')
    await invokeOk(host.driver, 'notification:register_action_types', {
      types: [{ id: 'download', actions: [{ id: 'tidy', title: '整理' }] }],
    })
    await invokeOk(host.driver, 'notification:notify', {
      options: { id: 3, title: '检测到新下载文件，点击整理', body: 'a.zip', actionTypeId: 'download', extra: { path: '/tmp/a.zip' } },
    })
    const raised = await waitFor('the notification at the service', () =>
      existsSync(bus.log) && readFileSync(bus.log, 'utf8').trim(),
    )
    const shown = JSON.parse(raised.split('\n')[0]) as { id: number; app: string; summary: string; actions: string[]; desktopEntry: string }
    assert.equal(shown.summary, '检测到新下载文件，点击整理')
    assert.equal(shown.app, 'Lirn')
    assert.equal(shown.desktopEntry, 'com.brindel.lirn')
    assert.deepEqual(shown.actions, ['default', '', 'tidy', '整理'])

    await invokeNotificationAction(desktop, bus, shown.id, 'tidy')
    const action = await nextEventIn(host.driver, 'lirn://notification-action')
    assert.deepEqual(action.payload, { actionId: 'tidy', actionTypeId: 'download', id: 3, extra: { path: '/tmp/a.zip' } })
    assert.equal(action.windowLabel, 'main')
  })
})
