// The project launch request and the event that tells an open project window to reload.
import { apiUrl, plainRequestError } from '../shell/api/api'
import { emit, isDesktopShell } from '../shell/desktop/desktop'
import type { LaunchGroupKey, LaunchResult } from '../main-window/projects'

export interface SessionEnableItem {
  group_key: LaunchGroupKey
  item_index: number
}

export interface LaunchOptions {
  include: LaunchGroupKey[] | null
  delayMs: number | null
  sessionEnable?: SessionEnableItem[] | null
}

export async function launchProject(id: string, options: LaunchOptions): Promise<{ result: LaunchResult }> {
  const sessionEnable = options.sessionEnable?.length ? options.sessionEnable : null
  const response = await fetch(apiUrl(`/api/projects/${encodeURIComponent(id)}/launch`), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ include: options.include, delay_ms: options.delayMs, session_enable: sessionEnable }),
  })
  if (!response.ok) throw await plainRequestError(response)
  return (await response.json()) as { result: LaunchResult }
}

export function emitProjectModeRefresh(projectId: string): void {
  if (isDesktopShell()) emit('project-mode-refresh', { projectId }).catch(() => undefined)
}
