/**
 * The real host, `lirn` from the build folder, started with its automation switch and driven by
 * WebKitWebDriver (docs/automation.md). Each of its web views is one WebDriver window handle.
 */
import { existsSync, readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { buildDir, type Desktop } from './desktop'
import type { Started } from './processes'
import { freePort, startWebDriver, type WebDriverSession } from './webdriver'
import { waitFor, within } from './wait'

export interface HostOptions {
  /** Extra command-line arguments. */
  args?: string[]
  /** Extra environment (undefined removes a variable). */
  env?: Record<string, string | undefined>
  /** The binary to run; default $LIRN_HOST_BINARY, else <build>/host/src/main/lirn. */
  binary?: string
  /**
   * "target": the test starts the host with an inspector address and the driver attaches to it
   * (default). "launch": the driver starts the host itself.
   */
  attach?: 'target' | 'launch'
}

export interface Host {
  binary: string
  /** The host's process: the one the test started, or the one the driver started. */
  pid: number
  process: Started | null
  driver: WebDriverSession
  /** Makes the web view of the window `label` the one WebDriver commands go to. */
  use(label: string, timeoutMs?: number): Promise<void>
  /** Labels of the web views WebDriver sees, with their handles. */
  webviews(): Promise<Map<string, string>>
  /** The host's managed X windows. */
  windows(): Promise<number[]>
  /** The host's X window whose title is `title`, once there is one. */
  windowTitled(title: string, timeoutMs?: number): Promise<number>
  /** Ends the host (and the driver). */
  stop(): Promise<void>
}

export function hostBinary(): string {
  return process.env.LIRN_HOST_BINARY ?? join(buildDir(), 'host/src/main/lirn')
}

/** Children of a process, read from /proc. */
function childPids(parent: number): number[] {
  const pids: number[] = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      if (ppid === parent) pids.push(Number(entry))
    } catch {
      // the process ended meanwhile
    }
  }
  return pids
}

export async function startHost(desktop: Desktop, options: HostOptions = {}): Promise<Host> {
  const binary = options.binary ?? hostBinary()
  if (!existsSync(binary)) throw new Error(`host binary not found: ${binary} (build it with make host-test)`)
  const env: NodeJS.ProcessEnv = { ...desktop.env }
  for (const [key, value] of Object.entries(options.env ?? {})) {
    if (value === undefined) delete env[key]
    else env[key] = value
  }
  const args = ['--automation', ...(options.args ?? [])]
  const attach = options.attach ?? 'target'

  let hostProcess: Started | null = null
  let driverLaunch
  if (attach === 'target') {
    const inspector = `127.0.0.1:${await freePort()}`
    hostProcess = desktop.processes.start('lirn', binary, args, {
      env: { ...env, WEBKIT_INSPECTOR_SERVER: inspector },
      cwd: desktop.home,
    })
    driverLaunch = { target: inspector }
  } else {
    driverLaunch = { binary, args }
  }
  const { process: driverProcess, session } = await startWebDriver(desktop.processes, env, driverLaunch)
  const pid =
    hostProcess?.pid ??
    (await waitFor('the host started by the driver', () => childPids(driverProcess.pid)[0]))

  const webviews = async () => {
    const found = new Map<string, string>()
    const current = await session.windowHandle().catch(() => null)
    for (const handle of await session.windowHandles()) {
      await session.switchTo(handle)
      const label = await session.execute<string | null>(
        'return window.__LIRN_BRIDGE__ ? window.__LIRN_BRIDGE__.label : null',
      )
      if (label !== null) found.set(label, handle)
    }
    if (current) await session.switchTo(current).catch(() => undefined)
    return found
  }

  const windows = async () => desktop.x.windowsOfPid(pid)

  return {
    binary,
    pid,
    process: hostProcess,
    driver: session,
    webviews,
    windows,
    async use(label, timeoutMs = 15_000) {
      const handle = await waitFor(`a web view labelled "${label}"`, async () => (await webviews()).get(label), {
        timeoutMs,
        intervalMs: 100,
      })
      await session.switchTo(handle)
    },
    async windowTitled(title, timeoutMs = 15_000) {
      return waitFor(
        `a host window titled "${title}"`,
        async () => {
          for (const id of await windows()) if ((await desktop.x.title(id)) === title) return id
          return null
        },
        { timeoutMs },
      )
    },
    async stop() {
      await session.delete()
      await desktop.processes.stop(driverProcess)
      if (hostProcess) await desktop.processes.stop(hostProcess)
      else {
        try {
          process.kill(pid, 'SIGTERM')
        } catch {
          // already gone
        }
      }
    },
  }
}

/** Waits until the current web view's document has loaded completely. */
export async function pageLoaded(driver: WebDriverSession, timeoutMs = 15_000): Promise<void> {
  await waitFor('the page to finish loading', async () =>
    (await within('document.readyState', 5_000, driver.execute<string>('return document.readyState'))) ===
    'complete',
    { timeoutMs, intervalMs: 100 },
  )
}

/** Waits until the current web view has painted two more frames (before a screenshot). */
export async function painted(driver: WebDriverSession): Promise<void> {
  await driver.evaluateOk('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))')
}

export interface HostLogLine {
  /** When it was written (ms since the epoch). */
  at: number
  level: string
  target: string
  text: string
}

/** The host's log file (its logs folder under the test's home), as lines; empty before it exists. */
export function hostLog(desktop: Desktop): HostLogLine[] {
  const file = join(desktop.home, 'AppData/Roaming/Brindel/logs/lirn-host.log')
  if (!existsSync(file)) return []
  const lines: HostLogLine[] = []
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const match = /^(\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d\.\d{3}) (\w+) ([^:]+(?:::[^:\s]+)*): (.*)$/.exec(line)
    if (!match) continue
    lines.push({ at: new Date(`${match[1]}T${match[2]}`).getTime(), level: match[3], target: match[4], text: match[5] })
  }
  return lines
}
