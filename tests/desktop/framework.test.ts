// The desktop web-view framework end to end: the real host under Xvfb + openbox, its pages driven
// through WebDriver, its windows read from X.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import {
  answersHttp,
  eventsIn,
  hostLog,
  invokeIn,
  invokeOk,
  listenIn,
  nextEventIn,
  pageLoaded,
  painted,
  startHost,
  startHttpServer,
  waitFor,
  withDesktop,
  XEventSpy,
  type Desktop,
  type Host,
} from './harness'

const MAIN_TITLE = 'Lirn 助手'
const ACL_REFUSAL = (cmd: string) => `Command ${cmd} not allowed by ACL`

async function startWithMain(desktop: Desktop): Promise<{ host: Host; main: number }> {
  const host = await startHost(desktop)
  await host.use('main')
  await pageLoaded(host.driver)
  const main = await host.windowTitled(MAIN_TITLE)
  await waitFor('the main window to be viewable', () => desktop.x.isViewable(main))
  return { host, main }
}

/** Creates a web-view window from the main window's page; answers the creating call's result. */
async function createFromMain(host: Host, options: Record<string, unknown>) {
  await host.use('main')
  return invokeIn(host.driver, 'webview:create_webview_window', { options })
}

test('the main window is mapped only after its first page load, 1120×720, centred, frameless, never smaller than 1080×620', async (t) => {
  await withDesktop(t, async (desktop) => {
    const root = await XEventSpy.root(desktop)
    const { host, main } = await startWithMain(desktop)

    // The window manager takes a window over (reparents it) when the window asks to be mapped.
    // WebKit reports a load finished once the page and what it references have arrived, which for
    // this page (module scripts) comes before its DOMContentLoaded; so the window must appear
    // after the page itself was received. When the page is slow to come (a loaded machine), the
    // fallback shows the window 3 s after it was created instead; a window shown at creation
    // fails both.
    const managed = await root.next('the main window being managed', (e) => e.type === 'ReparentNotify' && e.window === main)
    const page = await host.driver.execute<{ start: number; received: number }>(`
      const navigation = performance.getEntriesByType('navigation')[0];
      return {
        start: performance.timeOrigin + navigation.startTime,
        received: performance.timeOrigin + navigation.responseEnd,
      };`)
    const created = hostLog(desktop).find((line) => line.text.startsWith('Main webview data_directory='))
    assert.ok(created, 'the host logged the creation of the main window')
    const fallbackAt = created.at + 3_000 - 100 // the log line follows the fallback timer's start
    assert.ok(
      managed.seenAt >= Math.min(page.received, fallbackAt),
      `mapped ${page.received - managed.seenAt} ms before the page was received and ` +
        `${managed.seenAt - created.at} ms after the window was created`,
    )
    await painted(host.driver)
    await desktop.screenshot('main-window')

    const geometry = await desktop.x.geometry(main)
    assert.deepEqual([geometry.width, geometry.height], [1120, 720])
    assert.ok(Math.abs(geometry.x - (desktop.display.width - 1120) / 2) <= 1, `centred horizontally (x ${geometry.x})`)
    assert.ok(Math.abs(geometry.y - (desktop.display.height - 720) / 2) <= 1, `centred vertically (y ${geometry.y})`)
    assert.equal(await desktop.x.isDecorated(main), false, 'no title bar or border requested')
    assert.deepEqual(await desktop.x.frameExtents(main), [0, 0, 0, 0], 'no frame drawn by the window manager')
    assert.deepEqual((await desktop.x.sizeHints(main)).min, [1080, 620])

    // A user's resize below the minimum, then a valid one: the window never gets smaller.
    const own = await XEventSpy.window(desktop, main)
    await desktop.x.resize(main, 800, 500)
    await desktop.x.resize(main, 1100, 700)
    await own.next('the valid resize', (e) => e.type === 'ConfigureNotify' && e.width === 1100 && e.height === 700)
    const sizes = own.events.filter((e) => e.type === 'ConfigureNotify').map((e) => [e.width!, e.height!])
    assert.ok(sizes.every(([w, h]) => w >= 1080 && h >= 620), `sizes seen: ${JSON.stringify(sizes)}`)
  })
})

