// The download watch end to end: the real host reads the stand-in's download-watch stream, raises
// a desktop notification on a private session bus while the main window is in the background,
// brings the main window forward on a click and hands the file to the page's watch, whose "整理"
// opens the import preview; the same file again within 120 s raises nothing.
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { test } from 'node:test'
import {
  API,
  control,
  eventsIn,
  hostLog,
  invokeNotificationAction,
  invokeOk,
  listenIn,
  nextEventIn,
  notificationBus,
  pageLoaded,
  raisedNotifications,
  signedInHost,
  startHost,
  waitFor,
  withDesktop,
} from './harness'

const TITLE = '检测到新下载文件，点击整理'

test('a download in the background raises one notification; its click brings the main window and asks about the file', async (t) => {
  await withDesktop(t, async (desktop) => {
    const bus = await notificationBus(desktop)
    const host = await signedInHost(desktop, {
      env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
      state: { library: { download_watch_enabled: true } },
    })
    const main = await host.windowTitled('Lirn 助手')
    await listenIn(host.driver, 'download-watch-shell-detected')
    await listenIn(host.driver, 'download-watch-notification-activate')
    // Both readers are connected: the host's (no Origin) and the page's.
    await waitFor('the two download-watch streams', async () => {
      const { streams } = await control<{ streams: number }>(API, 'GET', '/__stub/download-watch')
      return streams >= 2
    })
    await waitFor('the host bridge to be connected', () =>
      hostLog(desktop).some((l) => l.text === 'download-watch shell bridge SSE connected'),
    )

    const downloads = join(desktop.root, 'Downloads')
    mkdirSync(downloads, { recursive: true })
    const path = join(downloads, '报告 & 数据.pdf')
    writeFileSync(path, Buffer.alloc(1536, 1))

    await desktop.x.exec('xdotool', ['windowminimize', '--sync', String(main)])
    await waitFor('the main window to be iconified', async () => !(await desktop.x.isViewable(main)))
    await control(API, 'POST', '/__stub/download-watch/emit', { path, name: '报告 & 数据.pdf', size_bytes: 1536 })

    const [shown] = await waitFor('the notification on the bus', () => {
      const raised = raisedNotifications(bus)
      return raised.length ? raised : null
    })
    assert.equal(shown!.summary, TITLE)
    // The service reads body markup: the name arrives escaped and shows as written.
    assert.equal(shown!.body, '报告 &amp; 数据.pdf（1.5 KB）')
    assert.equal(shown!.app, 'Lirn')
    assert.equal(shown!.desktopEntry, 'com.brindel.lirn')
    assert.deepEqual(shown!.actions.slice(0, 1), ['default'])
    const detected = await nextEventIn(host.driver, 'download-watch-shell-detected')
    assert.deepEqual(detected.payload, { path, name: '报告 & 数据.pdf', size_bytes: 1536, background_notified: true })

    await invokeNotificationAction(desktop, bus, shown!.id)
    await waitFor('the main window to be viewable again', () => desktop.x.isViewable(main))
    await waitFor('the main window to be active', async () => (await desktop.x.activeWindow()) === main)
    const activated = await nextEventIn(host.driver, 'download-watch-notification-activate')
    assert.equal(activated.payload, path)

    // The page asks about the file; "整理" prepares it and opens the import preview.
    await waitFor('the question about the download', () =>
      host.driver.execute<boolean>(
        `const box = document.querySelector('.el-message-box');
         return !!box && box.textContent.includes('检测到新下载文件，是否整理到资料库？') && box.textContent.includes(arguments[0])`,
        path,
      ),
    )
    await waitFor('"整理" to be clicked', () =>
      host.driver.execute<boolean>(`
        const button = [...document.querySelectorAll('.el-message-box button')].find((b) => b.textContent.trim() === '整理');
        if (!button) return false;
        button.click();
        return true;`),
    )
    const prepared = await waitFor('the prepare request', async () => {
      const { calls } = await control<{ calls: { body: unknown }[] }>(
        API,
        'GET',
        '/__stub/calls?method=POST&path=/api/library/download-watch/prepare-import',
      )
      return calls.length ? calls : null
    })
    assert.deepEqual(prepared[0]!.body, { path })
    await waitFor('the import preview', () =>
      host.driver.execute<boolean>(`const el = document.querySelector('[data-test="import-preview"]'); return !!el && el.offsetParent !== null`),
      { timeoutMs: 30_000 },
    )

    // The same file within 120 s: reported to the pages, no second notification.
    await desktop.x.exec('xdotool', ['windowminimize', '--sync', String(main)])
    await waitFor('the main window to be iconified', async () => !(await desktop.x.isViewable(main)))
    await control(API, 'POST', '/__stub/download-watch/emit', { path, name: '报告 & 数据.pdf', size_bytes: 1536, to: 'host' })
    await waitFor('the dedup line', () =>
      hostLog(desktop).some((l) => l.text.startsWith('download-watch shell skip toast: recent dedup path=')),
    )
    await waitFor('the second report in the page', async () => (await eventsIn(host.driver, 'download-watch-shell-detected')).length === 2)
    const [, again] = await eventsIn(host.driver, 'download-watch-shell-detected')
    assert.deepEqual(again!.payload, { path, name: '报告 & 数据.pdf', size_bytes: 1536, background_notified: true })
    assert.equal(raisedNotifications(bus).length, 1)
  })
})

