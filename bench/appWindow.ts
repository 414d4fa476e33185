/**
 * The product's main window against the stand-in, in an engine, for benchmarks of whole views (the
 * project list, the import preview). WebKitGTK is the real host (`lirn --automation`, driven
 * through WebDriver: docs/automation.md) with the stand-in as its companion; Chromium is the
 * browser suite's build of the front end (web-dist-browser, with the fake host bridge) in a
 * Chromium window on the same kind of desktop. Frames are timed to the screen: `MARKER_SCRIPT`
 * runs in the page and a FrameWatch (bench/enginePage.ts) watches the window.
 *
 *   await withAppWindow('webkit', { state, ready: '就绪 · 共 2000 个项目' }, async (app) => {
 *     const frame = await app.run<number>('… return window.__benchMarkFrame()')
 *     const onScreen = await app.watch.seen(frame)
 *   })
 *
 * Needs the host built with the automation switch, <build>/web-dist-browser, and the ports 8765,
 * 8787, 18765 and 18787 free (a network namespace of its own: bench/run.sh).
 */
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { chromium } from 'playwright-core'
import { API, control, signedInHost, waitFor, withDesktop, type Desktop } from '../tests/desktop/harness/index.ts'
import { benchBuild, FrameWatch, MARKER_SCRIPT, type Engine } from './enginePage.ts'

export interface AppWindow {
  engine: Engine
  desktop: Desktop
  /** The X window showing the page, and the frames drawn into it. */
  window: number
  watch: FrameWatch
  /** The stand-in back end's origin and its control routes (/__stub/…). */
  apiOrigin: string
  stub(method: string, path: string, body?: unknown): Promise<unknown>
  /** Runs an async function body in the page with `args` as `args`; answers what it returns. */
  run<T>(body: string, ...args: unknown[]): Promise<T>
  /** Loads the page again; resolves once the new document has loaded and has its marker. */
  reload(): Promise<void>
  /** Where the page's point (x, y) is on the screen, for xdotool. */
  onScreen(x: number, y: number): Promise<{ x: number; y: number }>
}

export interface AppOptions {
  /** Merged into the stand-in's state before the main view starts. */
  state: Record<string, unknown>
  /** The status line the main view ends its start with. */
  ready: string
}

const WINDOW = { width: 1120, height: 720 }

async function mainWindow(desktop: Desktop, pid?: number): Promise<number> {
  return waitFor(
    'the main window on screen',
    async () => {
      const ids = pid === undefined ? await desktop.x.clientWindows() : await desktop.x.windowsOfPid(pid)
      for (const id of ids) {
        const box = await desktop.x.geometry(id).catch(() => null)
        if (box?.mapState === 'IsViewable' && box.width >= WINDOW.width / 2) return id
      }
      return null
    },
    { timeoutMs: 30_000, intervalMs: 100 },
  )
}

async function statusLine(read: () => Promise<string | null>, expected: string): Promise<void> {
  await waitFor(`the status line "${expected}"`, async () => (await read()) === expected, { timeoutMs: 60_000, intervalMs: 100 })
}

const STATUS = `const s = document.querySelector('[data-test="status-line"]'); return s ? s.textContent : null`

