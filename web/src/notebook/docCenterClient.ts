// Requests of the document centre.
import { apiRequest } from '../shell/api/api'

export interface DocCenterTreeNode {
  id: string
  kind: string
  label: string
  children?: DocCenterTreeNode[]
  associated: boolean
  project?: { is_sdk?: boolean; updated_at?: string }
}

export interface DocCenterTree {
  associated: DocCenterTreeNode[]
  unassociated: DocCenterTreeNode[]
  warning: string
  library_root: string
}

export interface DocCenterOpenAction {
  action: string
  project_id?: string
}

export interface DocCenterEntry {
  rel_path: string
  name: string
  path: string
  kind?: 'file' | 'dir'
  open: DocCenterOpenAction
}

export interface DocCenterListing {
  project_id: string
  project_name: string
  associated: boolean
  is_sdk: boolean
  doc_center_path: string
  exists: boolean
  warning: string
  code?: string
  can_attach: boolean
  attach_hint?: string
  legacy?: { notebook?: boolean; project_info?: boolean }
  sections: {
    notebook?: { pages: Array<{ id: string; title: string; type: string; open: DocCenterOpenAction }> }
    project_info?: { folders: Array<{ rel_path: string; name: string; files: DocCenterEntry[] }> }
    custom?: Array<{ rel_path: string; name: string; entries: DocCenterEntry[] }>
  }
}

export interface FilesImportReply {
  import_count?: number
  imported?: Array<{ name?: string }>
  failed?: Array<{ reason?: string }>
}

const enc = encodeURIComponent
const base = (p: string) => `/api/projects/${enc(p)}/doc-center`
const post = (body: unknown) => ({ method: 'POST', body: JSON.stringify(body) })

export function fetchDocCenterTree(search?: string, sort?: string): Promise<DocCenterTree> {
  const query = new URLSearchParams()
  const q = (search ?? '').trim()
  if (q) query.set('q', q)
  if (sort) query.set('sort', sort)
  const text = query.toString()
  return apiRequest(`/api/doc-center/tree${text ? `?${text}` : ''}`)
}

export function fetchProjectDocCenter(projectId: string): Promise<DocCenterListing> {
  return apiRequest(base(projectId))
}

export function ensureProjectDocCenter(
  projectId: string,
  options?: { title?: string },
): Promise<{ listing: DocCenterListing; created: boolean }> {
  const body: Record<string, string> = {}
  if (options?.title) body.title = options.title
  return apiRequest(`${base(projectId)}/ensure`, post(body))
}

export function createDocCenterFolder(projectId: string, folder: { name: string; parent_rel?: string }): Promise<unknown> {
  return apiRequest(`${base(projectId)}/folders`, post(folder))
}

export function deleteDocCenterFolder(projectId: string, relPath: string, force: boolean): Promise<unknown> {
  const query = new URLSearchParams({ rel_path: relPath, force: force ? 'true' : 'false' })
  return apiRequest(`${base(projectId)}/folders?${query}`, { method: 'DELETE' })
}

export function attachDocCenterFolder(
  projectId: string,
  targetRelative: string,
): Promise<{ listing: DocCenterListing; moved: boolean; conflicts?: unknown[] }> {
  return apiRequest(`${base(projectId)}/attach`, post({ target_relative: targetRelative }))
}

export function importDocCenterFiles(
  projectId: string,
  request: { folder_rel: string; paths: string[] },
): Promise<FilesImportReply> {
  return apiRequest(`${base(projectId)}/files/import`, post(request))
}
