/**
 * The main window's project list in Chromium against the stand-in with 2,000 projects, and the
 * size of the front end's scripts:
 *   - list: from the end of the /api/projects answer to the painted list of 2,000 cards (median of 5);
 *   - reorder: a card pinned from the bottom of the list moves to the top (click to painted list),
 *     with the frame times while the cards slide;
 *   - drag: a card title dragged 60 steps across the list onto the document-centre button, frame
 *     times while dragging;
 *   - size: the main window's first route (the entry and the main view with everything they
 *     import at start) and the whole front end, Brotli (quality 11).
 * Usage: node --import tsx bench/project_list.ts <build folder>; needs <build>/web-dist-browser and
 * <build>/web-dist-manifest (bench/run.sh builds both) and the ports 18765 and 18787 free.
 */
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { brotliCompressSync, constants } from 'node:zlib'
import type { Page } from 'playwright-core'

const build = resolve(process.argv[2] ?? 'build/test')
process.env.LIRN_BUILD = build
process.env.LIRN_ARTIFACTS ??= join(build, 'bench-artifacts')
const { launchBrowser, openPage } = await import('../tests/browser/support/browser.ts')
const { StandIn } = await import('../tests/browser/support/standIn.ts')
const { serveStatic } = await import('../tests/browser/support/staticServer.ts')
const { webDist } = await import('../tests/browser/support/env.ts')
const { waitFor } = await import('../tests/browser/support/wait.ts')

/** The front end built with its manifest, for the size figures (bench/run.sh builds it). */
const sizeDist = join(build, 'web-dist-manifest')
const COUNT = 2000
const RUNS = 5

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)] ?? NaN
}

const ms = (n: number) => `${n.toFixed(1)} ms`

function projects(): unknown[] {
  const item = (label: string, target: string, enabled = true) => ({ label, target, enabled, global_launch: false })
  return Array.from({ length: COUNT }, (_, i) => ({
    id: `p${i}`,
    name: `项目 ${String(i).padStart(4, '0')}`,
    description: i % 3 === 0 ? `第 ${i} 个项目的说明` : '',
    icon: 'folder',
    pinned: i < 5,
    sort_order: i,
    folders: [item('源码', `/work/p${i}/src`), item('文档', `/work/p${i}/docs`)],
    websites: i % 2 ? [item('站点', `https://p${i}.example.com`)] : [],
    applications: i % 5 === 0 ? [item('工具', `/opt/p${i}/tool`, false)] : [],
    auto_scan_folders: [],
    txt_config_files: [],
    scan_blacklist_ids: [],
    type: i % 7 === 0 ? 'learning' : 'work',
    plan_id: null,
    root_path: `/work/p${i}`,
    tags: i % 4 === 0 ? ['weekly'] : [],
  }))
}

/** Records the time between animation frames until `stop` resolves; answers the frame times. */
async function frameTimesWhile(page: Page, act: () => Promise<void>): Promise<number[]> {
  // A script text: the bundler would wrap a named function passed as code in a helper the page lacks.
  await page.evaluate(`(() => {
    window.__frames = []
    window.__framing = true
    let last = performance.now()
    requestAnimationFrame(function tick(now) {
      window.__frames.push(now - last)
      last = now
      if (window.__framing) requestAnimationFrame(tick)
    })
  })()`)
  await act()
  return page.evaluate(() => {
    const w = window as unknown as { __frames: number[]; __framing: boolean }
    w.__framing = false
    return w.__frames.slice(1)
  })
}

function frameLine(frames: number[]): string {
  const over = frames.filter((f) => f > 17).length
  return `${frames.length} frames, median ${ms(median(frames))}, p95 ${ms(median(frames.slice().sort((a, b) => a - b).slice(Math.floor(frames.length * 0.9))))}, worst ${ms(Math.max(...frames))}, ${over} over 17 ms`
}

/** Watches every frame from the page's start: when the first cards and when all cards were painted. */
const CARD_WATCH = `(() => {
  const count = () => document.querySelectorAll('[data-test="project-card"]').length
  requestAnimationFrame(function frame(now) {
    const n = count()
    if (n > 0 && window.__firstCards === undefined) window.__firstCards = now
    if (n >= ${COUNT}) { window.__allCards = now; return }
    requestAnimationFrame(frame)
  })
})()`

async function listRun(page: Page, origin: string): Promise<{ first: number; all: number }> {
  await page.goto(`${origin}/`)
  await waitFor('the whole list', () => page.evaluate('window.__allCards !== undefined'), 60_000)
  return page.evaluate(() => {
    const w = window as unknown as { __firstCards: number; __allCards: number }
    const answer = performance
      .getEntriesByType('resource')
      .filter((e) => (e as PerformanceResourceTiming).name.endsWith('/api/projects'))
      .pop() as PerformanceResourceTiming | undefined
    const end = answer?.responseEnd ?? NaN
    // A frame's time stamp is when it began; the cards it shows are on screen by the next one.
    return { first: w.__firstCards + 16.7 - end, all: w.__allCards + 16.7 - end }
  })
}

