/**
 * The download watch's notification latency: from a "detected" frame leaving the stand-in (its
 * own clock when it writes the frame to the host's stream) to the Notify call reaching the
 * notification service on a private session bus (the service's clock when it records the call),
 * with the host's main window minimised. 20 files, each a new path; median, 95th percentile and
 * worst. Target: ≤ 200 ms.
 * Usage: node --import tsx bench/download_notify.ts <build folder>   (binds port 8765: run it in a
 * network namespace of its own, as bench/run.sh does)
 */
import { join, resolve } from 'node:path'
import { notificationBus, raisedNotifications, waitFor, withDesktop, hostLog } from '../tests/desktop/harness/index.ts'

const FILES = 20
const API = 'http://127.0.0.1:8765'

const build = resolve(process.argv[2] ?? 'build/test')
process.env.LIRN_BUILD = build
process.env.LIRN_ARTIFACTS ??= join(build, 'bench-artifacts')
const lirn = join(build, 'host/src/main/lirn')

async function post<T>(path: string, body: unknown): Promise<T> {
  const response = await fetch(API + path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) })
  if (!response.ok) throw new Error(`${path}: ${response.status}`)
  return (await response.json()) as T
}

const latencies: number[] = []
await withDesktop({ name: 'bench download notify' }, async (desktop) => {
  const bus = await notificationBus(desktop)
  const host = desktop.processes.start('lirn', lirn, [], {
    env: { ...desktop.env, LIRN_STUB_DATA_DIR: join(desktop.root, 'stand-in'), DBUS_SESSION_BUS_ADDRESS: bus.address },
    cwd: desktop.home,
  })
  const main = await waitFor(
    'the main window',
    async () => {
      for (const id of await desktop.x.windowsOfPid(host.pid)) if (await desktop.x.isViewable(id)) return id
      return null
    },
    { timeoutMs: 40_000 },
  )
  await waitFor('the host bridge to be connected', () => hostLog(desktop).some((l) => l.text === 'download-watch shell bridge SSE connected'), {
    timeoutMs: 40_000,
  })
  await desktop.x.exec('xdotool', ['windowminimize', '--sync', String(main)])
  await waitFor('the main window to be iconified', async () => !(await desktop.x.isViewable(main)))
  for (let i = 0; i < FILES; i++) {
    const before = raisedNotifications(bus).length
    const { sentAt } = await post<{ sentAt: number }>('/__stub/download-watch/emit', {
      path: `/home/me/Downloads/file-${i}.pdf`,
      size_bytes: 2048 * (i + 1),
      to: 'host',
    })
    const raised = await waitFor('the notification', () => raisedNotifications(bus)[before] ?? null, { timeoutMs: 10_000, intervalMs: 5 })
    latencies.push(raised.at! - sentAt)
  }
})

const sorted = [...latencies].sort((a, b) => a - b)
const pick = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!
console.log(`frame leaving the stand-in → notification on the bus (${FILES} files)`)
console.log(`  median ${pick(0.5).toFixed(0)} ms   p95 ${pick(0.95).toFixed(0)} ms   worst ${sorted.at(-1)!.toFixed(0)} ms   (target ≤ 200 ms)`)
