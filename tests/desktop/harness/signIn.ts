/** The real host with its companion (the stand-in), and the main window signed in and ready. */
import { join } from 'node:path'
import type { Desktop } from './desktop'
import { pageLoaded, startHost, type Host } from './host'
import { waitFor } from './wait'

export const API = 'http://127.0.0.1:8765'
export const CLOUD = 'http://127.0.0.1:8787'

export async function control<T>(origin: string, method: string, path: string, body?: unknown): Promise<T> {
  const response = await fetch(origin + path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status}`)
  return (await response.json()) as T
}

export interface SignInOptions {
  /** Merged into the stand-in's state before the main view starts. */
  state?: Record<string, unknown>
  /** The status line the main view ends its start with. */
  ready?: string
  /** Called once the sign-in view is painted (e.g. for a screenshot). */
  onSignInView?: (host: Host) => Promise<void>
  /** Extra environment of the host (and so of its companion). */
  env?: Record<string, string | undefined>
}

/** Starts the host with the stand-in and signs the main window in as the seeded user. */
export async function signedInHost(desktop: Desktop, options: SignInOptions = {}): Promise<Host> {
  const host = await startHost(desktop, {
    env: { LIRN_STUB_DATA_DIR: join(desktop.root, 'stand-in'), LIRN_STUB_CLOUD_PORT: '8787', ...options.env },
  })
  await host.use('main')
  await pageLoaded(host.driver)
  await waitFor('the companion back end', async () => (await fetch(`${API}/api/health`)).ok, { timeoutMs: 30_000 })
  await waitFor('the sign-in view', () =>
    host.driver.execute<boolean>(`return location.pathname === '/login' && !document.getElementById('lirn-boot-splash')`),
  )
  await options.onSignInView?.(host)
  await control(API, 'PATCH', '/__stub/state', { settings: { user_identity: 'student', ui_theme: 'light' }, ...options.state })
  const session = await control<Record<string, string>>(CLOUD, 'POST', '/__stub/account/session', {
    email: 'tester@example.com',
  })
  await host.driver.execute(
    `localStorage.setItem('lirn.cloud.auth.v1', arguments[0]); localStorage.setItem('lirn-ui-theme', 'light'); location.replace('/')`,
    JSON.stringify(session),
  )
  await waitForStatus(host, options.ready ?? '就绪 · 共 0 个项目')
  return host
}

export async function waitForStatus(host: Host, expected: string, timeoutMs?: number): Promise<void> {
  await waitFor(
    `the status line "${expected}"`,
    async () =>
      (await host.driver.execute<string | null>(
        `const s = document.querySelector('[data-test="status-line"]'); return s ? s.textContent : null`,
      )) === expected,
    timeoutMs === undefined ? {} : { timeoutMs },
  )
}

/** Clicks an element of the current page (a CSS selector). */
export async function click(host: Host, selector: string): Promise<void> {
  await waitFor(`"${selector}" to be clickable`, () =>
    host.driver.execute<boolean>(
      `const el = document.querySelector(arguments[0]); if (!el || el.disabled) return false; el.click(); return true`,
      selector,
    ),
  )
}
