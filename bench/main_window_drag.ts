/**
 * The main window's own drag in the real host under Xvfb: a press in the page's title bar and 60
 * cursor moves of 10 px by xdotool.
 *   - lag: from the end of each cursor move to the window's configure event at the matching place
 *     (the event as xev reports it, so the figure includes xev's own delay); median and maximum;
 *   - main loop: round trips of a host command from the page during the drag; a round trip over
 *     16 ms means the host's main loop (or the page) stalled. The same round trips over an equal
 *     time without a drag come first, after a warm-up (the bridge's first calls are slower), so a
 *     stall caused by the drag stands out from the machine's own scheduling delays.
 * Usage: node --import tsx bench/main_window_drag.ts <build folder>; needs the ports 8765 and
 * 8787 free (bench/run.sh runs it in a network namespace of its own).
 */
import { join, resolve } from 'node:path'
import { hostLog, signedInHost, waitFor, withDesktop, XEventSpy } from '../tests/desktop/harness/index.ts'

const build = resolve(process.argv[2] ?? 'build/test')
process.env.LIRN_BUILD = build
process.env.LIRN_ARTIFACTS ??= join(build, 'bench-artifacts')
const MOVES = 60
const STEP = 10
/** About as long as the drag takes: the baseline of round trips without a drag. */
const IDLE_MS = 2000

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)] ?? NaN
}

await withDesktop({ name: 'bench main window drag' }, async (desktop) => {
  const host = await signedInHost(desktop)
  const main = await host.windowTitled('Lirn 助手')
  await waitFor('the custom drag', () => hostLog(desktop).some((l) => l.text.startsWith('[main-drag] native watcher custom=true')))
  const spy = await XEventSpy.window(desktop, main)
  const start = await desktop.x.geometry(main)

  // The page measures command round trips until told to stop.
  await host.driver.execute(`
    window.__dragBench = { stop: false, trips: [] }
    ;(async () => {
      const call = (cmd, args) => window.__LIRN_BRIDGE__.invoke(cmd, args)
      while (!window.__dragBench.stop) {
        const at = performance.now()
        await call('primary_mouse_down', {})
        window.__dragBench.trips.push(performance.now() - at)
        await new Promise((r) => setTimeout(r, 2))
      }
    })()`)

  const takeTrips = () => host.driver.execute<number[]>('return window.__dragBench.trips.splice(0)')
  await waitFor('the warm-up round trips', async () =>
    (await host.driver.execute<number>('return window.__dragBench.trips.length')) >= 50,
  )
  await takeTrips()
  await new Promise((resolve) => setTimeout(resolve, IDLE_MS))
  const idleTrips = await takeTrips()

  await desktop.x.xdotool('mousemove', String(start.x + 300), String(start.y + 15), 'mousedown', '1')
  await waitFor('the drag to start', () => hostLog(desktop).some((l) => l.text.startsWith('[main-drag] native pre-webview drag start')))
  const lags: number[] = []
  for (let i = 1; i <= MOVES; i += 1) {
    await desktop.x.xdotool('mousemove', String(start.x + 300 + i * STEP), String(start.y + 15))
    const movedAt = Date.now()
    const want = start.x + i * STEP
    const event = await spy.next(`the window at ${want}`, (e) => e.type === 'ConfigureNotify' && e.x === want)
    lags.push(Math.max(0, event.seenAt - movedAt))
  }
  await desktop.x.xdotool('mouseup', '1')
  const trips = await host.driver.execute<number[]>('window.__dragBench.stop = true; return window.__dragBench.trips')
  const summary = (values: number[]) =>
    `median ${median(values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms, over 16 ms: ${values.filter((t) => t > 16).length} of ${values.length}`
  console.log(`drag lag behind the cursor: median ${median(lags).toFixed(1)} ms, max ${Math.max(...lags).toFixed(1)} ms (${MOVES} moves)`)
  console.log(`main-loop round trips without a drag (${IDLE_MS / 1000} s): ${summary(idleTrips)}`)
  console.log(`main-loop round trips during the drag: ${summary(trips)}`)
})
