/**
 * Desktop figures of the host, printed side by side with the smallest WebKitGTK program that shows
 * the same page (bench_webkit_minimal):
 *   - cold start: from spawning the program to its main window being mapped (median of 5, each on
 *     a fresh X display with a fresh home folder);
 *   - memory 3 s after the window was mapped: resident (VmRSS) of the UI process and of its web
 *     process, and the proportional share (Pss) summed over the program and every WebKit process
 *     it started (the host's companion, the stand-in, is left out: the bare program has none);
 *   - invoke round trip from the page (batches, since the page clock is coarse): median and 95th
 *     percentile per call; for the minimal program a bare script message answered at once, which
 *     is what WebKit itself costs.
 * Usage: node --import tsx bench/desktop_startup.ts <build folder>
 */
import { existsSync, readdirSync, readFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { loadAverage, printFigures } from './figures.ts'
import {
  pageLoaded,
  startHost,
  waitFor,
  withDesktop,
  XEventSpy,
  type Desktop,
} from '../tests/desktop/harness/index.ts'

const RUNS = 5
const SETTLE_MS = 3_000
const BATCHES = 40
const CALLS_PER_BATCH = 50

const build = resolve(process.argv[2] ?? 'build/test')
process.env.LIRN_BUILD = build
process.env.LIRN_ARTIFACTS ??= join(build, 'bench-artifacts')
const lirn = join(build, 'host/src/main/lirn')
const minimal = join(build, 'bench/bench_webkit_minimal')
const webDist = join(build, 'web-dist')

interface Program {
  name: string
  command: string
  args: string[]
}

const programs: Program[] = [
  { name: 'lirn', command: lirn, args: [] },
  { name: 'webkit minimal', command: minimal, args: [webDist] },
]

interface StartRun {
  startMs: number
  ui: number
  web: number
  pss: number
}

function rssKiB(pid: number): number {
  try {
    const match = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))
    return match ? Number(match[1]) : 0
  } catch {
    return 0
  }
}

/** Proportional set size of a process in KiB (its share of pages shared with others). */
function pssKiB(pid: number): number {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))
    return match ? Number(match[1]) : 0
  } catch {
    return 0
  }
}

/** Descendants of a process with their command names. */
function descendants(root: number): Array<{ pid: number; name: string }> {
  const children = new Map<number, number[]>()
  const names = new Map<number, string>()
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      const close = stat.lastIndexOf(')')
      const ppid = Number(stat.slice(close + 2).split(' ')[1])
      names.set(Number(entry), stat.slice(stat.indexOf('(') + 1, close))
      children.set(ppid, [...(children.get(ppid) ?? []), Number(entry)])
    } catch {
      // ended meanwhile
    }
  }
  const found: Array<{ pid: number; name: string }> = []
  const queue = [...(children.get(root) ?? [])]
  while (queue.length) {
    const pid = queue.shift()!
    found.push({ pid, name: names.get(pid) ?? '' })
    queue.push(...(children.get(pid) ?? []))
  }
  return found
}

async function coldStart(program: Program, run: number): Promise<StartRun> {
  let result: StartRun | null = null
  await withDesktop({ name: `bench ${program.name} ${run}` }, async (desktop: Desktop) => {
    const root = await XEventSpy.root(desktop)
    const spawnedAt = Date.now()
    const started = desktop.processes.start('program', program.command, program.args, {
      env: desktop.env,
      cwd: desktop.home,
    })
    const managed = await waitFor(
      `${program.name} to map its window`,
      async () => {
        if (!started.running()) throw new Error(`${program.name} ended; see ${started.log}`)
        for (const event of root.events) {
          if (event.type !== 'ReparentNotify') continue
          if ((await desktop.x.pid(event.window).catch(() => null)) === started.pid) return event
        }
        return null
      },
      { timeoutMs: 30_000, intervalMs: 20 },
    )
    // Memory is read at a fixed time after the window appears (a measuring point, not a wait).
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS))
    const children = descendants(started.pid)
    const web = children.filter((child) => child.name.startsWith('WebKitWebProces'))
    const webkit = children.filter((child) => child.name.startsWith('WebKit'))
    result = {
      startMs: managed.seenAt - spawnedAt,
      ui: rssKiB(started.pid),
      web: web.reduce((sum, child) => sum + rssKiB(child.pid), 0),
      pss: pssKiB(started.pid) + webkit.reduce((sum, child) => sum + pssKiB(child.pid), 0),
    }
  })
  return result!
}