/** Runs `body` with the main window of `engine` signed in and ready; ends everything afterwards. */
export async function withAppWindow(engine: Engine, options: AppOptions, body: (app: AppWindow) => Promise<void>): Promise<void> {
  const build = benchBuild()
  process.env.LIRN_BUILD = build
  process.env.LIRN_ARTIFACTS ??= join(build, 'bench-artifacts')
  await withDesktop({ name: `bench app ${engine}` }, async (desktop) => {
    const onScreen = (window: number, watch: FrameWatch) => async (x: number, y: number) => {
      const box = await desktop.x.geometry(window)
      return { x: Math.round(box.x + watch.pageOffset.x + x), y: Math.round(box.y + watch.pageOffset.y + y) }
    }
    if (engine === 'webkit') {
      // Signed in with an empty list first: a large one may take longer than the sign-in's waits.
      const host = await signedInHost(desktop)
      await host.driver.setScriptTimeout(300_000)
      const run = <T>(script: string, ...args: unknown[]) => host.driver.evaluateOk<T>(script, ...args)
      const reload = async () => {
        await host.driver.execute('window.__benchOldDocument = true; setTimeout(() => location.reload(), 0)')
        await waitFor('the reloaded page', () =>
          host.driver.execute<boolean>('return !window.__benchOldDocument && document.readyState === "complete"').catch(() => false),
          { timeoutMs: 30_000, intervalMs: 20 },
        )
        await host.driver.execute(MARKER_SCRIPT)
      }
      await control(API, 'PATCH', '/__stub/state', options.state)
      await reload()
      await statusLine(() => host.driver.execute<string | null>(STATUS), options.ready)
      const window = await mainWindow(desktop, host.pid)
      const watch = await FrameWatch.start(desktop, window, build)
      await body({
        engine,
        desktop,
        window,
        watch,
        apiOrigin: API,
        stub: (method, path, payload) => control(API, method, path, payload),
        run,
        reload,
        onScreen: onScreen(window, watch),
      })
      await host.stop()
      return
    }

    const { StandIn } = await import('../tests/browser/support/standIn.ts')
    const { openPage } = await import('../tests/browser/support/browser.ts')
    const { serveStatic } = await import('../tests/browser/support/staticServer.ts')
    const { webDist, API_ORIGIN } = await import('../tests/browser/support/env.ts')
    const standIn = await StandIn.start({}, 'bench-app-chromium')
    const site = await serveStatic(webDist)
    const profile = mkdtempSync(join(tmpdir(), 'lirn-bench-chromium-'))
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: false,
      args: [
        '--no-sandbox',
        '--test-type',
        '--disable-gpu',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--force-device-scale-factor=1',
        '--force-color-profile=srgb',
        '--window-position=0,0',
        `--window-size=${WINDOW.width + 80},${WINDOW.height + 200}`,
      ],
      viewport: WINDOW,
      locale: 'zh-CN',
      colorScheme: 'light',
      env: desktop.env,
      timeout: 60_000,
    })
    try {
      const session = await standIn.account.post<Record<string, string>>('/__stub/account/session', { email: 'tester@example.com' })
      await standIn.api.patchState({ settings: { user_identity: 'student', ui_theme: 'light' }, ...options.state })
      const page = await openPage({ context, close: async () => undefined }, {
        bridge: { label: 'main', answers: { api_startup_status: { value: { phase: 'ready', error: null } } } },
        storage: { 'lirn.cloud.auth.v1': JSON.stringify(session), 'lirn-ui-theme': 'light' },
      })
      for (const other of context.pages()) if (other !== page) await other.close()
      await page.goto(`${site.origin}/`)
      await statusLine(() => page.evaluate(`(() => { ${STATUS} })()`), options.ready)
      const run = <T>(script: string, ...args: unknown[]) => page.evaluate(`(async (args) => { ${script} })(${JSON.stringify(args)})`) as Promise<T>
      await page.evaluate(MARKER_SCRIPT)
      const window = await mainWindow(desktop)
      const watch = await FrameWatch.start(desktop, window, build)
      await body({
        engine,
        desktop,
        window,
        watch,
        apiOrigin: API_ORIGIN,
        stub: async (method, path, payload) => {
          const response = await fetch(API_ORIGIN + path, {
            method,
            headers: { 'Content-Type': 'application/json' },
            body: payload === undefined ? undefined : JSON.stringify(payload),
          })
          if (!response.ok) throw new Error(`${method} ${path}: ${response.status}`)
          return response.json()
        },
        run,
        async reload() {
          await page.reload({ waitUntil: 'load' })
          await page.evaluate(MARKER_SCRIPT)
        },
        onScreen: onScreen(window, watch),
      })
    } finally {
      await context.close()
      rmSync(profile, { recursive: true, force: true })
      await site.close()
      await standIn.stop()
    }
  })
}
