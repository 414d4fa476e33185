// Client of the back end's toolbox: system utilities, their command phrases and the desktop
// smart classification. Failures carry the back end's error (ApiRequestError).
import { apiUrl, parseApiError } from '../shell/api/api'

export interface ToolboxTool {
  id: string
  name: string
  description: string
  aliases?: string[]
}

export interface DesktopClassifyEntry {
  path: string
  name: string
  kind: string
  action: string
  category_id?: string
  category_name?: string
  dest_path?: string
  reason?: string
}

export interface DesktopClassifyPlan {
  desktop_root?: string
  entries: DesktopClassifyEntry[]
}

export interface DesktopClassifyApplyReply {
  success_count?: number
  failure_count?: number
  last_undo?: { moves?: unknown[] }
  summary?: { by_category?: Record<string, number> }
}

export async function toolboxRequest<T>(path: string, method = 'GET', body?: unknown): Promise<T> {
  const response = await fetch(apiUrl(path), {
    method,
    headers: { 'Content-Type': 'application/json' },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  })
  if (!response.ok) throw await parseApiError(response)
  return (await response.json()) as T
}

export const fetchToolboxTools = () => toolboxRequest<{ tools?: ToolboxTool[] }>('/api/toolbox/tools')
export const runToolboxTool = (toolId: string, options: Record<string, unknown> = {}) =>
  toolboxRequest<{ message?: string }>('/api/toolbox/run', 'POST', { tool_id: toolId, ...options })
export const saveToolAliases = (toolId: string, aliases: string[]) =>
  toolboxRequest<{ aliases?: string[] }>(`/api/toolbox/tools/${encodeURIComponent(toolId)}/aliases`, 'PUT', { aliases })
export const previewDesktopClassify = (body?: Record<string, unknown>) =>
  toolboxRequest<DesktopClassifyPlan>('/api/toolbox/desktop-classify/preview', 'POST', body ?? {})
export const suggestDesktopClassify = (body: { keep_names: string[] }) =>
  toolboxRequest<{ suggested_keep_names?: string[]; note?: string }>('/api/toolbox/desktop-classify/suggest', 'POST', body)
export const applyDesktopClassify = (body: { auto_arrange?: boolean; keep_names?: string[] } = {}) =>
  toolboxRequest<DesktopClassifyApplyReply>('/api/toolbox/desktop-classify/apply', 'POST', body)
export const cancelPendingDesktopClassify = () => toolboxRequest('/api/toolbox/desktop-classify/cancel-pending', 'POST', {})
export const undoDesktopClassify = () =>
  toolboxRequest<{ success_count?: number; failure_count?: number }>('/api/toolbox/desktop-classify/undo', 'POST', {})
export const fetchDesktopClassifySettings = () =>
  toolboxRequest<{ auto_arrange_after_classify?: boolean; has_last_undo?: boolean }>('/api/toolbox/desktop-classify/settings')

export function aliasSummary(aliases: readonly string[] | undefined): string {
  const list = aliases ?? []
  if (list.length === 0) return '尚未设置自定义口令'
  const quoted = list.slice(0, 2).map((a) => `「${a}」`).join('、')
  return list.length > 2 ? `${quoted} 等 ${list.length} 条` : quoted
}

export function parseAliases(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter(Boolean)
}

export function isMovableShortcut(entry: DesktopClassifyEntry): boolean {
  if (entry.kind !== 'file') return false
  // Launchers on this desktop are desktop entries; Windows shortcuts are recognised as well.
  return entry.action === 'move' || entry.category_id === 'shortcuts' || /\.(desktop|lnk|url)$/i.test(entry.name)
}

type Tone = 'success' | 'warning' | 'error' | 'info'

/** The notice for a count of successes and failures: all good, mixed, all failed, or nothing. */
export function countNotice(
  success: number,
  failure: number,
  texts: { all: string; mixed: string; failed: string; none: string },
): { tone: Tone; text: string } {
  const fill = (t: string) => t.replace('<s>', String(success)).replace('<f>', String(failure))
  if (success > 0 && failure === 0) return { tone: 'success', text: fill(texts.all) }
  if (success > 0) return { tone: 'warning', text: fill(texts.mixed) }
  if (failure > 0) return { tone: 'error', text: fill(texts.failed) }
  return { tone: 'info', text: texts.none }
}
