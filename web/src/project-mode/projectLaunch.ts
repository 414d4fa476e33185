// The launch client of a project (whole project, one item, launch statistics) and the
// application events of the project windows.
import { apiUrl, plainRequestError } from '../shell/api/api'
import { emit, isDesktopShell } from '../shell/desktop/desktop'
import type { LaunchGroupKey, LaunchResult } from '../main-window/projects'

export interface SessionEnableItem {
  group_key: LaunchGroupKey
  item_index: number
}

export interface LaunchOptions {
  include?: LaunchGroupKey[] | null
  delayMs?: number | null
  sessionEnable?: SessionEnableItem[] | null
}

/** Every member of the body is sent: what the caller leaves out goes as null (the whole project, no delay). */
export async function launchProject(id: string, options: LaunchOptions = {}): Promise<{ result: LaunchResult }> {
  const sessionEnable = options.sessionEnable?.length ? options.sessionEnable : null
  const response = await postJson(projectPath(id, '/launch'), {
    include: options.include ?? null,
    delay_ms: options.delayMs ?? null,
    session_enable: sessionEnable,
  })
  return (await response.json()) as { result: LaunchResult }
}

export interface LaunchStatItem {
  group_key: LaunchGroupKey
  item_index: number
  stat_key: string
  label: string
  target: string
  count: number
}

async function postJson(path: string, body: unknown): Promise<Response> {
  const response = await fetch(apiUrl(path), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  })
  if (!response.ok) throw await plainRequestError(response)
  return response
}

function projectPath(id: string, rest: string): string {
  return `/api/projects/${encodeURIComponent(id)}${rest}`
}

export async function launchProjectItem(id: string, groupKey: LaunchGroupKey, itemIndex: number, delayMs: number | null): Promise<void> {
  await postJson(projectPath(id, '/launch/item'), { group_key: groupKey, item_index: itemIndex, delay_ms: delayMs ?? null })
}

export async function fetchLaunchStats(id: string): Promise<{ items: LaunchStatItem[] }> {
  const response = await fetch(apiUrl(projectPath(id, '/launch-stats')))
  if (!response.ok) throw await plainRequestError(response)
  const body = (await response.json()) as { items?: LaunchStatItem[] }
  return { items: Array.isArray(body.items) ? body.items : [] }
}

export async function recordLaunchStat(id: string, groupKey: LaunchGroupKey, itemIndex: number): Promise<void> {
  await postJson(projectPath(id, '/launch-stats/record'), { group_key: groupKey, item_index: itemIndex })
}

function send(event: string, payload: unknown): void {
  if (isDesktopShell()) emit(event, payload).catch(() => undefined)
}

export const emitHeaderUi = (headerUi: 'v1' | 'v2') => send('project-mode-header-ui', { headerUi })
export const emitEdgeHide = (enabled: boolean, delayMs: number | null) => send('project-mode-edge-hide', { enabled, delayMs })
export const emitProjectModeRefresh = (projectId: string) => send('project-mode-refresh', { projectId })
export const emitProjectsChanged = (projectId: string) => send('projects-changed', { projectId })
export const emitProjectModeClosed = (projectId: string) => send('project-mode-closed', projectId)
export const emitWorkNoteFinalized = (payload: unknown) => send('work-note-finalized', payload)
