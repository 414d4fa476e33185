// The detail dialog's requests to the library: a project's scan blacklist, the rescan of its
// scan folders and the update of its search index.
import { libraryRequest } from '../assistant/library'

export interface RescanReply {
  applications: unknown[]
  folders: unknown[]
}

export interface SearchSyncReply {
  reply?: string
  matched?: number
  upserted?: number
  removed?: number
}

const post = <T>(path: string, body: unknown) => libraryRequest<T>(path, { method: 'POST', body: JSON.stringify(body) })

export function ensureProjectBlacklist(projectId: string, projectName: string): Promise<unknown> {
  return post('/api/library/scan-blacklists/ensure', { project_id: projectId, project_name: projectName })
}

export function addScanBlacklistEntry(
  blacklistId: string,
  entry: { app_name: string; folder_name: string; project_name: string },
): Promise<unknown> {
  return post(`/api/library/scan-blacklists/${encodeURIComponent(blacklistId)}/entries`, entry)
}

export function rescanProjectFolders(body: {
  scan_roots: string[]
  blacklist_ids: string[]
  app_extensions: string[]
  folder_names: string[]
}): Promise<RescanReply> {
  return post('/api/library/project-rescan', body)
}

export function syncProjectSearch(projectId: string): Promise<SearchSyncReply> {
  return post('/api/library/search/sync', { project_id: projectId })
}

/**
 * The name a deleted program or folder is blacklisted under: the target's last real segment (a
 * trailing separator names no empty folder), else the label.
 */
export function blacklistName(item: { target: string; label: string }): string {
  const last = item.target.split(/[\\/]/).map((s) => s.trim()).filter(Boolean).pop() ?? ''
  return last || item.label.trim()
}
