// Client of the back end's document-library interface and the host's file-access scope for the
// library folder. Holds no state: every operation is one request.
import { apiUrl, plainRequestError } from '../shell/api/api'
import { readEventStream, type StreamFrame } from '../shell/api/eventStream'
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
  /** Programs are also found by their execute permission (the back end's rescan). */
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

/** Extensions of the programs an import finds when the settings name none: desktop entries and AppImages. */
export const DEFAULT_APP_EXTENSIONS: readonly string[] = ['.appimage', '.desktop']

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

/** The effective library root: the resolved root, else the configured one, trimmed. */
export function effectiveLibraryRoot(settings: LibrarySettings | null | undefined): string {
  return String(settings?.resolved_library_root ?? '').trim() || String(settings?.library_root ?? '').trim()
}

export interface ImportPlanItem {
  source: string
  category: string
  target: string
  confidence: number
  suggested_name: string
  method: string
  [key: string]: unknown
}

export interface ImportPlan {
  batch_id: string
  items: ImportPlanItem[]
  stats: { total?: number; [key: string]: unknown }
  scan_errors: string[]
}

export interface ImportResultEntry {
  source: string
  target: string
  message: string
}

export interface ImportApplyResult {
  batch_id: string
  success_count: number
  failure_count: number
  succeeded: ImportResultEntry[]
  failed: ImportResultEntry[]
  destination_dir: string
}

export interface DuplicateReport {
  identical_count: number
  conflict_count: number
}

export interface ImportTargetInfo {
  exists: boolean
  file_count: number
  path: string
}

export interface LibraryTreeNode {
  name: string
  path: string
  kind: 'dir' | 'file'
  size_bytes: number
  child_count: number
}

export interface LibraryTreeReply {
  library_root: string
  truncated: boolean
  nodes: LibraryTreeNode[]
}

export interface ImportUndoResult {
  batch_id: string
  undone: boolean
  already_undone: boolean
  failure_count: number
  message: string
}

export interface PreparedImport {
  import_path: string
  folder_name: string
  temp_dir: string
  extracted: boolean
  source_path: string
  cooldown_ms?: number
}

export interface ImportStreamRequest {
  paths: string[]
  apply: boolean
  import_folder_name?: string
}

export interface ApplyImportOptions {
  skipIndex?: boolean
  createProjectInfo?: boolean
  packageRelative?: string
  destinationRoot?: string
}

const post = <T>(path: string, body?: unknown) =>
  libraryRequest<T>(path, { method: 'POST', ...(body === undefined ? {} : { body: JSON.stringify(body) }) })

export function getLibraryCategories(): Promise<{ categories: string[] }> {
  return libraryRequest('/api/library/categories')
}

export function taxonomyChat(
  message: string,
): Promise<{ reply: string; success: boolean; intent: string; categories: string[] }> {
  return post('/api/library/taxonomy-chat', { message })
}

export function weeklyIndexChat(message: string): Promise<{ reply: string }> {
  return post('/api/library/weekly-index-chat', { message })
}

export function syncSearchIndex(body?: Record<string, unknown>): Promise<{ reply: string }> {
  return post('/api/library/search/sync', body ?? {})
}

export function classifyImport(body: { paths: string[]; skip_hidden: boolean }): Promise<ImportPlan> {
  return post('/api/library/classify', body)
}

export function applyImport(
  batchId: string,
  items: ImportPlanItem[],
  sourcePaths: string[] = [],
  onConflict: 'skip' | 'rename' = 'skip',
  options: ApplyImportOptions = {},
): Promise<ImportApplyResult> {
  return post('/api/library/apply', {
    batch_id: batchId,
    items,
    source_paths: sourcePaths,
    on_conflict: onConflict,
    skip_index: options.skipIndex ?? false,
    create_project_info: options.createProjectInfo ?? false,
    package_relative: options.packageRelative?.trim() ?? '',
    destination_root: options.destinationRoot?.trim() ?? '',
  })
}

export function checkDuplicates(items: ImportPlanItem[]): Promise<DuplicateReport> {
  return post('/api/library/check-duplicates', { items })
}

