/**
 * Runs a benchmark page in a browser engine and collects its figures. The engines: WebKitGTK, in
 * the bare WebKitGTK program (bench_webkit_minimal --url), which is the engine the product ships,
 * and Chromium in an app window, kept for comparison. Each run gets its own X display (Xvfb with
 * openbox) on which the engine draws as it would on a desktop, so "painted" means pixels on screen:
 * the page marks the frame it wants timed (bench/pageFrames.ts) and bench_frame_watch reports when
 * the X server drew it.
 *
 *   const page = await buildBenchPage('notebook')          // bench/notebook: index.html + entry
 *   const figures = await runInEngine('webkit', page, args) // what the page's runBench answers
 *   page.remove()
 *
 * `FrameWatch` alone times frames of any window on a test desktop whose page runs `MARKER_SCRIPT`:
 * bench/appWindow.ts does that for the product's own front end (the real host through WebDriver).
 * Variables of the engines' own (WEBKIT_*, for example) pass from the environment to the engines.
 */
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs'
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http'
import type { AddressInfo } from 'node:net'
import { tmpdir } from 'node:os'
import { extname, join, normalize, resolve } from 'node:path'
import { build as viteBuild } from '../web/node_modules/vite/dist/node/index.js'
import { waitFor, withDesktop, within, type Desktop, type Started } from '../tests/desktop/harness/index.ts'
import { FIND_COLOUR } from './frameMarker.ts'
export { frameColour } from './frameMarker.ts'

export type Engine = 'webkit' | 'chromium'
export const ENGINES: readonly Engine[] = ['webkit', 'chromium']
export const ENGINE_NAMES: Record<Engine, string> = { webkit: 'WebKitGTK', chromium: 'Chromium' }

const root = resolve(import.meta.dirname, '..')
/** The window both engines show their page in, as the product's main window. */
const WINDOW = { width: 1120, height: 720 }

/** The build folder holding bench_webkit_minimal and bench_frame_watch. */
export function benchBuild(): string {
  return resolve(process.env.LIRN_BUILD ?? join(root, 'build/test'))
}

export interface BuiltPage {
  dir: string
  remove(): void
}

/** Builds bench/<folder> (its index.html and entry) with the front end's Vite configuration. */
export async function buildBenchPage(folder: string): Promise<BuiltPage> {
  const dir = mkdtempSync(join(tmpdir(), `lirn-bench-${folder}-`))
  await viteBuild({
    configFile: join(root, 'web/vite.config.ts'),
    root: join(root, 'bench', folder),
    logLevel: 'error',
    // One copy of Vue for the page and the components it mounts.
    resolve: {
      alias: [
        { find: /^vue$/, replacement: join(root, 'web/node_modules/vue/dist/vue.runtime.esm-bundler.js') },
        { find: /^(dompurify|marked)$/, replacement: join(root, 'web/node_modules/$1') },
      ],
    },
    build: { outDir: dir, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
  })
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) }
}

/** A frame the watcher saw: the marker's colour (rrggbb) and when it was drawn (ms since the epoch). */
export interface SeenFrame {
  colour: string
  at: number
}

/** bench_frame_watch on one window: finds the page's marker and records each frame it draws. */
export class FrameWatch {
  readonly frames: SeenFrame[] = []
  /** Where the page's top-left corner is in the window (the marker sits there). */
  pageOffset = { x: 0, y: 0 }
  private readonly waiting = new Set<() => void>()
  private ready = false

  private constructor(readonly process: Started) {
    let pending = ''
    process.child.stdout?.setEncoding('utf8')
    process.child.stdout?.on('data', (chunk: string) => {
      pending += chunk
      const lines = pending.split('\n')
      pending = lines.pop()!
      for (const line of lines) {
        const frame = /^frame ([0-9a-f]{6}) (\d+)$/.exec(line)
        const ready = /^ready (\d+) (\d+)$/.exec(line)
        if (frame) this.frames.push({ colour: frame[1]!, at: Number(frame[2]) / 1000 })
        else if (ready) {
          // The watcher reads the marker's pixel a few pixels inside its corner.
          this.pageOffset = { x: Number(ready[1]) - MARKER_INSET, y: Number(ready[2]) - MARKER_INSET }
          this.ready = true
        }
      }
      for (const wake of this.waiting) wake()
    })
  }