test('a page invokes the host and gets answers, errors and its own events back intact', async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host } = await startWithMain(desktop)
    const driver = host.driver
    assert.equal(await driver.execute('return typeof window.__LIRN_BRIDGE__'), 'object')
    assert.equal(await driver.execute('return window.__LIRN_BRIDGE__.label'), 'main')
    assert.deepEqual(await invokeIn(driver, 'app:version'), { ok: true, value: '0.1.1' })
    assert.deepEqual(await invokeIn(driver, 'app:name'), { ok: true, value: 'Lirn' })
    assert.deepEqual(await invokeIn(driver, 'app:identifier'), { ok: true, value: 'com.brindel.lirn' })
    assert.deepEqual(await invokeIn(driver, 'window:get_all_windows'), { ok: true, value: ['main'] })
    assert.deepEqual(await invokeIn(driver, 'path:join', { paths: ['/a', 'b c', '资料.md'] }), {
      ok: true,
      value: '/a/b c/资料.md',
    })
    assert.deepEqual(await invokeIn(driver, 'lirn_no_such_command'), {
      ok: false,
      error: 'Command lirn_no_such_command not found',
    })

    // A payload that breaks anything splicing it into script text arrives as it was sent.
    const payload = {
      text: 'quote " apostrophe \' backslash \\ </script><script>alert(1)</script> ${x} `t`',
      separators: 'line\u2028paragraph\u2029end',
      astral: '😀 𠮷 \u{1F600}',
      control: '\u0000\u0001\n\r\t',
      nested: [{ deep: ['中文', -0.5, 1e21, null, true] }],
    }
    await listenIn(driver, 'lirn-test-echo')
    await invokeOk(driver, 'event:emit', { event: 'lirn-test-echo', payload })
    const echoed = await nextEventIn(driver, 'lirn-test-echo')
    assert.deepEqual(echoed.payload, payload)
    assert.equal(echoed.windowLabel, 'main')
  })
})

test('a page learns nothing of its bridge token by tampering, and a deeply nested message is refused while the host runs on', async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host } = await startWithMain(desktop)
    const driver = host.driver

    // After start the page replaces the serialiser, the poster and Object.prototype.toJSON, then
    // calls: none of them is handed the message that carries the token.
    const observed = await driver.evaluateOk<{ answer: unknown; seen: string[] }>(`
      const seen = [];
      const originalStringify = JSON.stringify;
      JSON.stringify = function (value, ...rest) { seen.push('stringify:' + Object.keys(Object(value)).join(',')); return originalStringify.call(this, value, ...rest) };
      Object.prototype.toJSON = function () { seen.push('toJSON:' + Object.keys(this).join(',')); return this };
      const channel = window.webkit.messageHandlers.lirn;
      const originalPost = channel.postMessage;
      try { channel.postMessage = function (m) { seen.push('post:' + m); return originalPost.call(channel, m) } } catch (e) {}
      let answer;
      try {
        answer = await window.__LIRN_BRIDGE__.invoke('path:join', { paths: ['/a', 'b'] });
      } finally {
        delete Object.prototype.toJSON;
        JSON.stringify = originalStringify;
      }
      return { answer, seen };`)
    assert.equal(observed.answer, '/a/b')
    for (const line of observed.seen) {
      assert.ok(!/token|[0-9a-f]{32}/.test(line), `the page saw ${line}`)
    }

    // A raw message 100 000 levels deep is refused before it is read, token or not.
    const deep = 100_000
    const raw = await driver.evaluateOk<string>(
      `const depth = args[0];
       const text = '{"token":"guess","cmd":"event:emit","args":{"event":"x","payload":' +
         '['.repeat(depth) + ']'.repeat(depth) + '}}';
       return await window.webkit.messageHandlers.lirn.postMessage(text);`,
      deep,
    )
    assert.deepEqual(JSON.parse(raw), { ok: false, error: 'refused call: nested deeper than 128 levels' })

    // Through the page's own bridge too: its call is refused with the same text.
    const nested = await driver.evaluate(
      `let payload = [];
       for (let i = 0; i < 500; i++) payload = [payload];
       return await window.__LIRN_BRIDGE__.invoke('event:emit', { event: 'lirn-test-deep', payload });`,
    )
    assert.deepEqual(nested, { ok: false, error: 'refused call: nested deeper than 128 levels' })

    // The host is still there and answers.
    assert.deepEqual(await invokeIn(driver, 'app:version'), { ok: true, value: '0.1.1' })
    assert.doesNotThrow(() => process.kill(host.pid, 0), 'the host process is alive')
  })
})

