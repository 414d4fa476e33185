/**
 * The import preview in Chromium against the stand-in with a plan of 5,000 files in 300 folders
 * (median of 5 openings). The main figure runs from the plan in the page (the import stream's last
 * byte received; parsing it is counted) to the preview painted: its destination, its file count
 * and its category choices shown, its data loaded. Two wider figures follow for reference: from the
 * path handed to the main window (the stream included), and until the loading mask has also
 * finished fading out (an animation of the widget library, not part of the painting).
 * Usage: node --import tsx bench/import_preview.ts <build folder>; needs <build>/web-dist-browser
 * (bench/run.sh builds it) and the ports 18765 and 18787 free.
 */
import { join, resolve } from 'node:path'

const build = resolve(process.argv[2] ?? 'build/test')
process.env.LIRN_BUILD = build
process.env.LIRN_ARTIFACTS ??= join(build, 'bench-artifacts')
const { launchBrowser, openPage } = await import('../tests/browser/support/browser.ts')
const { StandIn } = await import('../tests/browser/support/standIn.ts')
const { serveStatic } = await import('../tests/browser/support/staticServer.ts')
const { webDist, API_ORIGIN } = await import('../tests/browser/support/env.ts')
const { waitFor } = await import('../tests/browser/support/wait.ts')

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

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)] ?? NaN
}

const standIn = await StandIn.start({}, 'bench-import-preview')
const site = await serveStatic(webDist)
const browser = await launchBrowser()
try {
  const session = await standIn.account.post<Record<string, string>>('/__stub/account/session', { email: 'tester@example.com' })
  await standIn.api.patchState({ settings: { user_identity: 'office' } })
  await fetch(`${API_ORIGIN}/__stub/library-import`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ script: { frames } }),
  })
  const page = await openPage(browser, { storage: { 'lirn.cloud.auth.v1': JSON.stringify(session) } })
  await page.goto(`${site.origin}/`)
  await waitFor('the main view', () => page.locator('[data-test="status-line"]').innerText().then((t) => t.startsWith('就绪')), 30_000)
  const times: number[] = []
  const fromHandOver: number[] = []
  const toFaded: number[] = []
  for (let run = 0; run < RUNS; run++) {
    await page.evaluate(`(() => {
      const marks = (window.__marks = {})
      // The state checked in a frame's callback is what that frame shows; it is on screen once the
      // next frame's callback runs.
      const onNextFrame = (name) => requestAnimationFrame(() => { marks[name] = performance.now() })
      requestAnimationFrame(function frame() {
        const label = document.querySelector('[data-test="destination-label"]')
        const summary = document.querySelector('[data-test="preview-summary"]')
        const body = document.querySelector('[data-test="import-preview"]')
        const mask = body && body.querySelector('.el-loading-mask')
        const shown = label && label.textContent.startsWith('整理到：文档') && body.offsetParent && summary.textContent.includes('${FILES}')
        const loaded = !mask || mask.classList.contains('el-loading-fade-leave-active')
        if (shown && loaded && !marks.painted) onNextFrame('painted')
        if (shown && !mask) return onNextFrame('faded')
        requestAnimationFrame(frame)
      })
      // Each opening reads its own stream's timing; a full timing buffer would drop the entry.
      performance.clearResourceTimings()
      marks.handedOver = performance.now()
      window.dispatchEvent(new CustomEvent('lirn:library-import', { detail: { path: '${SOURCE}' } }))
    })()`)
    await waitFor('the painted preview', () => page.evaluate('window.__marks.faded !== undefined'), 60_000)
    const marks = await page.evaluate(() => {
      const w = window as unknown as { __marks: Record<string, number> }
      const streams = performance.getEntriesByType('resource').filter((e) => e.name.includes('/api/library/import-stream'))
      return { ...w.__marks, planReceived: streams[streams.length - 1]!.responseEnd }
    })
    if (marks.planReceived < marks.handedOver) throw new Error('no import stream was read for this opening')
    times.push(marks.painted! - marks.planReceived)
    fromHandOver.push(marks.painted! - marks.handedOver!)
    toFaded.push(marks.faded! - marks.handedOver!)
    await page.locator('[data-test="preview-cancel"]').click()
    await page.locator('[data-test="import-preview"]').waitFor({ state: 'hidden' })
  }
  const runs = (values: number[]) => values.map((t) => t.toFixed(0)).join(', ')
  console.log(`import preview of ${FILES} files in ${FOLDERS} folders (median of ${RUNS}):`)
  console.log(`  painted ${median(times).toFixed(1)} ms after the plan reached the page (target ≤ 300 ms); runs ${runs(times)} ms`)
  console.log(`  painted ${median(fromHandOver).toFixed(1)} ms after the path was handed over (the import stream included); runs ${runs(fromHandOver)} ms`)
  console.log(`  loading mask faded out ${median(toFaded).toFixed(1)} ms after the path was handed over; runs ${runs(toFaded)} ms`)
} finally {
  await browser.close()
  await site.close()
  await standIn.stop()
}
