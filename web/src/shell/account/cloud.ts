// The account service's client, the session every window keeps in local storage, and its
// hand-over to the local back end (which calls the cloud on the user's behalf).
import { apiUrl, parseApiError } from '../api/api'
import { cloudOrigin } from '../api/origins'
import { sleep } from '../api/readiness'

export { cloudOrigin }

export const CLOUD_SESSION_KEY = 'lirn.cloud.auth.v1'

/** The time limit of every account-service request; a build setting may shorten it for tests. */
export const CLOUD_REQUEST_TIMEOUT_MS = Number(import.meta.env.VITE_LIRN_CLOUD_TIMEOUT_MS) || 10_000

export interface CloudSession {
  account_id: string
  email: string
  access_token: string
  refresh_token: string
  access_expires_at?: string
  refresh_expires_at?: string
}

export interface CloudHealth {
  open_registration_limit: number
  registered_users: number
  open_registration_remaining: number
}

export interface RegisterRequest {
  email: string
  password: string
  invite_code?: string
}

/** A failed answer of the account service (as opposed to the service being unreachable). */
export class CloudRequestError extends Error {
  readonly status: number
  constructor(message: string, status: number) {
    super(message)
    this.name = 'CloudRequestError'
    this.status = status
  }
}

/** The account service did not answer within the time limit: counted as unreachable. */
export class CloudTimeoutError extends Error {
  constructor() {
    super('登录服务无响应，请稍后再试')
    this.name = 'CloudTimeoutError'
  }
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0
}

export async function cloudError(response: Response): Promise<CloudRequestError> {
  const fallback = response.statusText || `HTTP ${response.status}`
  let message = fallback
  try {
    const body = (await response.json()) as Record<string, unknown> | null
    const detail = body && typeof body === 'object' ? body.detail : undefined
    if (nonEmptyText(detail)) message = detail
    else if (detail && typeof detail === 'object') {
      const d = detail as Record<string, unknown>
      message = nonEmptyText(d.message) ? d.message : nonEmptyText(d.code) ? d.code : fallback
    }
  } catch {
    // Not JSON: the status forms the message.
  }
  return new CloudRequestError(message, response.status)
}

/**
 * One exchange with the account service under its time limit: the request and the reading of the
 * answer by `read`, so a service that accepts and never answers (or stalls mid-body) cannot hold
 * the caller. A time-out throws `CloudTimeoutError`, counted like an unreachable service.
 */
export async function cloudExchange<T>(path: string, init: RequestInit, read: (response: Response) => Promise<T>): Promise<T> {
  const controller = new AbortController()
  let timedOut = false
  const timer = setTimeout(() => {
    timedOut = true
    controller.abort()
  }, CLOUD_REQUEST_TIMEOUT_MS)
  const callerSignal = init.signal
  const abortWithCaller = () => controller.abort()
  callerSignal?.addEventListener('abort', abortWithCaller)
  try {
    return await read(await fetch(cloudOrigin + path, { ...init, signal: controller.signal }))
  } catch (error) {
    if (timedOut) throw new CloudTimeoutError()
    throw error
  } finally {
    clearTimeout(timer)
    callerSignal?.removeEventListener('abort', abortWithCaller)
  }
}

export function cloudRequest<T = unknown>(
  path: string,
  options: Omit<RequestInit, 'headers'> & { headers?: Record<string, string> } = {},
): Promise<T> {
  const { headers, ...rest } = options
  return cloudExchange(path, { ...rest, headers: { 'Content-Type': 'application/json', ...headers } }, async (response) => {
    if (!response.ok) throw await cloudError(response)
    return (await response.json()) as T
  })
}

export function loginCloud(email: string, password: string): Promise<CloudSession> {
  return cloudRequest<CloudSession>('/v1/auth/login', { method: 'POST', body: JSON.stringify({ email, password }) })
}

export function registerCloud(request: RegisterRequest): Promise<CloudSession> {
  return cloudRequest<CloudSession>('/v1/auth/register', { method: 'POST', body: JSON.stringify(request) })
}

export async function fetchCloudHealth(): Promise<CloudHealth> {
  const body = await cloudRequest<Partial<CloudHealth> | null>('/v1/health')
  const int = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0)
  return {
    open_registration_limit: int(body?.open_registration_limit),
    registered_users: int(body?.registered_users),
    open_registration_remaining: int(body?.open_registration_remaining),
  }
}

export function refreshCloudSession(refreshToken: string): Promise<CloudSession> {
  return cloudRequest<CloudSession>('/v1/auth/refresh', {
    method: 'POST',
    body: JSON.stringify({ refresh_token: refreshToken }),
  })
}

export async function fetchCloudAccount(accessToken: string): Promise<void> {
  await cloudRequest('/v1/auth/me', { headers: { Authorization: `Bearer ${accessToken}` } })
}

// ---- session store --------------------------------------------------------------------------

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value)
}

