// Pure rules of the document centre: export file names, the export folder and library-relative
// paths.

const FORBIDDEN_IN_FILE_NAMES = /[<>:"/\\|?*]/g
// eslint-disable-next-line no-control-regex
const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f]/g

export function sanitizeExportFileName(name: string): string {
  const cleaned = (name || '项目').replace(CONTROL_CHARACTERS, '').replace(FORBIDDEN_IN_FILE_NAMES, '_').trim()
  return cleaned || '项目'
}

function slashed(path: string): string {
  return path.replace(/\\/g, '/').replace(/\/+$/, '')
}

export function relativeToLibraryRoot(path: string, root: string): string | null {
  const p = slashed(path)
  const r = slashed(root)
  if (!r || p.toLowerCase() === r.toLowerCase()) return null
  if (!p.toLowerCase().startsWith(`${r.toLowerCase()}/`)) return null
  return p.slice(r.length + 1) || null
}

/** The default folder of a Word export: the stored folder, else the document folder's 导出. */
export function defaultExportFolder(docCenterPath: string, storedFolder: string): string {
  if (storedFolder.trim()) return storedFolder.trim()
  const base = slashed(docCenterPath.trim())
  return base ? `${base}/导出` : ''
}

export function parentFolder(path: string): string {
  const p = path.replace(/[\\/]+$/, '')
  const at = Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\'))
  return at > 0 ? p.slice(0, at) : ''
}

/** The last non-empty segment of a "/"-separated relative path, or the path itself. */
export function lastSegment(relPath: string): string {
  const parts = relPath.split('/').filter((s) => s.trim() !== '')
  return parts[parts.length - 1] ?? relPath
}
