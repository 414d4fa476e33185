// Waiting for the back end that the host starts beside the main window, and retrying requests
// that failed only because it was not listening yet.
import { apiUrl } from './api'
import { invoke, isDesktopShell } from '../desktop/desktop'

export interface StartupStatus {
  phase: 'starting' | 'ready' | 'error'
  error: string | null
}

export type ReadyResult = { ok: true } | { ok: false; error: string }

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms))
}

export async function readStartupStatus(): Promise<StartupStatus> {
  if (!isDesktopShell()) return { phase: 'ready', error: null }
  try {
    const status = await invoke<Partial<StartupStatus> | null>('api_startup_status')
    const phase = status?.phase
    if (phase === 'ready' || phase === 'error' || phase === 'starting') {
      return { phase, error: typeof status?.error === 'string' ? status.error : null }
    }
    return { phase: 'starting', error: null }
  } catch {
    return { phase: 'starting', error: null }
  }
}

export async function probeBackendHealth(): Promise<boolean> {
  try {
    const response = await fetch(apiUrl('/api/health'), { cache: 'no-store' })
    return response.ok
  } catch {
    return false
  }
}

function startupError(status: StartupStatus): string {
  return status.error?.trim() || '后台服务启动失败'
}

export async function waitForBackendReady(
  options: { timeoutMs?: number; intervalMs?: number; onStarting?: () => void } = {},
): Promise<ReadyResult> {
  const timeoutMs = options.timeoutMs ?? 35000
  const intervalMs = options.intervalMs ?? 120
  const deadline = Date.now() + timeoutMs
  while (Date.now() < deadline) {
    const status = await readStartupStatus()
    if (status.phase === 'ready') return { ok: true }
    if (status.phase === 'error') return { ok: false, error: startupError(status) }
    if (await probeBackendHealth()) return { ok: true }
    options.onStarting?.()
    await sleep(intervalMs)
  }
  const status = await readStartupStatus()
  if (status.phase === 'ready') return { ok: true }
  if (status.phase === 'error') return { ok: false, error: startupError(status) }
  if (await probeBackendHealth()) return { ok: true }
  return { ok: false, error: '等待后台服务超时' }
}

export function isNetworkError(error: unknown): boolean {
  if (!(error instanceof Error)) return false
  const message = error.message
  return (
    message === 'Failed to fetch' ||
    message.includes('NetworkError') ||
    message.includes('network error') ||
    message.includes('Load failed')
  )
}

export async function retryOnNetworkError<T>(
  operation: () => Promise<T>,
  options: { attempts?: number; baseDelayMs?: number } = {},
): Promise<T> {
  const attempts = options.attempts ?? 6
  const baseDelayMs = options.baseDelayMs ?? 150
  for (let n = 0; ; n++) {
    try {
      return await operation()
    } catch (error) {
      if (!isNetworkError(error) || n >= attempts - 1) throw error
      await sleep(baseDelayMs * (n + 1))
    }
  }
}