async function invokeRoundTrip(): Promise<number[]> {
  let perCall: number[] = []
  await withDesktop({ name: 'bench invoke round trip' }, async (desktop) => {
    const host = await startHost(desktop, { binary: lirn })
    await host.use('main')
    await pageLoaded(host.driver)
    await host.driver.setScriptTimeout(120_000)
    perCall = await host.driver.evaluateOk<number[]>(
      `
      const [batches, calls] = args;
      const bridge = window.__LIRN_BRIDGE__;
      for (let i = 0; i < calls; i += 1) await bridge.invoke('app:version'); // warm-up
      const perCall = [];
      for (let b = 0; b < batches; b += 1) {
        const start = performance.now();
        for (let i = 0; i < calls; i += 1) await bridge.invoke('app:version');
        perCall.push((performance.now() - start) / calls);
      }
      return perCall;`,
      BATCHES,
      CALLS_PER_BATCH,
    )
    await host.stop()
  })
  return perCall
}

async function bareMessageRoundTrip(): Promise<number[]> {
  let perCall: number[] = []
  await withDesktop({ name: 'bench bare message round trip' }, async (desktop) => {
    const started = desktop.processes.start('minimal', minimal, [webDist, '--round-trip'], {
      env: desktop.env,
      cwd: desktop.home,
    })
    const line = await waitFor(
      'the minimal program to time its messages',
      () => {
        if (!started.running() && !existsSync(started.log)) throw new Error('it ended')
        return readFileSync(started.log, 'utf8')
          .split('\n')
          .find((text) => text.startsWith('round-trip '))
      },
      { timeoutMs: 120_000, intervalMs: 100 },
    )
    perCall = JSON.parse(line.slice('round-trip '.length)) as number[]
  })
  return perCall
}

function quantile(values: number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b)
  const at = (sorted.length - 1) * q
  const low = Math.floor(at)
  return sorted[low] + (sorted[Math.ceil(at)] - sorted[low]) * (at - low)
}

const mib = (kib: number) => `${(kib / 1024).toFixed(1)} MiB`

async function main(): Promise<void> {
  for (const program of programs) {
    if (!existsSync(program.command)) {
      console.error(`missing ${program.command}: build with make host-test (benchmarks on)`)
      process.exit(1)
    }
  }
  console.log(`load average before: ${loadAverage()}`)
  const runs = new Map<string, StartRun[]>(programs.map((program) => [program.name, []]))
  // Alternated, so that both programs meet the same moments of a shared machine.
  for (let run = 1; run <= RUNS; run += 1) {
    for (const program of programs) runs.get(program.name)!.push(await coldStart(program, run))
  }

  console.log(`cold start to main window mapped (median of ${RUNS}; fresh display and home each run)`)
  for (const [name, list] of runs) {
    const starts = list.map((run) => run.startMs)
    console.log(`  ${name.padEnd(16)} ${quantile(starts, 0.5).toFixed(0).padStart(6)} ms   runs: ${starts.join(', ')}`)
  }
  console.log(`resident memory ${SETTLE_MS / 1000} s after the window is mapped (median of ${RUNS})`)
  for (const [name, list] of runs) {
    const ui = quantile(list.map((run) => run.ui), 0.5)
    const web = quantile(list.map((run) => run.web), 0.5)
    const pss = quantile(list.map((run) => run.pss), 0.5)
    console.log(`  ${name.padEnd(16)} UI process ${mib(ui).padStart(10)}   web process ${mib(web).padStart(10)}   Pss of all its processes ${mib(pss).padStart(10)}`)
  }
  const median = (name: string, pick: (run: StartRun) => number) => quantile(runs.get(name)!.map(pick), 0.5)
  const versus = { name: 'lirn', peerName: 'bare WebKitGTK program' }
  printFigures([
    { ...versus, measure: `cold start to the main window mapped, median of ${RUNS}`, webkit: median('lirn', (r) => r.startMs), chromium: median('webkit minimal', (r) => r.startMs), targetRatio: 1.0 },
    { ...versus, measure: 'host resident memory (VmRSS of the UI process)', webkit: median('lirn', (r) => r.ui) / 1024, chromium: median('webkit minimal', (r) => r.ui) / 1024, unit: 'MiB', targetRatio: 1.05 },
    { ...versus, measure: 'memory of all processes (Pss of the UI and WebKit processes)', webkit: median('lirn', (r) => r.pss) / 1024, chromium: median('webkit minimal', (r) => r.pss) / 1024, unit: 'MiB' },
  ])

  const rows: Array<[string, number[]]> = [
    ['lirn invoke', await invokeRoundTrip()],
    ['bare message', await bareMessageRoundTrip()],
  ]
  console.log(`round trip from the page, per call (${BATCHES} batches of ${CALLS_PER_BATCH} calls)`)
  for (const [name, perCall] of rows) {
    const median = (quantile(perCall, 0.5) * 1000).toFixed(0)
    const p95 = (quantile(perCall, 0.95) * 1000).toFixed(0)
    console.log(`  ${name.padEnd(16)} median ${median.padStart(5)} µs   p95 ${p95.padStart(5)} µs`)
  }
  console.log(`load average after: ${loadAverage()}`)
}

await main()
