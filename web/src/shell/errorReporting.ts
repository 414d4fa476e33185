// Uncaught script errors of every window go to the back end's log: at most five a minute, short,
// and with secrets masked before they leave the page.
import type { App } from 'vue'
import { apiUrl } from './api/api'
import { versionWithChannel } from './release/releaseChannel'

export type ClientLogSource = 'vue-error-handler' | 'window-error' | 'unhandled-rejection'

export interface ClientLogReport {
  level: string
  source: ClientLogSource
  message: string
  stack: string
  url: string
  user_agent: string
}

const RATE_WINDOW_MS = 60_000
const RATE_LIMIT = 5

let knownVersion = ''
let rateWindowStart = 0
let sentInWindow = 0

const BEARER = /(Bearer)(\s+)[A-Za-z0-9._~+/=-]+/gi
// A key naming a secret, then "=" or ":" (a JSON key's closing quote allowed before it), then a
// quoted value or everything up to the next blank, "&", ";" or ",".
const SECRET_PAIR =
  /([\w.-]*(?:api_key|api-key|apikey|token|authorization|password|secret)[\w.-]*["']?\s*[=:]\s*)("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[^\s&;,]+)/gi

export function redactSecrets(value: unknown, limit: number): string {
  const text = value === undefined || value === null ? '' : String(value)
  return text
    .replace(BEARER, '$1$2[redacted]')
    .replace(SECRET_PAIR, (_match, key: string, secret: string) => {
      const quote = secret.startsWith('"') ? '"' : secret.startsWith("'") ? "'" : ''
      return `${key}${quote}[redacted]${quote}`
    })
    .slice(0, limit)
}

export function setErrorReportVersion(version: string): void {
  knownVersion = version.trim()
}

export async function postClientLog(report: ClientLogReport): Promise<void> {
  await fetch(apiUrl('/api/client-log'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(report),
  })
}

function normalise(error: unknown): { message: string; stack: string } {
  if (error instanceof Error) return { message: error.message, stack: error.stack ?? '' }
  if (typeof error === 'string') return { message: error, stack: '' }
  try {
    return { message: JSON.stringify(error) ?? '', stack: '' }
  } catch {
    return { message: '', stack: '' }
  }
}

export function reportClientError(error: unknown, source: ClientLogSource, level = 'error'): void {
  try {
    const now = Date.now()
    if (now - rateWindowStart > RATE_WINDOW_MS) {
      rateWindowStart = now
      sentInWindow = 0
    }
    if (sentInWindow >= RATE_LIMIT) return
    sentInWindow += 1
    const { message, stack } = normalise(error)
    const prefix = knownVersion ? `[${versionWithChannel(knownVersion)}] ` : ''
    const report: ClientLogReport = {
      level,
      source,
      message: redactSecrets(prefix + message, 2000),
      stack: redactSecrets(stack, 8000),
      url: redactSecrets(location.href, 1000),
      user_agent: redactSecrets(navigator.userAgent, 300),
    }
    postClientLog(report).catch(() => undefined)
  } catch {
    // The reporter never reports its own failures.
  }
}

export function installErrorReporting(app: App): void {
  app.config.errorHandler = (error) => {
    console.error(error)
    reportClientError(error, 'vue-error-handler')
  }
  window.addEventListener('error', (event) => {
    reportClientError(event.error ?? event.message, 'window-error')
  })
  window.addEventListener('unhandledrejection', (event) => {
    reportClientError(event.reason, 'unhandled-rejection')
  })
}

/** Test hook: starts a fresh rate window. */
export function resetErrorReportingForTests(): void {
  knownVersion = ''
  rateWindowStart = 0
  sentInWindow = 0
}
