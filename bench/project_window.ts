/**
 * The project window in the real host against the stand-in, under Xvfb (median of 5 opens):
 *   - open: from the click on a card's launch button in the main window to the project window's
 *     loaded view painted;
 *   - drag: the real pointer dragged by the title in 60 steps 8 ms apart; the window's moves as X
 *     reports them (count, median and largest gap) and the page's largest frame gap meanwhile;
 *   - fling: after a quick release, the moves of the glide (count, duration, moves per second).
 * Usage: node --import tsx bench/project_window.ts <build folder>; needs the host built with the
 * automation switch and the ports 8765 and 8787 free.
 */
import { join, resolve } from 'node:path'

const build = resolve(process.argv[2] ?? 'build/test')
process.env.LIRN_BUILD = build
process.env.LIRN_ARTIFACTS ??= join(build, 'bench-artifacts')
const { click, signedInHost, waitFor, withDesktop, XEventSpy } = await import('../tests/desktop/harness/index.ts')
const { launchItem, projectRecord } = await import('../tests/projectRecords.ts')

const RUNS = 5
const LABEL = `project-mode-${Buffer.from('bench').toString('hex')}`
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN
const ms = (n: number) => `${n.toFixed(1)} ms`
const gaps = (times: number[]) => times.slice(1).map((t, i) => t - times[i]!)

await withDesktop({ name: 'bench project window' }, async (desktop) => {
  const host = await signedInHost(desktop, {
    state: { projectStore: { projects: [projectRecord('bench', '基准项目', { folders: [launchItem('文档', '/tmp')] })] } },
    ready: '就绪 · 共 1 个项目',
  })

  const opens: number[] = []
  for (let i = 0; i < RUNS; i++) {
    await host.use('main')
    const clicked = await host.driver.execute<number>(
      `const t = performance.timeOrigin + performance.now(); document.querySelector('[data-project-id="bench"] [data-test="card-launch"]').click(); return t`,
    )
    await waitFor('the project window', async () => (await host.webviews()).has(LABEL), { timeoutMs: 30_000 })
    await host.use(LABEL)
    const painted = await waitFor(
      'the painted view',
      () =>
        host.driver.execute<number | null>(
          `const m = performance.getEntriesByName('lirn:project-mode-painted')[0]; return m ? performance.timeOrigin + m.startTime : null`,
        ),
      { timeoutMs: 30_000 },
    )
    opens.push(painted - clicked)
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
    `window.__frames = []; const tick = (t) => { window.__frames.push(t); if (window.__frames.length < 2000) requestAnimationFrame(tick) }; requestAnimationFrame(tick)`,
  )
  const grab = { x: 760, y: 320 }
  const slow = Array.from({ length: 60 }, (_, i) => ['mousemove', String(grab.x + (i % 2 ? 3 : -3) * (i + 1)), String(grab.y + i), 'sleep', '0.008']).flat()
  const dragStart = spy.events.length
  await desktop.x.xdotool('mousemove', String(grab.x), String(grab.y), 'sleep', '0.1', 'mousedown', '1', 'sleep', '0.05', ...slow, 'sleep', '0.3', 'mouseup', '1')
  const dragMoves = spy.events.slice(dragStart).filter((e) => e.type === 'ConfigureNotify').map((e) => e.seenAt)
  const frames = await host.driver.execute<number[]>(`return window.__frames`)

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

  console.log(`open (launch click to painted view), median of ${RUNS}: ${ms(median(opens))} (runs ${opens.map((n) => n.toFixed(0)).join(', ')} ms)`)
  console.log(
    `drag: ${dragMoves.length} window moves; gap median ${ms(median(gaps(dragMoves)))}, largest ${ms(Math.max(...gaps(dragMoves)))}; page frame gap largest ${ms(Math.max(...gaps(frames)))}`,
  )
  console.log(`fling: ${glide.length} moves in ${ms(glideMs)} (${((glide.length * 1000) / Math.max(1, glideMs)).toFixed(1)} moves/s) from x ${start.x} to the edge`)
  await host.stop()
})