  /**
   * Starts watching `window` (an X window id) on the desktop; resolves once the marker, in its
   * first colour, is found on screen.
   */
  static async start(desktop: Desktop, window: number, build = benchBuild(), timeoutMs = 60_000): Promise<FrameWatch> {
    const binary = join(build, 'bench/bench_frame_watch')
    if (!existsSync(binary)) throw new Error(`${binary} is missing: build the benchmarks (make host-test)`)
    const started = desktop.processes.start('frame-watch', binary, [String(window), FIND_COLOUR], { env: desktop.env })
    const watch = new FrameWatch(started)
    await waitFor('the frame marker on screen', () => {
      if (!started.running()) throw new Error(`bench_frame_watch ended; see ${started.log}`)
      return watch.ready
    }, { timeoutMs, intervalMs: 20 })
    return watch
  }

  /**
   * When the page's frame number `frame` (its marker's colour) was on screen, in ms since the
   * epoch: the first frame seen with that number or a later one, since an engine that draws two
   * frames in quick succession may put only the second on screen, which shows the first one's
   * changes too. Counts only frames seen from the index `from` on (a page loaded again numbers
   * its frames from 1 again).
   */
  seen(frame: number, { from = 0, timeoutMs = 30_000 } = {}): Promise<number> {
    return within(`frame ${frame} on screen`, timeoutMs, new Promise<number>((resolve) => {
      const check = () => {
        const seen = this.frames.slice(from).find((f) => Number.parseInt(f.colour, 16) >= frame && f.colour !== FIND_COLOUR)
        if (!seen) return
        this.waiting.delete(check)
        resolve(seen.at)
      }
      this.waiting.add(check)
      check()
    }))
  }
}

/** bench_frame_watch reads the marker this many pixels inside its top-left corner. */
const MARKER_INSET = 3

/**
 * The marker of bench/pageFrames.ts for a page that was not built with it (the product's front
 * end, bench/appWindow.ts): window.__benchMarkFrame() gives the marker the next frame's colour and
 * answers the frame's number (FrameWatch.seen(n) waits for it); window.__benchWallOffset
 * is the wall clock (ms since the epoch, as FrameWatch reports) minus the page's clock.
 */
export const MARKER_SCRIPT = `(() => {
  if (window.__benchMarkFrame) return
  const marker = document.createElement('div')
  marker.style.cssText = 'position:fixed;left:0;top:0;width:8px;height:8px;z-index:2147483647;pointer-events:none;contain:strict;background:#${FIND_COLOUR}'
  document.documentElement.appendChild(marker)
  let frame = 0
  window.__benchMarkFrame = () => {
    frame += 1
    marker.style.backgroundColor = '#' + frame.toString(16).padStart(6, '0')
    return frame
  }
  const offsets = []
  for (let i = 0; i < 5; i++) {
    const start = Date.now()
    let now = start
    while (now === start) now = Date.now()
    offsets.push(now - performance.now())
  }
  window.__benchWallOffset = offsets.sort((a, b) => a - b)[2]
})()`

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.json': 'application/json',
}

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = []
    req.on('data', (chunk: Buffer) => chunks.push(chunk))
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')))
    req.on('error', reject)
  })
}

interface PageRun<R> {
  origin: string
  /** Resolves once the page has asked for its arguments: its scripts run. */
  asked: Promise<void>
  result: Promise<R>
  /** Lets the page start: its arguments are answered from now on. */
  start(watch: FrameWatch): void
  close(): Promise<void>
}

