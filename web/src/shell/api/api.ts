// The one client of the local back end: URLs, JSON requests, the error type and the shell's own
// small calls (settings, autostart, version).
import type { AppSettings } from '../settings/appSettings'
import { apiOrigin } from './origins'

export { isDesktopShell } from '../desktop/desktop'

export class ApiRequestError extends Error {
  readonly status: number
  readonly configPath?: string
  readonly code?: string

  constructor(message: string, status: number, configPath?: string, code?: string) {
    super(message)
    this.name = 'ApiRequestError'
    this.status = status
    if (configPath !== undefined) this.configPath = configPath
    if (code !== undefined) this.code = code
  }
}

export interface AutostartStatus {
  supported: boolean
  enabled: boolean
  configured: boolean
  launch_command: string
}

export interface VersionInfo {
  version: string
  changelog: string
}

export interface SettingsReply {
  settings: AppSettings
  config_path: string
}

/** True when the page is served by the front-end development server, which proxies /api. */
function servedByDevServer(): boolean {
  if (typeof location === 'undefined') return false
  return location.port === '5173' && (location.hostname === 'localhost' || location.hostname === '127.0.0.1')
}

export function apiUrl(path: string): string {
  return servedByDevServer() ? path : apiOrigin + path
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0
}

async function readJsonBody(response: Response): Promise<unknown> {
  try {
    return await response.json()
  } catch {
    return undefined
  }
}

export async function parseApiError(response: Response): Promise<ApiRequestError> {
  let message = response.statusText
  let configPath: string | undefined
  let code: string | undefined
  const body = await readJsonBody(response)
  if (body && typeof body === 'object') {
    const b = body as Record<string, unknown>
    const detail = b.detail
    if (nonEmptyText(detail)) {
      message = detail
    } else if (detail && typeof detail === 'object') {
      const d = detail as Record<string, unknown>
      if (nonEmptyText(d.detail)) message = d.detail
      else if (nonEmptyText(d.msg)) message = d.msg
      if (nonEmptyText(d.code)) code = d.code
    }
    if (nonEmptyText(b.config_path)) configPath = b.config_path
    if (nonEmptyText(b.code)) code = b.code
  }
  return new ApiRequestError(message || `请求失败 (${response.status})`, response.status, configPath, code)
}

/** The plain failure form: the body's text `detail`, else the status text, else the status. */
export async function plainRequestError(response: Response): Promise<Error> {
  const body = await readJsonBody(response)
  const detail = body && typeof body === 'object' ? (body as Record<string, unknown>).detail : undefined
  const message = nonEmptyText(detail) ? detail : response.statusText || `请求失败 (${response.status})`
  return new Error(message)
}

export function isServiceUnavailable(error: unknown): boolean {
  return error instanceof ApiRequestError && error.status === 503
}

export interface ApiRequestOptions extends Omit<RequestInit, 'headers'> {
  headers?: Record<string, string>
}

export async function apiRequest<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<T> {
  const { headers, ...rest } = options
  const merged: Record<string, string> = { 'Content-Type': 'application/json' }
  for (const [name, value] of Object.entries(headers ?? {})) {
    for (const existing of Object.keys(merged)) {
      if (existing.toLowerCase() === name.toLowerCase()) delete merged[existing]
    }
    merged[name] = value
  }
  const response = await fetch(apiUrl(path), { ...rest, headers: merged })
  if (!response.ok) throw await parseApiError(response)
  return (await response.json()) as T
}

const FRIENDLY_RULES: Array<[(message: string) => boolean, (message: string) => string]> = [
  [(m) => m.toLowerCase().includes('请先登录 lirn 账号'), () => '请先登录 Lirn 账号后再使用 AI'],
  [(m) => m.includes('登录会话尚未同步'), () => '登录会话尚未同步到本地服务，请稍候重试或打开设置刷新'],
  [(m) => m.toLowerCase().includes('lirn cloud 地址未配置'), () => 'Lirn 云端服务未配置，请联系管理员或稍后重试'],
  [
    (m) => {
      const at = m.indexOf('请先完成 LLM 配置：')
      return at >= 0 && m.indexOf('Lirn 账号登录', at + '请先完成 LLM 配置：'.length) >= 0
    },
    () => '请先登录 Lirn 账号后再使用 AI',
  ],
  [(m) => /502|503|bad gateway|service unavailable|upstream/i.test(m), () => 'Lirn 云端 AI 暂时不可用，请稍后重试'],
  [
    (m) => /ai_proxy_rate_limited|http 429|\b429\b|请求过于频繁/i.test(m),
    () => 'Lirn 云端 AI 请求过于频繁，请稍后再试',
  ],
  [
    (m) => /无法连接 llm|llm http|connection refused|econnrefused|timed out/i.test(m),
    (m) => `LLM 不可用：${m}`,
  ],
]

/** Fixed user texts for AI and account failures. */
export function friendlyAiError(error: unknown): string {
  const message = error instanceof Error ? error.message : '请求失败'
  for (const [matches, text] of FRIENDLY_RULES) if (matches(message)) return text(message)
  return message
}

export function fetchSettings(): Promise<SettingsReply> {
  return apiRequest<SettingsReply>('/api/settings')
}

export function patchSettings(partial: Partial<AppSettings>): Promise<SettingsReply> {
  return apiRequest<SettingsReply>('/api/settings', { method: 'PATCH', body: JSON.stringify(partial) })
}

export function fetchAutostart(): Promise<AutostartStatus> {
  return apiRequest<AutostartStatus>('/api/autostart')
}

export function setAutostart(enabled: boolean): Promise<AutostartStatus> {
  return apiRequest<AutostartStatus>('/api/autostart', { method: 'PUT', body: JSON.stringify({ enabled }) })
}

export function fetchVersion(): Promise<VersionInfo> {
  return apiRequest<VersionInfo>('/api/version')
}
