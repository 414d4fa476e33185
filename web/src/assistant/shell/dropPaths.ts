// What a drop of files or folders onto the assistant's sidebar imports: one file, one folder, or
// the one folder that several dropped files share.
import { baseName } from '../useLibraryImport'

export interface DropTarget {
  kind: 'file' | 'folder'
  path: string
}

/** Extensions that make a dropped name a file rather than a folder (lower case). */
export const KNOWN_FILE_EXTENSIONS: ReadonlySet<string> = new Set([
  '7z', 'avi', 'bat', 'bmp', 'c', 'cmd', 'cpp', 'css', 'csv', 'doc', 'docx', 'exe', 'gif', 'gz', 'h',
  'heic', 'htm', 'html', 'ico', 'java', 'jpeg', 'jpg', 'js', 'json', 'lnk', 'md', 'mkv', 'mov', 'mp3',
  'mp4', 'msi', 'pdf', 'png', 'ppt', 'pptx', 'py', 'rar', 'rs', 'svg', 'tar', 'ts', 'tsx', 'txt', 'wav',
  'webp', 'xls', 'xlsx', 'xml', 'yaml', 'yml', 'zip',
])

const stripTrailingSeparators = (path: string) => path.replace(/[\\/]+$/, '')

export function looksLikeFile(path: string): boolean {
  const name = baseName(stripTrailingSeparators(path))
  const dot = name.lastIndexOf('.')
  if (dot <= 0 || dot === name.length - 1) return false
  return KNOWN_FILE_EXTENSIONS.has(name.slice(dot + 1).toLowerCase())
}

/** The folder holding the path, or null when the path has no parent part. */
export function parentDir(path: string): string | null {
  const trimmed = stripTrailingSeparators(path)
  const cut = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'))
  return cut <= 0 ? null : trimmed.slice(0, cut)
}

export function classifyDropPaths(paths: readonly string[]): DropTarget | null {
  const list = paths.map((p) => p.trim()).filter(Boolean)
  if (list.length === 0) return null
  if (list.length === 1) return { kind: looksLikeFile(list[0]!) ? 'file' : 'folder', path: list[0]! }
  const folder = list.find((p) => !looksLikeFile(p))
  if (folder) return { kind: 'folder', path: folder }
  const parents = new Set(list.map(parentDir).filter((p): p is string => p !== null))
  return parents.size === 1 ? { kind: 'folder', path: [...parents][0]! } : null
}