export function getImportTarget(
  category: string,
  folderName: string,
  options: { destinationRoot?: string } = {},
): Promise<ImportTargetInfo> {
  const query = new URLSearchParams({ category, folder_name: folderName })
  const root = options.destinationRoot?.trim()
  if (root) query.set('destination_root', root)
  return libraryRequest(`/api/library/import-target?${query.toString()}`)
}

export function getLibraryTree(path?: string, maxEntries?: number): Promise<LibraryTreeReply> {
  const query = new URLSearchParams()
  if (path) query.set('path', path)
  if (maxEntries !== undefined) query.set('max_entries', String(maxEntries))
  const text = query.toString()
  return libraryRequest(`/api/library/tree${text ? `?${text}` : ''}`)
}

export function undoImport(batchId?: string): Promise<ImportUndoResult> {
  return post('/api/library/undo', { batch_id: batchId ?? '' })
}

export function dismissDownload(path: string, cooldownMs?: number): Promise<{ path: string; cooldown_ms: number }> {
  return post('/api/library/download-watch/dismiss', cooldownMs === undefined ? { path } : { path, cooldown_ms: cooldownMs })
}

export function prepareDownloadImport(path: string, options?: { extract?: boolean }): Promise<PreparedImport> {
  const body: Record<string, unknown> = { path }
  if (options && 'extract' in options) body.extract = options.extract
  return post('/api/library/download-watch/prepare-import', body)
}

export function cleanupDownloadImport(tempDir: string): Promise<unknown> {
  return post('/api/library/download-watch/cleanup-import', { temp_dir: tempDir })
}

async function* streamFrames(path: string, init: RequestInit, signal?: AbortSignal): AsyncGenerator<StreamFrame> {
  const response = await fetch(apiUrl(path), { ...init, signal })
  if (!response.ok) throw await plainRequestError(response)
  yield* readEventStream(response, signal)
}

export function streamImport(request: ImportStreamRequest, signal?: AbortSignal): AsyncGenerator<StreamFrame> {
  return streamFrames(
    '/api/library/import-stream',
    { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(request) },
    signal,
  )
}

export function streamDownloadWatch(signal?: AbortSignal): AsyncGenerator<StreamFrame> {
  return streamFrames('/api/library/download-watch/stream', { headers: { Accept: 'text/event-stream' } }, signal)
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

export function ensureScanBlacklist(projectId: string, projectName: string): Promise<unknown> {
  return post('/api/library/scan-blacklists/ensure', { project_id: projectId, project_name: projectName })
}

export function addScanBlacklistEntry(
  blacklistId: string,
  entry: { app_name?: string; folder_name?: string; project_name?: string },
): Promise<unknown> {
  return post(`/api/library/scan-blacklists/${encodeURIComponent(blacklistId)}/entries`, {
    app_name: entry.app_name ?? '',
    folder_name: entry.folder_name ?? '',
    project_name: entry.project_name ?? '',
  })
}

export interface RescanReply {
  applications: unknown[]
  folders: unknown[]
}

export function rescanProjectFolders(body: {
  scan_roots: string[]
  blacklist_ids: string[]
  app_extensions: string[]
  folder_names: string[]
}): Promise<RescanReply> {
  return post('/api/library/project-rescan', body)
}

/** Only an absolute folder below a root may become the library scope. */
export function isScopeFolder(path: string): boolean {
  const p = path.trim().replace(/\\/g, '/').replace(/\/+$/, '')
  if (/^[A-Za-z]:\/[^/]/.test(p)) return true
  return p.startsWith('/') && p.length > 1 && !p.startsWith('//')
}

/** Tells the host which folder the front end may read and write as the library. */
export async function syncLibraryFsScope(configuredRoot?: string, resolvedRoot?: string): Promise<void> {
  if (!isDesktopShell()) return
  const path = resolvedRoot?.trim() || configuredRoot?.trim() || ''
  if (!isScopeFolder(path)) return
  await invoke('library_sync_fs_scope', { path }).catch(() => undefined)
}
