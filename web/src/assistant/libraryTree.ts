// Helpers of the library browser: sizes of files and the folder a selected node reveals.
import type { LibraryTreeNode } from './library'

export interface BrowseNode {
  id: string
  label: string
  path: string
  kind: 'dir' | 'file'
  sizeBytes: number
  childCount: number
  isLeaf: boolean
}

export function browseNode(node: LibraryTreeNode): BrowseNode {
  return {
    id: node.path || node.name,
    label: node.name,
    path: node.path,
    kind: node.kind,
    sizeBytes: node.size_bytes ?? 0,
    childCount: node.child_count ?? 0,
    isLeaf: node.kind === 'file',
  }
}

export function formatTreeSize(bytes: number): string {
  if (!(bytes > 0)) return ''
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`
}

/** The absolute path of a node, written with the root's own separator. */
export function revealPath(libraryRoot: string, node: Pick<BrowseNode, 'path'> | null): string {
  const root = libraryRoot.trim()
  if (!node || !root) return ''
  const base = root.replace(/[\\/]+$/, '')
  if (!node.path) return base
  const separator = root.includes('\\') ? '\\' : '/'
  return `${base}${separator}${node.path.split('/').join(separator)}`
}
