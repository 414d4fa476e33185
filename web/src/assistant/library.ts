// Client of the back end's document-library interface (the requests the settings dialog uses)
// and the host's file-access scope for the library folder.
import { apiUrl } from '../shell/api/api'
import { invoke, isDesktopShell } from '../shell/desktop/desktop'

export interface LibrarySettings {
  library_root?: string
  resolved_library_root?: string
  import_mode?: 'copy' | 'move'
  taxonomy_mode?: unknown
  auto_apply?: unknown
  custom_categories?: string[]
  preset_categories?: string[]
  categories?: string[]
  llm_classify_batch?: unknown
  import_auto_open_detail?: boolean
  import_auto_pin_project?: boolean
  import_detect_app_extensions?: string[]
  import_detect_folder_names?: string[]
  import_sdk_feedback_template?: string
  download_watch_enabled?: boolean
  download_watch_paths?: string[]
  download_watch_extensions?: string[]
  download_watch_ignore_suffixes?: unknown
  download_watch_ignore_names?: unknown
  download_watch_stable_ms?: number
  download_watch_cooldown_ms?: unknown
  download_watch_background_notify?: boolean
  download_watch_extract_zip?: boolean
  download_watch_keep_zip?: boolean
  download_watch_zip_create_project?: boolean
  qa_enabled?: unknown
  qa_top_k?: unknown
  qa_snippet_bytes?: unknown
  qa_prompt_max_chars?: unknown
  qa_include_pdf?: unknown
  qa_include_office?: unknown
  qa_embedding_enabled?: boolean
  [key: string]: unknown
}

export interface LibrarySettingsReply {
  settings: LibrarySettings
  config_path: string
}

export interface ScanBlacklist {
  id: string
  name: string
  app_names: string[]
  folder_names: string[]
}

export interface ScanBlacklistsReply {
  blacklists: ScanBlacklist[]
  config_path: string
}

export interface SearchIndexStatus {
  ready: boolean
  doc_count: number
  updated_at: string | null
  index_path: string
  backend: string
}

export interface ReindexReply extends SearchIndexStatus {
  ok: boolean
  vector_ok: boolean
  vector_chunk_count?: number
  vector_skipped?: 'qa_embedding_enabled_off' | 'embedding_not_configured'
  vector_errors?: unknown[]
}

export interface WeeklySyncReply {
  reply?: string
  matched?: number
  upserted?: number
  removed?: number
}

export interface DownloadWatchStatus {
  running: boolean
  last_error: string | null
  pending_count: number
  watch_paths: string[]
}

/** The 29 writable fields, in the order the back end expects them. */
export const WRITABLE_LIBRARY_FIELDS = [
  'library_root',
  'import_mode',
  'taxonomy_mode',
  'auto_apply',
  'custom_categories',
  'llm_classify_batch',
  'import_auto_open_detail',
  'import_auto_pin_project',
  'import_detect_app_extensions',
  'import_detect_folder_names',
  'import_sdk_feedback_template',
  'download_watch_enabled',
  'download_watch_paths',
  'download_watch_extensions',
  'download_watch_ignore_suffixes',
  'download_watch_ignore_names',
  'download_watch_stable_ms',
  'download_watch_cooldown_ms',
  'download_watch_background_notify',
  'download_watch_extract_zip',
  'download_watch_keep_zip',
  'download_watch_zip_create_project',
  'qa_enabled',
  'qa_top_k',
  'qa_snippet_bytes',
  'qa_prompt_max_chars',
  'qa_include_pdf',
  'qa_include_office',
  'qa_embedding_enabled',
] as const

const OUTDATED_BACKEND_MESSAGE =
  '资料库 API 不可用（8765 端口可能是旧版进程）。请完全退出 Lirn 后重新运行 scripts/run.sh'

export async function libraryRequest<T = unknown>(path: string, init: RequestInit = {}): Promise<T> {
  const response = await fetch(apiUrl(path), {
    ...init,
    headers: { 'Content-Type': 'application/json', ...(init.headers as Record<string, string> | undefined) },
  })
  if (!response.ok) {
    if (response.status === 404 && path.startsWith('/api/library/')) throw new Error(OUTDATED_BACKEND_MESSAGE)
    let detail: unknown
    try {
      detail = ((await response.json()) as { detail?: unknown } | null)?.detail
    } catch {
      detail = undefined
    }
    const message =
      typeof detail === 'string' && detail ? detail : response.statusText || `请求失败 (${response.status})`
    throw new Error(message)
  }
  return (await response.json()) as T
}

export function getLibrarySettings(): Promise<LibrarySettingsReply> {
  return libraryRequest('/api/library/settings')
}

export function updateLibrarySettings(
  patch: Partial<LibrarySettings>,
  current?: LibrarySettings | null,
): Promise<LibrarySettingsReply> {
  let body: Record<string, unknown> = { ...patch }
  if (current) {
    const base: Record<string, unknown> = {}
    for (const field of WRITABLE_LIBRARY_FIELDS) base[field] = current[field]
    base.import_sdk_feedback_template = current.import_sdk_feedback_template ?? ''
    base.qa_embedding_enabled = current.qa_embedding_enabled ?? false
    body = { ...base, ...patch }
  }
  return libraryRequest('/api/library/settings', { method: 'PUT', body: JSON.stringify(body) })
}

export function revealInExplorer(path?: string): Promise<{ path: string }> {
  return libraryRequest('/api/library/reveal', { method: 'POST', body: JSON.stringify({ path: path ?? '' }) })
}

export function getSearchStatus(): Promise<SearchIndexStatus> {
  return libraryRequest('/api/library/search/status')
}

export function reindexSearch(): Promise<ReindexReply> {
  return libraryRequest('/api/library/search/reindex', { method: 'POST' })
}

export function syncWeeklyIndex(): Promise<WeeklySyncReply> {
  return libraryRequest('/api/library/search/sync-weekly', { method: 'POST' })
}

export function getDownloadWatchStatus(): Promise<DownloadWatchStatus> {
  return libraryRequest('/api/library/download-watch/status')
}

export function getScanBlacklists(): Promise<ScanBlacklistsReply> {
  return libraryRequest('/api/library/scan-blacklists')
}

export function saveScanBlacklists(blacklists: ScanBlacklist[]): Promise<ScanBlacklistsReply> {
  return libraryRequest('/api/library/scan-blacklists', { method: 'PUT', body: JSON.stringify({ blacklists }) })
}

export function deleteScanBlacklist(id: string): Promise<unknown> {
  return libraryRequest(`/api/library/scan-blacklists/${encodeURIComponent(id)}`, { method: 'DELETE' })
}

/** Tells the host which folder the front end may read and write as the library. */
export async function syncLibraryFsScope(configuredRoot?: string, resolvedRoot?: string): Promise<void> {
  if (!isDesktopShell()) return
  const path = resolvedRoot?.trim() || configuredRoot?.trim() || ''
  if (!path) return
  await invoke('library_sync_fs_scope', { path }).catch(() => undefined)
}
