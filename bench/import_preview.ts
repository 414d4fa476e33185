/**
 * The import preview with a plan of 5,000 files in 300 folders, against the stand-in, in WebKitGTK
 * (the real host) and in Chromium (bench/appWindow.ts), median of 5 openings. The main figure runs
 * from the plan in the page (the import stream's last byte received; parsing it is counted) to the
 * preview on screen: its destination, its file count and its category choices shown, its data
 * loaded. Two wider figures follow for reference: from the path handed to the main window (the
 * stream included), and until the loading mask has also faded out (an animation of the widget
 * library).
 * Usage: node --import tsx bench/import_preview.ts <build folder> [--engines …]; needs what
 * bench/appWindow.ts needs.
 */
import { resolve } from 'node:path'
import { parseArgs } from 'node:util'
import { withAppWindow, type AppWindow } from './appWindow.ts'
import type { Engine } from './enginePage.ts'
import { loadAverage, printFigures, type Figure } from './figures.ts'
import { waitFor } from '../tests/desktop/harness/index.ts'

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: { engines: { type: 'string', default: 'webkit,chromium' } },
})
process.env.LIRN_BUILD = resolve(positionals[0] ?? 'build/test')
const engines = options.engines.split(',') as Engine[]

const FILES = 5000
const FOLDERS = 300
const RUNS = 5
const SOURCE = '/data/BLE_SDK_v1.2'

const items = Array.from({ length: FILES }, (_, i) => {
  const folder = `模块${i % 30}/子目录${i % FOLDERS}`
  return {
    source: `${SOURCE}/${folder}/file${i}.md`,
    category: `文档/${folder}`,
    target: `文档/BLE_SDK_v1.2/${folder}/file${i}.md`,
    confidence: 0.9,
    suggested_name: `file${i}.md`,
    method: 'rule',
  }
})
const frames = [
  { type: 'scan', total: FILES, errors: [] },
  { type: 'done', applied: false, batch_id: 'bench', items, stats: { total: FILES }, scan_errors: [] },
]

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN

interface PreviewFigures {
  painted: number[]
  fromHandOver: number[]
  faded: number[]
}

/**
 * Watches the frames after the hand-over: the frame whose callbacks first find the preview shown
 * and loaded paints it (with its marker), and likewise the one that finds the mask gone.
 */
const OPEN = `
  const marks = (window.__marks = {})
  requestAnimationFrame(function frame() {
    const label = document.querySelector('[data-test="destination-label"]')
    const summary = document.querySelector('[data-test="preview-summary"]')
    const body = document.querySelector('[data-test="import-preview"]')
    const mask = body && body.querySelector('.el-loading-mask')
    const shown = label && label.textContent.startsWith('整理到：文档') && body.offsetParent && summary.textContent.includes(String(args[1]))
    const loaded = !mask || mask.classList.contains('el-loading-fade-leave-active')
    let marked
    if (shown && loaded && marks.painted === undefined) marks.painted = marked = window.__benchMarkFrame()
    if (shown && !mask) marks.faded = marked ?? window.__benchMarkFrame()
    else requestAnimationFrame(frame)
  })
  // Each opening reads its own stream's timing; a full timing buffer would drop the entry.
  performance.clearResourceTimings()
  marks.handedOver = performance.now() + window.__benchWallOffset
  window.dispatchEvent(new CustomEvent('lirn:library-import', { detail: { path: args[0] } }))`

async function measure(app: AppWindow): Promise<PreviewFigures> {
  await app.stub('PUT', '/__stub/library-import', { script: { frames } })
  const figures: PreviewFigures = { painted: [], fromHandOver: [], faded: [] }
  for (let run = 0; run < RUNS; run++) {
    const from = app.watch.frames.length
    await app.run(OPEN, SOURCE, FILES)
    const marks = await waitFor(
      'the preview on screen',
      () =>
        app.run<{ painted: number; faded: number; handedOver: number; planReceived: number } | null>(`
          const m = window.__marks
          if (m.faded === undefined) return null
          const streams = performance.getEntriesByType('resource').filter((e) => e.name.includes('/api/library/import-stream'))
          if (!streams.length) throw new Error('no import stream was read for this opening')
          return { ...m, planReceived: streams[streams.length - 1].responseEnd + window.__benchWallOffset }`),
      { timeoutMs: 120_000, intervalMs: 100 },
    )
    const painted = await app.watch.seen(marks.painted, { from })
    const faded = await app.watch.seen(marks.faded, { from })
    figures.painted.push(painted - marks.planReceived)
    figures.fromHandOver.push(painted - marks.handedOver)
    figures.faded.push(faded - marks.handedOver)
    await app.run(`document.querySelector('[data-test="preview-cancel"]').click()`)
    await waitFor('the preview closed', () => app.run<boolean>(`const b = document.querySelector('[data-test="import-preview"]'); return !b || !b.offsetParent`), { timeoutMs: 30_000 })
  }
  return figures
}

console.log(`load average before: ${loadAverage()}`)
const results = new Map<Engine, PreviewFigures>()
for (const engine of engines) {
  await withAppWindow(engine, { state: {}, ready: '就绪 · 共 0 个项目' }, async (app) => {
    results.set(engine, await measure(app))
  })
}
console.log(`load average after: ${loadAverage()}`)

const webkit = results.get('webkit')
const chromium = results.get('chromium')
const figure = (measure: string, pick: (f: PreviewFigures) => number[], target?: number): Figure =>
  webkit ? { measure, webkit: median(pick(webkit)), chromium: chromium && median(pick(chromium)), target } : { measure: `${measure} (Chromium)`, webkit: median(pick(chromium!)) }
const what = `import preview of ${FILES.toLocaleString('en')} files in ${FOLDERS} folders`
printFigures([
  figure(`${what}: plan in the page to the preview on screen, median of ${RUNS}`, (f) => f.painted, 300),
  figure(`${what}: path handed over to the preview on screen (the stream included), median of ${RUNS}`, (f) => f.fromHandOver),
  figure(`${what}: path handed over to the loading mask faded out, median of ${RUNS}`, (f) => f.faded),
])
for (const [engine, f] of results) {
  console.log(`${engine === 'webkit' ? 'WebKitGTK' : 'Chromium'} runs (plan to screen): ${f.painted.map((t) => t.toFixed(0)).join(', ')} ms (the first loads and mounts the dialog)`)
}