test('a window labelled like a notebook is refused a host command that main may call', async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host } = await startWithMain(desktop)
    const label = 'notebook-6162'
    assert.deepEqual(
      await createFromMain(host, { label, url: '/notebook/ab?name=甲', title: '笔记本 测试', width: 800, height: 600 }),
      { ok: true, value: null },
    )
    await host.use(label)
    assert.equal(await host.driver.execute('return window.__LIRN_BRIDGE__.label'), label)
    assert.deepEqual(await invokeIn(host.driver, 'api_startup_status'), {
      ok: false,
      error: ACL_REFUSAL('api_startup_status'),
    })
    // Granted framework queries still work there.
    assert.deepEqual(await invokeIn(host.driver, 'window:get_all_windows'), { ok: true, value: ['main', label] })

    await host.use('main')
    const fromMain = await invokeIn(host.driver, 'api_startup_status')
    assert.ok(fromMain.ok || fromMain.error !== ACL_REFUSAL('api_startup_status'), 'main is admitted')

    // A page cannot give itself another label's grants by naming the window it creates.
    for (const reserved of ['snip-pin-evil', 'snip-overlay', 'main']) {
      assert.deepEqual(await createFromMain(host, { label: reserved, url: '/' }), {
        ok: false,
        error: `a page may not create a window labelled \`${reserved}\`: its label is reserved`,
      })
    }
    assert.deepEqual(await invokeOk(host.driver, 'window:get_all_windows'), ['main', label])
    await desktop.screenshot('two-windows')
  })
})

test('a page creates a second window with options and receives its creation event', async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host } = await startWithMain(desktop)
    const label = 'doc-center'
    const title = '文档中心 测试'
    const forNewWindow = await listenIn(host.driver, 'lirn://created', { kind: 'WebviewWindow', label })
    await listenIn(host.driver, 'lirn://error', { kind: 'WebviewWindow', label })

    const created = await createFromMain(host, {
      label,
      url: '/doc-center',
      title,
      width: 720,
      height: 480,
      minWidth: 600,
      minHeight: 400,
      maxWidth: 900,
      maxHeight: 700,
      x: 100,
      y: 120,
      decorations: true,
      alwaysOnTop: true,
      skipTaskbar: true,
      theme: 'dark',
      backgroundColor: '#1d1e1f',
      additionalBrowserArgs: '--disable-features=CalculateNativeWinOcclusion',
    })
    assert.deepEqual(created, { ok: true, value: null })

    const event = await nextEventIn(host.driver, 'lirn://created')
    assert.deepEqual([event.id, event.payload, event.windowLabel], [forNewWindow, null, 'main'])

    const window = await host.windowTitled(title)
    assert.equal((await eventsIn(host.driver, 'lirn://created')).length, 1, 'reported once')
    assert.deepEqual(await eventsIn(host.driver, 'lirn://error'), [])
    await waitFor('the new window to be viewable', () => desktop.x.isViewable(window))
    const geometry = await desktop.x.geometry(window)
    const frame = (await desktop.x.frameExtents(window)) ?? [0, 0, 0, 0]
    assert.deepEqual([geometry.width, geometry.height], [720, 480])
    assert.deepEqual([geometry.x - frame[0], geometry.y - frame[2]], [100, 120], 'outer position')
    assert.equal(await desktop.x.isDecorated(window), true)
    assert.ok(frame[2] > 0, 'the window manager drew a title bar')
    assert.deepEqual(await desktop.x.sizeHints(window), { min: [600, 400], max: [900, 700] })
    const state = (await desktop.x.property(window, '_NET_WM_STATE')) ?? ''
    assert.match(state, /_NET_WM_STATE_ABOVE/)
    assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/)
    assert.deepEqual(await invokeIn(host.driver, 'window:theme', { label }), { ok: true, value: 'dark' })
    assert.deepEqual(await invokeIn(host.driver, 'window:get_all_windows'), { ok: true, value: ['main', label] })

    await host.use(label)
    assert.equal(await host.driver.execute('return window.__LIRN_BRIDGE__.label'), label)
    await pageLoaded(host.driver)
    await painted(host.driver)
    await desktop.screenshot('created-window')

    // A second window with a label that exists is refused, and the refusal reaches the creator.
    const again = await createFromMain(host, { label, title: 'again' })
    assert.equal(again.ok, false)
    await nextEventIn(host.driver, 'lirn://error', (e) => typeof e.payload === 'string' && e.payload.length > 0)
  })
})

