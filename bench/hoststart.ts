/**
 * Start-up and shutdown figures of the host with its companion (the stand-in) beside it, each run
 * on a fresh X display with a fresh home folder (median of 5):
 *   - start: from spawning `lirn` to its main window being mapped, to the companion answering
 *     /api/health, and to both;
 *   - stop at exit: from the close request of the main window (Alt+F4 through the window manager)
 *     to the host's exit with the companion gone and the port free.
 * Usage: node --import tsx bench/hoststart.ts <build folder>
 */
import { connect } from 'node:net'
import { join, resolve } from 'node:path'
import { waitFor, withDesktop, type Desktop } from '../tests/desktop/harness/index.ts'

const RUNS = 5
const PORT = 8765

const build = resolve(process.argv[2] ?? 'build/test')
process.env.LIRN_BUILD = build
process.env.LIRN_ARTIFACTS ??= join(build, 'bench-artifacts')
const lirn = join(build, 'host/src/main/lirn')

function accepts(port: number): Promise<boolean> {
  return new Promise((done) => {
    const socket = connect({ host: '127.0.0.1', port })
    socket.once('connect', () => {
      socket.destroy()
      done(true)
    })
    socket.once('error', () => done(false))
  })
}

async function healthy(): Promise<boolean> {
  try {
    return (await fetch(`http://127.0.0.1:${PORT}/api/health`, { signal: AbortSignal.timeout(500) })).ok
  } catch {
    return false
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

interface Run {
  shownMs: number
  readyMs: number
  bothMs: number
  stopMs: number
}

async function oneRun(desktop: Desktop): Promise<Run> {
  await waitFor(`port ${PORT} to be free`, async () => !(await accepts(PORT)), { timeoutMs: 10_000 })
  const started = performance.now()
  const host = desktop.processes.start('lirn', lirn, [], {
    env: { ...desktop.env, LIRN_STUB_DATA_DIR: join(desktop.root, 'stand-in') },
    cwd: desktop.home,
  })
  let shownMs = 0
  let readyMs = 0
  let main = 0
  await waitFor(
    'the main window shown and the companion ready',
    async () => {
      if (!shownMs) {
        for (const id of await desktop.x.windowsOfPid(host.pid)) {
          if (await desktop.x.isViewable(id)) {
            main = id
            shownMs = performance.now() - started
          }
        }
      }
      if (!readyMs && (await healthy())) readyMs = performance.now() - started
      return shownMs > 0 && readyMs > 0
    },
    { timeoutMs: 40_000, intervalMs: 5 },
  )
  const closing = performance.now()
  await desktop.x.exec('xdotool', ['windowactivate', '--sync', String(main), 'key', '--clearmodifiers', 'alt+F4'])
  await host.exited
  await waitFor('the port to be free', async () => !(await accepts(PORT)), { timeoutMs: 10_000, intervalMs: 5 })
  const stopMs = performance.now() - closing
  return { shownMs, readyMs, bothMs: Math.max(shownMs, readyMs), stopMs }
}

const runs: Run[] = []
for (let i = 0; i < RUNS; i++) {
  await withDesktop({ name: `bench hoststart ${i + 1}` }, async (desktop) => {
    runs.push(await oneRun(desktop))
  })
}
const row = (label: string, values: number[]) =>
  console.log(`${label.padEnd(48)} ${median(values).toFixed(0).padStart(6)} ms   (runs: ${values.map((v) => v.toFixed(0)).join(', ')})`)
row('start to main window shown', runs.map((r) => r.shownMs))
row('start to companion answering /api/health', runs.map((r) => r.readyMs))
row('start to main window shown with companion ready', runs.map((r) => r.bothMs))
row('stop at exit (close request to exit, port free)', runs.map((r) => r.stopMs))
