/**
 * The project window in the real host against the stand-in, under Xvfb:
 *   - open (median of 5): from the click on a card's launch button in the main window to the
 *     project window's loaded card painted at its own height, with where the time goes: the
 *     window mapped, the page's navigation start, its scripts run (DOMContentLoaded), the first
 *     paint (the card while loading), the project's data answered, painted;
 *   - drag: the real pointer dragged by the title in 60 steps 8 ms apart; the window's moves as X
 *     reports them against the page's animation frames (one move per frame is the follow's
 *     cadence), and the host's main loop meanwhile (a 4 ms probe timer of test builds: the
 *     longest time between its ticks);
 *   - fling: after a quick release, the moves of the glide (count, duration, moves per second).
 * Nothing polls the host while a window opens: the stand-in tells when the view has started its
 * session, and the page's own timings are read afterwards.
 * Usage: node --import tsx bench/project_window.ts <build folder>; needs the host built with the
 * automation switch and the ports 8765 and 8787 free.
 */
import { readFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { loadavg } from 'node:os'

const build = resolve(process.argv[2] ?? 'build/test')
process.env.LIRN_BUILD = build
process.env.LIRN_ARTIFACTS ??= join(build, 'bench-artifacts')
const { API, click, control, signedInHost, waitFor, withDesktop, XEventSpy } = await import('../tests/desktop/harness/index.ts')
const { launchItem, projectRecord } = await import('../tests/projectRecords.ts')

const RUNS = 5
const LABEL = `project-mode-${Buffer.from('bench').toString('hex')}`
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN
const ms = (n: number) => `${n.toFixed(1)} ms`
const gaps = (times: number[]) => times.slice(1).map((t, i) => t - times[i]!)

/** Times of one open, in ms after the click. */
interface OpenPhases {
  mapped: number
  navigation: number
  scriptsRun: number
  firstPaint: number
  dataAnswered: number
  painted: number
}

const PAGE_TIMES = `
  const o = performance.timeOrigin
  const at = (t) => (t ? o + t : null)
  const nav = performance.getEntriesByType('navigation')[0]
  const first = performance.getEntriesByName('first-contentful-paint')[0]
  const painted = performance.getEntriesByName('lirn:project-mode-painted')[0]
  const answers = performance.getEntriesByType('resource').filter((r) => /\\/api\\/projects\\/[^/]+(\\/launch-stats)?$/.test(r.name))
  return {
    navigation: o,
    scriptsRun: at(nav && nav.domContentLoadedEventEnd),
    firstPaint: at(first && first.startTime),
    dataAnswered: answers.length ? Math.max(...answers.map((r) => o + r.responseEnd)) : null,
    painted: at(painted && painted.startTime),
  }`

async function sessionStarts(): Promise<number> {
  const state = await control<{ notes: Record<string, Array<{ entries: Array<{ kind: string }> }>> }>(API, 'GET', '/__stub/project-mode')
  return (state.notes.bench ?? []).flatMap((n) => n.entries).filter((e) => e.kind === 'session_start').length
}

await withDesktop({ name: 'bench project window' }, async (desktop) => {
  const probeFile = join(desktop.root, 'main-loop-probe.txt')
  const host = await signedInHost(desktop, {
    state: { projectStore: { projects: [projectRecord('bench', '基准项目', { folders: [launchItem('文档', '/tmp')] })] } },
    ready: '就绪 · 共 1 个项目',
    env: { LIRN_MAIN_LOOP_PROBE: probeFile },
  })
  const root = await XEventSpy.root(desktop)

  const opens: OpenPhases[] = []
  const load: number[] = []
  for (let i = 0; i < RUNS; i++) {
    await host.use('main')
    const started = await sessionStarts()
    const seen = root.events.length
    const clicked = await host.driver.execute<number>(
      `const t = performance.timeOrigin + performance.now(); document.querySelector('[data-project-id="bench"] [data-test="card-launch"]').click(); return t`,
    )
    await waitFor('the view to start its session', async () => (await sessionStarts()) > started, { timeoutMs: 30_000, intervalMs: 50 })
    const mapped = await root.next('the window mapped', (e) => e.type === 'MapNotify' && root.events.indexOf(e) >= seen)
    await host.use(LABEL, 30_000)
    const page = await waitFor(
      'the painted card',
      async () => {
        const times = await host.driver.execute<Omit<OpenPhases, 'mapped'> & { painted: number | null }>(PAGE_TIMES)
        return times.painted === null ? null : times
      },
      { timeoutMs: 30_000 },
    )
    const since = (t: number | null) => (t === null ? NaN : t - clicked)
    opens.push({
      mapped: mapped.seenAt - clicked,
      navigation: since(page.navigation),
      scriptsRun: since(page.scriptsRun),
      firstPaint: since(page.firstPaint),
      dataAnswered: since(page.dataAnswered),
      painted: since(page.painted),
    })
    load.push(loadavg()[0]!)
    if (i === RUNS - 1) break
    await click(host, '[data-test="close"]')
    await waitFor('the window to close', async () => !(await host.webviews()).has(LABEL), { timeoutMs: 15_000 })
  }

  const win = await host.windowTitled('基准项目')
  const spy = await XEventSpy.window(desktop, win)
  const start = await desktop.x.geometry(win)
  await desktop.x.move(win, 700, 300)
  await waitFor('the window placed', async () => (await desktop.x.geometry(win)).x === 700)
  await host.driver.execute(
    `window.__frames = []; const tick = (t) => { window.__frames.push(performance.timeOrigin + t); if (window.__frames.length < 2000) requestAnimationFrame(tick) }; requestAnimationFrame(tick)`,
  )
  const grab = { x: 760, y: 320 }
  const slow = Array.from({ length: 60 }, (_, i) => ['mousemove', String(grab.x + (i % 2 ? 3 : -3) * (i + 1)), String(grab.y + i), 'sleep', '0.008']).flat()
  const dragStart = spy.events.length
  const dragLoad = loadavg()[0]!
  await desktop.x.xdotool('mousemove', String(grab.x), String(grab.y), 'sleep', '0.1', 'mousedown', '1', 'sleep', '0.05', ...slow, 'sleep', '0.3', 'mouseup', '1')
  const dragMoves = spy.events.slice(dragStart).filter((e) => e.type === 'ConfigureNotify').map((e) => e.seenAt)
  const frames = (await host.driver.execute<number[]>(`return window.__frames`)).filter(
    (t) => t >= dragMoves[0]! && t <= dragMoves.at(-1)!,
  )
  // A frame without a move: a frame interval of the drag in which X saw no move of the window.
  const framesWithoutMove = frames.slice(1).filter((t, i) => !dragMoves.some((m) => m > frames[i]! && m <= t)).length
  const ticks = readFileSync(probeFile, 'utf8')
    .split('\n')
    .map((line) => line.split(' ').map(Number))
    .filter(([at, gap]) => Number.isFinite(gap) && at! >= dragMoves[0]! && at! <= dragMoves.at(-1)! + 50)
    .map(([, gap]) => gap!)

  // A quick release towards the left: the glide's moves until the window rests at the edge.
  await desktop.x.move(win, 360, 300)
  await waitFor('the window placed', async () => (await desktop.x.geometry(win)).x === 360)
  const here = await desktop.x.geometry(win)
  const fx = here.x + 60
  const fy = here.y + 20
  const quick = Array.from({ length: 10 }, (_, i) => ['mousemove', String(fx - (i + 1) * 20), String(fy), 'sleep', '0.016']).flat()
  await desktop.x.xdotool('mousemove', String(fx), String(fy), 'sleep', '0.1', 'mousedown', '1', 'sleep', '0.05', ...quick, 'mouseup', '1')
  const released = spy.events.at(-1)?.seenAt ?? Date.now()
  await waitFor('the fling to rest', async () => (await desktop.x.geometry(win)).x === 0, { timeoutMs: 10_000 })
  await new Promise((done) => setTimeout(done, 300))
  const glide = spy.events.filter((e) => e.type === 'ConfigureNotify' && e.seenAt > released).map((e) => e.seenAt)
  const glideMs = glide.length ? glide[glide.length - 1]! - released : 0

  const phase = (name: keyof OpenPhases) => ms(median(opens.map((o) => o[name])))
  console.log(
    `open (launch click to the loaded card painted at its height), median of ${RUNS}: ${phase('painted')} ` +
      `(runs ${opens.map((o) => o.painted.toFixed(0)).join(', ')} ms; load average ${load.map((l) => l.toFixed(1)).join(', ')})`,
  )
  console.log(
    `  where it goes (medians after the click): window mapped ${phase('mapped')}, page navigation ${phase('navigation')}, ` +
      `scripts run ${phase('scriptsRun')}, first paint ${phase('firstPaint')}, data answered ${phase('dataAnswered')}, painted ${phase('painted')}`,
  )
  console.log(
    `drag (load average ${dragLoad.toFixed(1)}): ${dragMoves.length} window moves over ${frames.length} page frames, ${framesWithoutMove} frames without a move; ` +
      `move gap median ${ms(median(gaps(dragMoves)))}, largest ${ms(Math.max(...gaps(dragMoves)))}; page frame gap median ${ms(median(gaps(frames)))}, largest ${ms(Math.max(...gaps(frames)))}`,
  )
  console.log(
    `  host main loop during the drag (${ticks.length} ticks of a 4 ms timer): time between ticks median ${ms(median(ticks))}, ` +
      `largest ${ms(Math.max(...ticks))}, over 16 ms: ${ticks.filter((gap) => gap > 16).length}`,
  )
  console.log(`fling: ${glide.length} moves in ${ms(glideMs)} (${((glide.length * 1000) / Math.max(1, glideMs)).toFixed(1)} moves/s) from x ${start.x} to the edge`)
  await host.stop()
})
