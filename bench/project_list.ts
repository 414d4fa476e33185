/**
 * The main window's project list with 2,000 projects (--projects) against the stand-in, in
 * WebKitGTK (the real host) and in Chromium (bench/appWindow.ts), every figure up to pixels on
 * screen; and the size of the front end's scripts:
 *   - list: from the end of the /api/projects answer to the first screen of cards, and to all the
 *     cards, on screen (median of 5 page loads; the answer is held back until the page watches);
 *   - reorder: a card pinned from the bottom of the list moves up (click to the moved list on
 *     screen), with the gaps between frames on screen while the cards slide;
 *   - drag: a card title dragged by the X pointer in 60 steps across the list onto the
 *     document-centre button, with the gaps between frames on screen;
 *   - size: the main window's first route (the entry and the main view with everything they
 *     import at start) and the whole front end, Brotli (quality 11).
 * Usage: node --import tsx bench/project_list.ts <build folder> [--projects N] [--engines …];
 * needs the host built with the automation switch, <build>/web-dist-browser and
 * <build>/web-dist-manifest (bench/run.sh builds both) and the ports 8765, 8787, 18765 and 18787.
 */
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { parseArgs } from 'node:util'
import { brotliCompressSync, constants } from 'node:zlib'
import { withAppWindow, type AppWindow } from './appWindow.ts'
import { frameColour, type Engine } from './enginePage.ts'
import { loadAverage, printFigures, type Figure } from './figures.ts'
import { waitFor } from '../tests/desktop/harness/index.ts'

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: { projects: { type: 'string', default: '2000' }, engines: { type: 'string', default: 'webkit,chromium' } },
})
const build = resolve(positionals[0] ?? 'build/test')
process.env.LIRN_BUILD = build
const engines = options.engines.split(',') as Engine[]

/** The front end built with its manifest, for the size figures (bench/run.sh builds it). */
const sizeDist = join(build, 'web-dist-manifest')
const COUNT = Number(options.projects)
const RUNS = 5
/**
 * How long the stand-in holds the list's answer after a page load, so that the page is watched by
 * then; doubled for a run whose page was slower than that.
 */
const HOLD_MS = 2500

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN
const quantile = (values: number[], q: number) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))] ?? NaN

