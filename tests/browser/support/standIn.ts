/**
 * The stand-in back end and account service of tools/stub-api, started for one test file on the
 * ports the browser build points at, with helpers for its control routes.
 */
import { spawn, type ChildProcess } from 'node:child_process'
import { createWriteStream, mkdtempSync, rmSync } from 'node:fs'
import { connect } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { API_ORIGIN, API_PORT, artifactsDir, CLOUD_ORIGIN, CLOUD_PORT, repoRoot } from './env'
import { waitFor } from './wait'

export interface CallRecord {
  method: string
  path: string
  query: string
  headers: Record<string, string>
  body: unknown
  status: number
}

function portInUse(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1')
    socket.once('connect', () => {
      socket.destroy()
      resolve(true)
    })
    socket.once('error', () => resolve(false))
  })
}

async function control<T = unknown>(origin: string, method: string, path: string, body?: unknown): Promise<T> {
  const response = await fetch(origin + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`)
  return (await response.json()) as T
}

/** Control routes of one of the two services. */
export class ServiceControl {
  constructor(private readonly origin: string) {}
  state<T = Record<string, unknown>>(): Promise<T> {
    return control<{ state: T }>(this.origin, 'GET', '/__stub/state').then((r) => r.state)
  }
  patchState(patch: Record<string, unknown>): Promise<unknown> {
    return control(this.origin, 'PATCH', '/__stub/state', patch)
  }
  addFault(rule: Record<string, unknown> | Array<Record<string, unknown>>): Promise<unknown> {
    return control(this.origin, 'POST', '/__stub/faults', rule)
  }
  clearFaults(): Promise<unknown> {
    return control(this.origin, 'DELETE', '/__stub/faults')
  }
  async calls(path?: string, method?: string): Promise<CallRecord[]> {
    const query = new URLSearchParams()
    if (path) query.set('path', path)
    if (method) query.set('method', method)
    const { calls } = await control<{ calls: CallRecord[] }>(this.origin, 'GET', `/__stub/calls?${query}`)
    return calls
  }
  clearCalls(): Promise<unknown> {
    return control(this.origin, 'DELETE', '/__stub/calls')
  }
  reset(): Promise<unknown> {
    return control(this.origin, 'POST', '/__stub/reset')
  }
  get<T = unknown>(path: string): Promise<T> {
    return control<T>(this.origin, 'GET', path)
  }
  post<T = unknown>(path: string, body?: unknown): Promise<T> {
    return control<T>(this.origin, 'POST', path, body ?? {})
  }
  put<T = unknown>(path: string, body: unknown): Promise<T> {
    return control<T>(this.origin, 'PUT', path, body)
  }
}

export class StandIn {
  readonly api = new ServiceControl(API_ORIGIN)
  readonly account = new ServiceControl(CLOUD_ORIGIN)

  private constructor(
    private readonly child: ChildProcess,
    private readonly dataDir: string,
  ) {}

  static async start(env: Record<string, string> = {}, name = 'stand-in'): Promise<StandIn> {
    for (const port of [API_PORT, CLOUD_PORT]) {
      if (await portInUse(port)) throw new Error(`port ${port} is taken: another stand-in or program listens there`)
    }
    const dataDir = mkdtempSync(join(tmpdir(), 'lirn-browser-stub-'))
    const loader = join(repoRoot, 'node_modules/tsx/dist/loader.mjs')
    const child = spawn(process.execPath, ['--import', `file://${loader}`, join(repoRoot, 'tools/stub-api/src/main.ts')], {
      env: {
        ...process.env,
        LIRN_STUB_PORT: String(API_PORT),
        LIRN_STUB_CLOUD_PORT: String(CLOUD_PORT),
        LIRN_STUB_DATA_DIR: dataDir,
        ...env,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    })
    const log = createWriteStream(join(artifactsDir, `${name}.log`))
    child.stdout?.pipe(log)
    child.stderr?.pipe(log)
    const standIn = new StandIn(child, dataDir)
    let exited = false
    child.once('exit', () => (exited = true))
    await waitFor('the stand-in to listen', async () => {
      if (exited) throw new Error(`the stand-in ended early; see ${name}.log`)
      await standIn.api.state()
      await standIn.account.state()
      return true
    }, 20_000)
    return standIn
  }

  async stop(): Promise<void> {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const exited = new Promise((resolve) => this.child.once('exit', resolve))
      this.child.kill('SIGKILL')
      await exited
    }
    rmSync(this.dataDir, { recursive: true, force: true })
  }
}