test('emit_to reaches only the window with that label', async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host } = await startWithMain(desktop)
    const labels = ['main', 'doc-center', 'notebook-6162']
    for (const label of labels.slice(1)) {
      assert.deepEqual(await createFromMain(host, { label, title: label, width: 500, height: 400 }), { ok: true, value: null })
    }
    for (const label of labels) {
      await host.use(label)
      await listenIn(host.driver, 'lirn-test-probe')
    }
    await host.use('main')
    await invokeOk(host.driver, 'event:emit_to', { target: 'notebook-6162', event: 'lirn-test-probe', payload: 'to-notebook' })
    await invokeOk(host.driver, 'event:emit', { event: 'lirn-test-probe', payload: 'to-all' })

    const received: Record<string, unknown[]> = {}
    for (const label of labels) {
      await host.use(label)
      // The emission to all went out after the one to the notebook: once it is here, so is the other.
      await nextEventIn(host.driver, 'lirn-test-probe', (e) => e.payload === 'to-all')
      received[label] = (await eventsIn(host.driver, 'lirn-test-probe')).map((e) => e.payload)
    }
    assert.deepEqual(received, {
      main: ['to-all'],
      'doc-center': ['to-all'],
      'notebook-6162': ['to-notebook', 'to-all'],
    })
  })
})

test('moved and resized events reach the page of the window', async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host, main } = await startWithMain(desktop)
    const target = { kind: 'WebviewWindow', label: 'main' } as const
    await listenIn(host.driver, 'lirn://moved', target)
    await listenIn(host.driver, 'lirn://resized', target)

    await desktop.x.move(main, 50, 60)
    await desktop.x.resize(main, 1200, 800)
    const resized = await nextEventIn(host.driver, 'lirn://resized', (e) => {
      const size = e.payload as { width: number; height: number }
      return size.width === 1200 && size.height === 800
    })
    const geometry = await desktop.x.geometry(main)
    assert.deepEqual([geometry.x, geometry.y], [50, 60])
    const moved = await nextEventIn(host.driver, 'lirn://moved', (e) => {
      const position = e.payload as { x: number; y: number }
      return position.x === 50 && position.y === 60
    })
    assert.equal(moved.windowLabel, 'main')
    assert.equal(resized.windowLabel, 'main')
    await painted(host.driver)
    await desktop.screenshot('moved-and-resized')
  })
})

test("the page's content security policy blocks a fetch to 127.0.0.1:9000 and allows 127.0.0.1:8765", async (t) => {
  await withDesktop(t, async (desktop) => {
    const { host } = await startWithMain(desktop)
    const other = await startHttpServer(desktop, 9000)
    // The back end's port: whoever answers there (the stand-in, or our own server) will do.
    const backEnd = (await answersHttp(8765)) ? null : await startHttpServer(desktop, 8765)

    await host.driver.execute(`
      window.__lirnViolations = [];
      document.addEventListener('securitypolicyviolation', (e) =>
        window.__lirnViolations.push({ uri: e.blockedURI, directive: e.effectiveDirective || e.violatedDirective }));`)
    const attempts = await host.driver.evaluateOk<Record<string, { reached: boolean; error?: string }>>(`
      const attempt = async (url) => {
        try {
          await fetch(url, { mode: 'no-cors', cache: 'no-store' });
          return { reached: true };
        } catch (error) {
          return { reached: false, error: String(error) };
        }
      };
      return {
        blocked: await attempt('http://127.0.0.1:9000/lirn-csp-probe'),
        allowed: await attempt('http://127.0.0.1:8765/api/health'),
      };`)
    assert.equal(attempts.allowed.reached, true, `8765: ${attempts.allowed.error}`)
    assert.equal(attempts.blocked.reached, false)
    const violations = await waitFor('the policy violation report', async () => {
      const seen = await host.driver.execute<Array<{ uri: string; directive: string }>>('return window.__lirnViolations')
      return seen.length > 0 ? seen : null
    })
    assert.equal(violations.length, 1, JSON.stringify(violations))
    assert.equal(violations[0].directive, 'connect-src')
    assert.match(violations[0].uri, /^http:\/\/127\.0\.0\.1:9000/)
    assert.deepEqual(other.requests(), [], 'nothing reached port 9000')
    if (backEnd) assert.equal(backEnd.requests().length, 1)
  })
})
