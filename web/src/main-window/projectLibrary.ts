// The detail dialog's requests to the library: a project's scan blacklist, the rescan of its
// scan folders and the update of its search index.
import { libraryRequest } from '../assistant/library'

export {
  addScanBlacklistEntry,
  ensureScanBlacklist as ensureProjectBlacklist,
  rescanProjectFolders,
  type RescanReply,
} from '../assistant/library'

export interface SearchSyncReply {
  reply?: string
  matched?: number
  upserted?: number
  removed?: number
}

const post = <T>(path: string, body: unknown) => libraryRequest<T>(path, { method: 'POST', body: JSON.stringify(body) })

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
