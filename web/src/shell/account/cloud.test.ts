import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  CLOUD_REQUEST_TIMEOUT_MS,
  CLOUD_SESSION_KEY,
  CloudTimeoutError,
  fetchCloudHealth,
  loadCloudSession,
  restoreCloudSession,
  restoreCloudSessionOutcome,
  type CloudSession,
} from './cloud'

const stored: CloudSession = { account_id: 'a1', email: 'u@example.com', access_token: 'old-access', refresh_token: 'r1' }
const refreshed = { ...stored, access_token: 'new-access', refresh_token: 'r2', access_expires_at: '2030-01-01T00:00:00' }

type Route = (url: string, init: RequestInit) => Response | Promise<Response>

function routeFetch(routes: Record<string, Route>) {
  const calls: string[] = []
  vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
    const path = new URL(url).pathname
    calls.push(path)
    const route = routes[path]
    if (!route) throw new TypeError('Failed to fetch')
    return route(url, init)
  })
  return calls
}

const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status })

/** A service that accepts the request and never answers (until the request is aborted). */
const hang: Route = (_url, init) =>
  new Promise<Response>((_resolve, reject) => {
    init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))
  })

describe('restoreCloudSession', () => {
  beforeEach(() => localStorage.setItem(CLOUD_SESSION_KEY, JSON.stringify(stored)))
  afterEach(() => {
    vi.unstubAllGlobals()
    localStorage.clear()
  })

  it('counts a record without refresh token as no session', async () => {
    localStorage.setItem(CLOUD_SESSION_KEY, JSON.stringify({ ...stored, refresh_token: '' }))
    const calls = routeFetch({})
    expect(await restoreCloudSession()).toBeUndefined()
    expect(calls).toEqual([])
  })

  it('stores all six fields of the refresh reply and hands them over', async () => {
    const handedOver: unknown[] = []
    routeFetch({
      '/v1/auth/me': () => json(401, { detail: { message: 'expired' } }),
      '/v1/auth/refresh': () => json(200, refreshed),
      '/api/cloud/session': (_u, init) => {
        handedOver.push(JSON.parse(String(init.body)))
        return json(200, { ok: true })
      },
    })
    expect(await restoreCloudSession()).toEqual(refreshed)
    expect(loadCloudSession()).toEqual(refreshed)
    expect(handedOver).toEqual([
      { account_id: 'a1', access_token: 'new-access', refresh_token: 'r2', access_expires_at: '2030-01-01T00:00:00' },
    ])
  })

  it('removes the session when the service rejects the refresh', async () => {
    routeFetch({
      '/v1/auth/me': () => json(401, {}),
      '/v1/auth/refresh': () => json(401, { detail: 'refresh token revoked' }),
    })
    expect(await restoreCloudSession()).toBeUndefined()
    expect(localStorage.getItem(CLOUD_SESSION_KEY)).toBeNull()
  })

  it('keeps the session while the service cannot be reached', async () => {
    vi.useFakeTimers()
    try {
      routeFetch({ '/api/cloud/session': () => json(200, { ok: true }) })
      const restoring = restoreCloudSession()
      await vi.runAllTimersAsync()
      expect(await restoring).toEqual(stored)
      expect(loadCloudSession()).toEqual(stored)
    } finally {
      vi.useRealTimers()
    }
  })

  it('gives up on a service that never answers and keeps the session, as when it is unreachable', async () => {
    vi.useFakeTimers()
    try {
      routeFetch({ '/v1/auth/me': hang, '/v1/auth/refresh': hang, '/api/cloud/session': () => json(200, { ok: true }) })
      const restoring = restoreCloudSessionOutcome()
      await vi.advanceTimersByTimeAsync(CLOUD_REQUEST_TIMEOUT_MS * 2 + 5_000)
      expect(await restoring).toEqual({ session: stored, offline: true, rejected: false })
      expect(loadCloudSession()).toEqual(stored)
    } finally {
      vi.useRealTimers()
    }
  })

  it('shares one refresh between restores running at once', async () => {
    const calls = routeFetch({
      '/v1/auth/me': () => json(401, {}),
      '/v1/auth/refresh': () => json(200, refreshed),
      '/api/cloud/session': () => json(200, { ok: true }),
    })
    const [a, b] = await Promise.all([restoreCloudSession(), restoreCloudSession()])
    expect(a).toEqual(refreshed)
    expect(b).toEqual(refreshed)
    expect(calls.filter((c) => c === '/v1/auth/refresh')).toHaveLength(1)
  })
})

describe('account-service requests', () => {
  afterEach(() => vi.unstubAllGlobals())

  it('end with a time-out error after the time limit', async () => {
    vi.useFakeTimers()
    try {
      routeFetch({ '/v1/health': hang })
      const health = fetchCloudHealth()
      const settled = expect(health).rejects.toBeInstanceOf(CloudTimeoutError)
      await vi.advanceTimersByTimeAsync(CLOUD_REQUEST_TIMEOUT_MS - 1)
      let pending = true
      health.catch(() => undefined).finally(() => (pending = false))
      await Promise.resolve()
      expect(pending).toBe(true)
      await vi.advanceTimersByTimeAsync(1)
      await settled
    } finally {
      vi.useRealTimers()
    }
  })
})