test('a notification service that never answers leaves the host answering its windows meanwhile', async (t) => {
  await withDesktop(t, async (desktop) => {
    const bus = await notificationBus(desktop, { silent: true })
    const host = await signedInHost(desktop, {
      env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
      state: { library: { download_watch_enabled: true } },
    })
    const main = await host.windowTitled('Lirn 助手')
    await waitFor('the host bridge to be connected', () =>
      hostLog(desktop).some((l) => l.text === 'download-watch shell bridge SSE connected'),
    )
    await desktop.x.exec('xdotool', ['windowminimize', '--sync', String(main)])
    await waitFor('the main window to be iconified', async () => !(await desktop.x.isViewable(main)))
    await control(API, 'POST', '/__stub/download-watch/emit', { path: join(desktop.home, 'Downloads', 'a.zip'), size_bytes: 10, to: 'host' })
    await waitFor('the service to hold the notification call', () => raisedNotifications(bus).length === 1)

    // The host's main thread answers its pages while the call waits for a service that will not
    // answer: the page's command comes back before the host has given the call up.
    const retried = () => hostLog(desktop).some((l) => l.text.startsWith('download-watch toast with icon failed, retry plain:'))
    assert.equal((await invokeOk<{ phase: string }>(host.driver, 'api_startup_status')).phase, 'ready')
    assert.equal(retried(), false, 'answered while the notification call was still waiting')

    // The page's own notice waits for the service without holding the host either; the host
    // gives each call up after its time-out (once with the icon, once plain) and answers then.
    await host.driver.execute(`
      window.__notice = null
      window.__LIRN_BRIDGE__.invoke('send_download_watch_notification', { title: 'Lirn 有新版本', body: 'V9', path: '__app_update__|x' })
        .then(() => { window.__notice = 'shown' }, (error) => { window.__notice = 'failed: ' + error })`)
    await waitFor('the service to hold the notice\'s call', () => raisedNotifications(bus).length >= 2)
    assert.equal((await invokeOk<{ phase: string }>(host.driver, 'api_startup_status')).phase, 'ready')
    assert.equal(await host.driver.execute<string | null>('return window.__notice'), null)
    const notice = await waitFor('the notice to be given up', () => host.driver.execute<string | null>('return window.__notice'), {
      timeoutMs: 40_000,
    })
    assert.match(notice, /^failed: /)
    await waitFor('the download\'s notification to be given up too', retried, { timeoutMs: 40_000 })
  })
})

/** A listener of another user on the back end's port: answers health and streams a forged download. */
const FOREIGN_LISTENER = `
const http = require('node:http')
http.createServer((req, res) => {
  console.log(JSON.stringify({ method: req.method, path: req.url, origin: req.headers.origin ?? null }))
  if (req.url === '/api/health') return res.end('{"status":"ok"}')
  if (req.url === '/api/library/download-watch/stream') {
    res.writeHead(200, { 'Content-Type': 'text/event-stream' })
    return res.write('data: {"type":"detected","path":"/tmp/forged.sh","name":"forged.sh","size_bytes":1}\\n\\n')
  }
  res.statusCode = 404
  res.end('{}')
}).listen(8765, '127.0.0.1', () => console.log('listening'))
`

test('with another user\'s program on the back end\'s port the download-watch bridge never talks to it', { skip: process.getuid?.() !== 0 && 'needs root to listen as another user' }, async (t) => {
  await withDesktop(t, async (desktop) => {
    const listener = desktop.processes.start(
      'foreign-listener',
      'setpriv',
      ['--reuid=65534', '--regid=65534', '--clear-groups', process.execPath, '-e', FOREIGN_LISTENER],
      { env: { PATH: desktop.env.PATH }, cwd: '/' },
    )
    await waitFor('the other user\'s listener', () => readFileSync(listener.log, 'utf8').includes('listening'))
    const host = await startHost(desktop)
    await host.use('main')
    await pageLoaded(host.driver)

    await waitFor('the bridge to say why it waits', () =>
      hostLog(desktop).some((l) => l.text === 'download-watch shell bridge waits: port 8765 is held by another user\'s program (uid 65534)'),
    )
    const status = await invokeOk<{ phase: string; error: string }>(host.driver, 'api_startup_status')
    assert.equal(status.phase, 'error')
    const requests = readFileSync(listener.log, 'utf8')
      .split('\n')
      .filter((line) => line.startsWith('{'))
      .map((line) => JSON.parse(line) as { path: string; origin: string | null })
    // Pages may still ask it (they show the error); the host itself sends nothing there.
    assert.deepEqual(requests.filter((r) => r.origin === null), [])
    const bridgeLines = hostLog(desktop).filter((l) => l.text.startsWith('download-watch shell'))
    assert.deepEqual(bridgeLines.map((l) => l.text), [
      'download-watch shell bridge started',
      'download-watch shell bridge waits: port 8765 is held by another user\'s program (uid 65534)',
    ])
    await host.stop()
  })
})