function projects(): unknown[] {
  const item = (label: string, target: string, enabled = true) => ({ label, target, enabled, global_launch: false })
  return Array.from({ length: COUNT }, (_, i) => ({
    id: `p${i}`,
    name: `项目 ${String(i).padStart(5, '0')}`,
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

/**
 * Marks every frame for `ms` from now: the gaps between them on screen are the frames the user
 * sees (a frame that never reaches the screen makes a longer gap).
 */
const MARK_FRAMES = `
  const until = performance.now() + args[0]
  window.__framesMarked = []
  window.__framesDone = false
  requestAnimationFrame(function frame() {
    window.__framesMarked.push(window.__benchMarkFrame())
    if (performance.now() < until) requestAnimationFrame(frame)
    else window.__framesDone = true
  })`

async function screenGaps(app: AppWindow, from: number): Promise<number[]> {
  await waitFor('the marked frames to end', () => app.run<boolean>('return window.__framesDone'), { timeoutMs: 60_000 })
  const marks = await app.run<number[]>('return window.__framesMarked')
  const last = marks[marks.length - 1]!
  await app.watch.seen(last, { from })
  const colours = new Set(marks.map(frameColour))
  const times = app.watch.frames.slice(from).filter((f) => colours.has(f.colour)).map((f) => f.at)
  return times.slice(1).map((t, i) => t - times[i]!)
}

interface ListFigures {
  first: number[]
  all: number[]
  reorder: number
  reorderGaps: number[]
  dragGaps: number[]
}

/** One page load: the answer's end to the first cards and to all cards on screen (ms). */
async function listRun(app: AppWindow, holdMs = HOLD_MS): Promise<{ first: number; all: number }> {
  await app.stub('POST', '/__stub/faults', { method: 'GET', path: '/api/projects', times: 1, delayMs: holdMs })
  await app.reload()
  const from = app.watch.frames.length
  const watching = await app.run<boolean>(`
    const answered = performance.getEntriesByType('resource').some((e) => e.name.endsWith('/api/projects'))
    if (answered) return false
    const count = () => document.querySelectorAll('[data-test="project-card"]').length
    window.__cards = {}
    // The frame whose callbacks first find the cards paints them, with its marker.
    requestAnimationFrame(function frame() {
      const n = count()
      let marked
      if (n > 0 && window.__cards.first === undefined) window.__cards.first = marked = window.__benchMarkFrame()
      if (n >= args[0]) window.__cards.all = marked ?? window.__benchMarkFrame()
      else requestAnimationFrame(frame)
    })
    return true`, COUNT)
  if (!watching) {
    if (holdMs >= 8 * HOLD_MS) throw new Error(`the list was answered before the page watched it, even when held ${holdMs} ms`)
    return listRun(app, holdMs * 2)
  }
  const marks = await waitFor('the whole list', () => app.run<{ first?: number; all?: number; end?: number } | null>(`
    const c = window.__cards
    if (c.all === undefined) return null
    const answer = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/api/projects')).pop()
    return { first: c.first, all: c.all, end: answer.responseEnd + window.__benchWallOffset }`), { timeoutMs: 300_000, intervalMs: 200 })
  const first = await app.watch.seen(marks.first!, { from })
  const all = await app.watch.seen(marks.all!, { from })
  return { first: first - marks.end!, all: all - marks.end! }
}

async function measure(app: AppWindow): Promise<ListFigures> {
  const runs: Array<{ first: number; all: number }> = []
  for (let run = 0; run < RUNS; run++) runs.push(await listRun(app))

  // Reorder: the last card is pinned and moves up among the pinned ones.
  let from = app.watch.frames.length
  const clicked = await app.run<{ id: string; at: number }>(`
    const cards = document.querySelectorAll('[data-test="project-card"]')
    const last = cards[cards.length - 1]
    last.scrollIntoView({ block: 'center' })
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
    const id = last.getAttribute('data-project-id')
    window.__moved = undefined
    ${MARK_FRAMES}
    // Pinned cards keep their order among themselves: it arrives after the five pinned ones.
    requestAnimationFrame(function frame() {
      if (document.querySelectorAll('[data-test="project-card"]')[5]?.getAttribute('data-project-id') === id) {
        window.__moved = window.__framesMarked[window.__framesMarked.length - 1]
      } else requestAnimationFrame(frame)
    })
    const at = performance.now() + window.__benchWallOffset
    last.querySelector('[data-test="card-pin"]').click()
    return { id, at }`, 1500)
  const moved = await waitFor('the pinned card moved up', () => app.run<number | null>('return window.__moved ?? null'), { timeoutMs: 60_000 })
  const reorder = (await app.watch.seen(moved, { from })) - clicked.at
  const reorderGaps = await screenGaps(app, from)

  // Drag a card title onto the document-centre button with the X pointer, one step per 16 ms.
  const boxes = await app.run<{ from: { x: number; y: number }; to: { x: number; y: number } }>(`
    document.querySelector('.main-layout__scroll')?.scrollTo(0, 0)
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
    const a = document.querySelectorAll('[data-project-drag-id]')[3].getBoundingClientRect()
    const b = document.querySelector('[data-test="open-doc-center"]').getBoundingClientRect()
    return { from: { x: a.left + 20, y: a.top + 8 }, to: { x: b.left + b.width / 2, y: b.top + b.height / 2 } }`)
  const start = await app.onScreen(boxes.from.x, boxes.from.y)
  const end = await app.onScreen(boxes.to.x, boxes.to.y)
  const steps = 60
  const moves = Array.from({ length: steps }, (_, i) => [
    'mousemove', String(Math.round(start.x + ((end.x - start.x) * (i + 1)) / steps)), String(Math.round(start.y + ((end.y - start.y) * (i + 1)) / steps)), 'sleep', '0.016',
  ]).flat()
  from = app.watch.frames.length
  await app.run(MARK_FRAMES, 3000)
  await app.desktop.x.xdotool('mousemove', String(start.x), String(start.y), 'sleep', '0.05', 'mousedown', '1', 'sleep', '0.05', ...moves, 'mouseup', '1')
  const dragGaps = await screenGaps(app, from)
  return { first: runs.map((r) => r.first), all: runs.map((r) => r.all), reorder, reorderGaps, dragGaps }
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

console.log(`load average before: ${loadAverage()}`)
const results = new Map<Engine, ListFigures>()
for (const engine of engines) {
  await withAppWindow(engine, { state: { projectStore: { projects: projects() } }, ready: `就绪 · 共 ${COUNT} 个项目` }, async (app) => {
    results.set(engine, await measure(app))
  })
}
console.log(`load average after: ${loadAverage()}`)

const webkit = results.get('webkit')
const chromium = results.get('chromium')
const figure = (measure: string, pick: (f: ListFigures) => number, target?: number): Figure =>
  webkit ? { measure, webkit: pick(webkit), chromium: chromium && pick(chromium), target } : { measure: `${measure} (Chromium)`, webkit: pick(chromium!) }
const gapsOver = (gaps: number[], limit: number) => gaps.filter((g) => g > limit).length
const n = COUNT.toLocaleString('en')
printFigures([
  figure(`project list of ${n}: first screen of cards on screen after the answer, median of ${RUNS}`, (f) => median(f.first), 200),
  figure(`project list of ${n}: all cards on screen after the answer, median of ${RUNS}`, (f) => median(f.all)),
  figure(`project list of ${n}: pin the last card, click to the moved list on screen`, (f) => f.reorder, 100),
  figure(`project list of ${n}: frames on screen while the cards slide, largest gap`, (f) => Math.max(...f.reorderGaps), 50),
  figure(`project list of ${n}: frames on screen while the cards slide, median gap`, (f) => median(f.reorderGaps)),
  figure(`project list of ${n}: card title dragged over the list, frames on screen, median gap`, (f) => median(f.dragGaps)),
  figure(`project list of ${n}: card title dragged over the list, frames on screen, p95 gap`, (f) => quantile(f.dragGaps, 0.95)),
  figure(`project list of ${n}: card title dragged over the list, frames on screen, largest gap`, (f) => Math.max(...f.dragGaps), 50),
])
for (const [engine, f] of results) {
  console.log(
    `${engine === 'webkit' ? 'WebKitGTK' : 'Chromium'} runs: first screen ${f.first.map((t) => t.toFixed(0)).join(', ')} ms; all cards ${f.all.map((t) => t.toFixed(0)).join(', ')} ms; ` +
      `slide ${f.reorderGaps.length} gaps, ${gapsOver(f.reorderGaps, 17)} over 17 ms; drag ${f.dragGaps.length} gaps, ${gapsOver(f.dragGaps, 17)} over 17 ms`,
  )
}

const firstRoute = firstRouteFiles(sizeDist)
const firstRouteBytes = firstRoute.reduce((sum, path) => sum + brotli(join(sizeDist, path)), 0)
const all = walk(sizeDist).filter((f) => /\.(js|css|html)$/.test(f))
const allBytes = all.reduce((sum, file) => sum + brotli(file), 0)
const kb = (bytes: number) => `${(bytes / 1024).toFixed(1)} KB`
console.log(`front end: main window's first route (${firstRoute.length} scripts and styles): ${kb(firstRouteBytes)} Brotli (budget 200 KB: ${firstRouteBytes <= 200 * 1024 ? 'met' : 'missed'})`)
console.log(`front end: whole (${all.length} scripts, styles and pages): ${kb(allBytes)} Brotli (budget 600 KB: ${allBytes <= 600 * 1024 ? 'met' : 'missed'})`)