function brotli(file: string): number {
  return brotliCompressSync(readFileSync(file), { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length
}

function walk(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name)
    return statSync(path).isDirectory() ? walk(path) : [path]
  })
}

interface ManifestChunk {
  file: string
  imports?: string[]
  css?: string[]
}

/**
 * The files of the main window's first route, from a build's manifest: the entry and the main
 * view's module with everything they import statically (dialogs and later windows are dynamic).
 */
function firstRouteFiles(dist: string): string[] {
  const manifest = JSON.parse(readFileSync(join(dist, '.vite/manifest.json'), 'utf8')) as Record<string, ManifestChunk>
  const files = new Set<string>()
  const visit = (key: string) => {
    const chunk = manifest[key]
    if (!chunk || files.has(chunk.file)) return
    files.add(chunk.file)
    chunk.css?.forEach((css) => files.add(css))
    chunk.imports?.forEach(visit)
  }
  visit('index.html')
  visit('src/main-window/MainView.vue')
  return [...files]
}

const standIn = await StandIn.start({}, 'bench-project-list')
const site = await serveStatic(webDist)
const browser = await launchBrowser()
try {
  const session = await standIn.account.post<Record<string, string>>('/__stub/account/session', { email: 'tester@example.com' })
  await standIn.api.patchState({ settings: { user_identity: 'office' }, projectStore: { projects: projects() } })
  const page = await openPage(browser, {
    bridge: { label: 'main', answers: { api_startup_status: { value: { phase: 'ready', error: null } } } },
    storage: { 'lirn.cloud.auth.v1': JSON.stringify(session) },
  })

  await page.addInitScript({ content: CARD_WATCH })
  const runs: Array<{ first: number; all: number }> = []
  for (let run = 0; run < RUNS; run++) runs.push(await listRun(page, site.origin))
  const firsts = runs.map((r) => r.first)
  const alls = runs.map((r) => r.all)
  console.log(`list of ${COUNT} projects, from the /api/projects answer: first screen of cards painted median ${ms(median(firsts))} (runs ${firsts.map((t) => t.toFixed(0)).join(', ')}); all ${COUNT} cards painted median ${ms(median(alls))} (runs ${alls.map((t) => t.toFixed(0)).join(', ')})`)

  // Reorder: the last card is pinned and slides to the top.
  const last = page.locator('[data-test="project-card"]').last()
  await last.scrollIntoViewIfNeeded()
  const id = await last.getAttribute('data-project-id')
  let clickToPainted = 0
  const reorderFrames = await frameTimesWhile(page, async () => {
    const started = await page.evaluate(() => performance.now())
    await last.locator('[data-test="card-pin"]').click()
    // Pinned cards keep their order among themselves: it arrives after the five pinned ones.
    await waitFor('the card among the pinned ones', () =>
      page.evaluate((pid) => document.querySelectorAll('[data-test="project-card"]')[5]?.getAttribute('data-project-id') === pid, id),
    )
    clickToPainted = await page.evaluate(async (t0) => {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
      return performance.now() - t0
    }, started)
    await page.evaluate(() => new Promise((r) => setTimeout(r, 600)))
  })
  console.log(`reorder (pin the last of ${COUNT}: it moves up among the pinned ones): click to painted list ${ms(clickToPainted)}; while the cards slide: ${frameLine(reorderFrames)}`)

  // Drag a card title onto the document-centre button.
  await page.evaluate(() => document.querySelector('.main-layout__scroll')?.scrollTo(0, 0))
  const title = page.locator('[data-project-drag-id]').nth(3)
  const from = (await title.boundingBox())!
  const to = (await page.locator('[data-test="open-doc-center"]').boundingBox())!
  const dragFrames = await frameTimesWhile(page, async () => {
    await page.mouse.move(from.x + 20, from.y + 8)
    await page.mouse.down()
    const steps = 60
    for (let i = 1; i <= steps; i++) {
      await page.mouse.move(from.x + 20 + ((to.x - from.x) * i) / steps, from.y + 8 + ((to.y - from.y) * i) / steps)
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)))
    }
    await page.route('**/doc-center*', (route) => route.abort())
    await page.mouse.up()
  })
  console.log(`card title drag over ${COUNT} cards (60 moves, one per frame): ${frameLine(dragFrames)}`)

  const firstRoute = firstRouteFiles(sizeDist)
  const firstRouteBytes = firstRoute.reduce((sum, path) => sum + brotli(join(sizeDist, path)), 0)
  const all = walk(sizeDist).filter((f) => /\.(js|css|html)$/.test(f))
  const allBytes = all.reduce((sum, file) => sum + brotli(file), 0)
  const kb = (n: number) => `${(n / 1024).toFixed(1)} KB`
  console.log(`main window's first route (${firstRoute.length} scripts and styles): ${kb(firstRouteBytes)} Brotli (budget 200 KB)`)
  console.log(`whole front end (${all.length} scripts, styles and pages): ${kb(allBytes)} Brotli (budget 600 KB)`)
} finally {
  await browser.close()
  await site.close()
  await standIn.stop()
}
