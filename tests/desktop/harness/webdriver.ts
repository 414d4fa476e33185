/**
 * A small W3C WebDriver client for WebKitWebDriver: plain fetch, only what the tests use.
 * Each browsing context ("window handle") is one web view of the host.
 */
import { createServer } from 'node:net'
import type { ProcessSet, Started } from './processes'
import { waitFor } from './wait'

const COMMAND_TIMEOUT_MS = 180_000

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`)
  }
}

/** A free TCP port on the loopback address. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer()
    server.once('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const address = server.address()
      const port = typeof address === 'object' && address ? address.port : 0
      server.close(() => resolve(port))
    })
  })
}

/** The result of a script run in the page: its value, or the text of what it threw. */
export type PageResult<T> = { ok: true; value: T } | { ok: false; error: string }

export class WebDriverSession {
  constructor(
    readonly baseUrl: string,
    readonly id: string,
  ) {}

  private async command<T>(method: string, path: string, body?: unknown): Promise<T> {
    const response = await fetch(`${this.baseUrl}/session/${this.id}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      // A driver or host that stops answering fails the test instead of hanging it.
      signal: AbortSignal.timeout(COMMAND_TIMEOUT_MS),
    })
    const data = (await response.json()) as { value: unknown }
    const value = data.value as { error?: string; message?: string } | null
    if (!response.ok) {
      throw new WebDriverError(value?.error ?? String(response.status), value?.message ?? '')
    }
    return data.value as T
  }

  windowHandles(): Promise<string[]> {
    return this.command('GET', '/window/handles')
  }
  windowHandle(): Promise<string> {
    return this.command('GET', '/window')
  }
  async switchTo(handle: string): Promise<void> {
    await this.command('POST', '/window', { handle })
  }
  url(): Promise<string> {
    return this.command('GET', '/url')
  }
  title(): Promise<string> {
    return this.command('GET', '/title')
  }
  async navigate(url: string): Promise<void> {
    await this.command('POST', '/url', { url })
  }

  /** Runs a function body synchronously in the page; `args` are its `arguments`. */
  execute<T>(body: string, ...args: unknown[]): Promise<T> {
    return this.command('POST', '/execute/sync', { script: body, args })
  }

  /**
   * Runs an async function body in the page with `args` as `args`; resolves with what it returns,
   * or with the text of what it throws (page errors are results, not WebDriver failures).
   */
  evaluate<T>(body: string, ...args: unknown[]): Promise<PageResult<T>> {
    const script = `
      const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, arguments.length - 1);
      (async (args) => { ${body} })(args).then(
        (value) => done({ ok: true, value: value === undefined ? null : value }),
        (error) => done({ ok: false, error: typeof error === 'string' ? error : String(error && error.message || error) }),
      );`
    return this.command('POST', '/execute/async', { script, args })
  }

  /** As `evaluate`, failing when the page threw. */
  async evaluateOk<T>(body: string, ...args: unknown[]): Promise<T> {
    const result = await this.evaluate<T>(body, ...args)
    if (!result.ok) throw new Error(`page script failed: ${result.error}`)
    return result.value
  }

  async setScriptTimeout(ms: number): Promise<void> {
    await this.command('POST', '/timeouts', { script: ms })
  }

  async delete(): Promise<void> {
    await fetch(`${this.baseUrl}/session/${this.id}`, { method: 'DELETE' }).catch(() => undefined)
  }
}

export interface DriverLaunch {
  /** Let the driver start the browser: its binary and arguments. */
  binary?: string
  args?: string[]
  /** Or attach to a browser already listening on this inspector address ("127.0.0.1:port"). */
  target?: string
}

export interface WebDriver {
  process: Started
  session: WebDriverSession
}

/** Starts WebKitWebDriver and opens a session, retrying while the browser is not yet reachable. */
export async function startWebDriver(
  processes: ProcessSet,
  env: NodeJS.ProcessEnv,
  launch: DriverLaunch,
  { timeoutMs = 30_000 } = {},
): Promise<WebDriver> {
  const port = await freePort()
  const args = [`--port=${port}`]
  if (launch.target) args.push(`--target=${launch.target}`)
  const driver = processes.start('webdriver', '/usr/bin/WebKitWebDriver', args, { env })
  const baseUrl = `http://127.0.0.1:${port}`
  await waitFor('WebKitWebDriver to listen', async () => {
    if (!driver.running()) throw new Error(`WebKitWebDriver ended; see ${driver.log}`)
    const response = await fetch(`${baseUrl}/status`, { signal: AbortSignal.timeout(5_000) })
    return response.ok
  })
  const capabilities = launch.target
    ? {}
    : { 'webkitgtk:browserOptions': { binary: launch.binary, args: launch.args ?? [] } }
  const sessionId = await waitFor(
    'a WebDriver session',
    async () => {
      if (!driver.running()) throw new Error(`WebKitWebDriver ended; see ${driver.log}`)
      const response = await fetch(`${baseUrl}/session`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ capabilities: { alwaysMatch: capabilities } }),
        signal: AbortSignal.timeout(COMMAND_TIMEOUT_MS),
      })
      const data = (await response.json()) as { value: { sessionId?: string; error?: string; message?: string } }
      if (data.value.sessionId) return data.value.sessionId
      throw new WebDriverError(data.value.error ?? 'unknown', data.value.message ?? '')
    },
    // Attaching may be tried again until the browser listens; a launch is tried once.
    { timeoutMs: launch.target ? timeoutMs : 0, intervalMs: 200 },
  )
  return { process: driver, session: new WebDriverSession(baseUrl, sessionId) }
}