/** Keeps the six fields of a session record; undefined when a required one is missing. */
function sessionFrom(record: unknown): CloudSession | undefined {
  if (!record || typeof record !== 'object') return undefined
  const r = record as Record<string, unknown>
  const session: CloudSession = {
    account_id: text(r.account_id),
    email: text(r.email),
    access_token: text(r.access_token),
    refresh_token: text(r.refresh_token),
  }
  if (!session.account_id || !session.email || !session.access_token || !session.refresh_token) return undefined
  if (r.access_expires_at !== undefined && r.access_expires_at !== null) session.access_expires_at = text(r.access_expires_at)
  if (r.refresh_expires_at !== undefined && r.refresh_expires_at !== null) session.refresh_expires_at = text(r.refresh_expires_at)
  return session
}

export function loadCloudSession(): CloudSession | undefined {
  try {
    const raw = localStorage.getItem(CLOUD_SESSION_KEY)
    return raw ? sessionFrom(JSON.parse(raw)) : undefined
  } catch {
    return undefined
  }
}

export function saveCloudSession(session: CloudSession): void {
  try {
    localStorage.setItem(CLOUD_SESSION_KEY, JSON.stringify(session))
  } catch {
    // Storage unavailable: the session lives only as long as this request.
  }
}

export function clearCloudSession(): void {
  try {
    localStorage.removeItem(CLOUD_SESSION_KEY)
  } catch {
    // Nothing stored that could be removed.
  }
}

export function hasCloudSession(): boolean {
  return loadCloudSession() !== undefined
}

// ---- hand-over to the back end --------------------------------------------------------------

export async function pushCloudSession(session?: CloudSession | null): Promise<void> {
  const body = session
    ? {
        account_id: session.account_id,
        access_token: session.access_token,
        refresh_token: session.refresh_token,
        access_expires_at: session.access_expires_at,
        refresh_expires_at: session.refresh_expires_at,
      }
    : { account_id: '' }
  const response = await fetch(apiUrl('/api/cloud/session'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  })
  if (!response.ok) throw await parseApiError(response)
}

export async function syncCloudSession(
  session?: CloudSession | null,
  options: { attempts?: number; baseDelayMs?: number } = {},
): Promise<boolean> {
  const target = session ?? loadCloudSession()
  if (!target?.account_id) return false
  const attempts = options.attempts ?? 6
  const baseDelayMs = options.baseDelayMs ?? 150
  for (let n = 0; ; n++) {
    try {
      await pushCloudSession(target)
      return true
    } catch {
      if (n >= attempts - 1) return false
      await sleep(baseDelayMs * (n + 1))
    }
  }
}

export async function adoptCloudSession(reply: unknown): Promise<CloudSession> {
  const session = sessionFrom(reply)
  if (!session) throw new Error('登录服务返回的会话不完整')
  saveCloudSession(session)
  await syncCloudSession(session)
  return session
}

/** The service answered and refused: only then is a stored session given up (offline keeps it). */
function isRejection(error: unknown): boolean {
  return error instanceof CloudRequestError && error.status >= 400 && error.status < 500
}

// Restores running at once share one refresh per refresh token, so a rotating token is spent once.
const refreshesInFlight = new Map<string, Promise<CloudSession>>()

function refreshAndAdopt(refreshToken: string): Promise<CloudSession> {
  const running = refreshesInFlight.get(refreshToken)
  if (running) return running
  const refresh = (async () => adoptCloudSession(await refreshCloudSession(refreshToken)))()
  refreshesInFlight.set(refreshToken, refresh)
  const forget = () => refreshesInFlight.delete(refreshToken)
  refresh.then(forget, forget)
  return refresh
}

/**
 * How a restore ended: `offline` when the account service could not be reached (or did not answer
 * in time) and the stored session was kept; `rejected` when the service refused it.
 */
export interface RestoreOutcome {
  session?: CloudSession
  offline: boolean
  rejected: boolean
}

export async function restoreCloudSessionOutcome(): Promise<RestoreOutcome> {
  const stored = loadCloudSession()
  if (!stored) return { offline: false, rejected: false }
  try {
    await fetchCloudAccount(stored.access_token)
    await syncCloudSession(stored, { attempts: 8, baseDelayMs: 200 })
    return { session: stored, offline: false, rejected: false }
  } catch {
    // Token not accepted or service unreachable: try the refresh.
  }
  try {
    return { session: await refreshAndAdopt(stored.refresh_token), offline: false, rejected: false }
  } catch (error) {
    if (isRejection(error)) {
      // Another window may have refreshed meanwhile; only remove the record that was rejected.
      if (loadCloudSession()?.refresh_token === stored.refresh_token) clearCloudSession()
      return { offline: false, rejected: true }
    }
    // The account service cannot be reached: keep working with the stored session.
    await syncCloudSession(stored, { attempts: 8, baseDelayMs: 200 })
    return { session: stored, offline: true, rejected: false }
  }
}

export async function restoreCloudSession(): Promise<CloudSession | undefined> {
  return (await restoreCloudSessionOutcome()).session
}

export async function logoutCloud(): Promise<void> {
  clearCloudSession()
  try {
    await pushCloudSession(null)
  } catch {
    // The back end keeps a stale copy until the next hand-over; the user is signed out here.
  }
}