/** Serves the built page and the runner's end of bench/pageFrames.ts. */
async function servePage<R>(dir: string, engine: Engine, args: unknown): Promise<PageRun<R>> {
  let watch: FrameWatch | undefined
  const started: Array<() => void> = []
  let settle!: { resolve(value: R): void; reject(error: Error): void }
  const result = new Promise<R>((resolve, reject) => (settle = { resolve, reject }))
  const argsText = JSON.stringify({ engine, args })
  let onAsked!: () => void
  const asked = new Promise<void>((resolve) => (onAsked = resolve))

  const answer = async (req: IncomingMessage, res: ServerResponse) => {
    const url = new URL(req.url ?? '/', 'http://page')
    // Isolated from other origins, the page's clock reads to microseconds instead of a millisecond.
    const headers = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp', 'Cache-Control': 'no-store' }
    const json = (value: unknown, status = 200) => {
      res.writeHead(status, { ...headers, 'Content-Type': 'application/json' })
      res.end(JSON.stringify(value))
    }
    switch (url.pathname) {
      case '/__bench/args':
        onAsked()
        if (!watch) await new Promise<void>((resolve) => started.push(resolve))
        res.writeHead(200, { ...headers, 'Content-Type': 'application/json' })
        return res.end(argsText)
      case '/__bench/painted': {
        const frame = Number(url.searchParams.get('frame'))
        const timeout = Number(url.searchParams.get('timeout') ?? 30_000)
        try {
          return json({ at: await watch!.seen(frame, { timeoutMs: timeout }) })
        } catch {
          return json({ error: 'not seen' }, 404)
        }
      }
      case '/__bench/frames':
        return json(watch?.frames ?? [])
      case '/__bench/result':
        settle.resolve(JSON.parse(await readBody(req)) as R)
        return json({})
      case '/__bench/error':
        settle.reject(new Error(`the page failed: ${await readBody(req)}`))
        return json({})
    }
    let file = normalize(join(dir, decodeURIComponent(url.pathname)))
    if (!file.startsWith(dir) || !existsSync(file) || statSync(file).isDirectory()) file = join(dir, 'index.html')
    res.writeHead(200, { ...headers, 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' })
    res.end(readFileSync(file))
  }
  const server = createServer((req, res) => {
    answer(req, res).catch((error: unknown) => {
      res.writeHead(500)
      res.end(String(error))
    })
  })
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done))
  const { port } = server.address() as AddressInfo
  return {
    origin: `http://127.0.0.1:${port}`,
    asked,
    result,
    start(w) {
      watch = w
      started.splice(0).forEach((go) => go())
    },
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections()
        server.close(() => done())
      }),
  }
}

function startEngine(desktop: Desktop, engine: Engine, url: string, build: string): Started {
  if (engine === 'webkit') {
    const binary = join(build, 'bench/bench_webkit_minimal')
    if (!existsSync(binary)) throw new Error(`${binary} is missing: build the benchmarks (make host-test)`)
    return desktop.processes.start('webkit', binary, ['--url', url], { env: desktop.env, cwd: desktop.home })
  }
  const profile = join(desktop.root, 'chromium-profile')
  return desktop.processes.start(
    'chromium',
    '/usr/bin/chromium',
    [
      `--app=${url}`,
      `--user-data-dir=${profile}`,
      `--window-size=${WINDOW.width},${WINDOW.height}`,
      '--window-position=0,0',
      '--force-device-scale-factor=1',
      '--force-color-profile=srgb',
      '--no-sandbox',
      '--test-type', // no info bar about the switch above, which would move the page
      '--disable-gpu',
      '--no-first-run',
      '--no-default-browser-check',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--password-store=basic',
      '--lang=zh-CN',
    ],
    { env: desktop.env, cwd: desktop.home },
  )
}

export interface RunOptions {
  /** The build folder with the bench programs (default: $LIRN_BUILD, else build/test). */
  build?: string
  /** How long the page may take, from its start to its figures. */
  timeoutMs?: number
}

/**
 * Runs a built benchmark page (`buildBenchPage`) in `engine` on a fresh desktop and answers the
 * figures its `runBench` handed back.
 */
export async function runInEngine<R>(engine: Engine, page: BuiltPage, args: unknown, options: RunOptions = {}): Promise<R> {
  const build = options.build ?? benchBuild()
  process.env.LIRN_ARTIFACTS ??= join(build, 'bench-artifacts')
  let figures: R | undefined
  await withDesktop({ name: `bench page ${engine}` }, async (desktop) => {
    const site = await servePage<R>(page.dir, engine, args)
    try {
      const program = startEngine(desktop, engine, `${site.origin}/index.html`, build)
      const window = await waitFor(
        `the ${ENGINE_NAMES[engine]} window`,
        async () => {
          if (!program.running()) throw new Error(`${engine} ended; see ${program.log}`)
          for (const id of await desktop.x.clientWindows()) {
            const box = await desktop.x.geometry(id).catch(() => null)
            if (box?.mapState === 'IsViewable' && box.width >= WINDOW.width / 2) return id
          }
          return null
        },
        { timeoutMs: 60_000, intervalMs: 100 },
      )
      const ended = program.exited.then((code) => {
        throw new Error(`${engine} ended (${code}) before the page's figures; see ${program.log}`)
      })
      ended.catch(() => undefined) // stopped after the figures: not a failure
      // A page whose scripts fail never asks; its errors are in the engine's log.
      await within(`the page to start in ${ENGINE_NAMES[engine]} (see ${program.log})`, 120_000, Promise.race([site.asked, ended]))
      site.start(await FrameWatch.start(desktop, window, build))
      figures = await within(`the page's figures in ${ENGINE_NAMES[engine]}`, options.timeoutMs ?? 600_000, Promise.race([site.result, ended]))
    } finally {
      await site.close()
    }
  })
  return figures!
}
