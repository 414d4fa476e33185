// How a launch item's label is shown on a tile: a primary line and, for items below one of the
// project's folders, the parent folder as a second line.
import type { Project } from '../main-window/projects'

export interface LabelParts {
  primary: string
  parent: string | null
  tooltip: string
}

export function comparablePath(path: string): string {
  return path.trim().replace(/\\/g, '/').replace(/\/+$/, '').toLowerCase()
}

export function pathSegments(path: string): string[] {
  return path
    .trim()
    .replace(/\\/g, '/')
    .replace(/\/+$/, '')
    .split('/')
    .filter(Boolean)
}

export function splitLabelParent(label: string): { primary: string; parent: string | null } {
  const text = label.trim()
  for (const separator of ['\\', '/']) {
    const at = text.indexOf(separator)
    if (at < 0) continue
    const parent = text.slice(0, at).trim()
    const rest = text.slice(at + 1)
    const next = rest.indexOf(separator)
    const primary = (next < 0 ? rest : rest.slice(0, next)).trim()
    if (parent && primary) return { primary, parent }
  }
  return { primary: text, parent: null }
}

export function labelTooltip(primary: string, parent: string | null): string {
  return parent ? `${primary}--${parent}` : primary
}

export function projectFolderRoots(project: Pick<Project, 'auto_scan_folders' | 'folders'>): string[] {
  const roots: string[] = []
  const seen = new Set<string>()
  for (const item of [...project.auto_scan_folders, ...project.folders]) {
    const target = item.target.trim()
    const key = comparablePath(target)
    if (!target || seen.has(key)) continue
    seen.add(key)
    roots.push(target)
  }
  // Array.prototype.sort is stable, so equal lengths keep their order.
  return roots.sort((a, b) => comparablePath(a).length - comparablePath(b).length)
}

export function findFolderRoot(target: string, roots: readonly string[]): string | null {
  const path = comparablePath(target)
  if (!path || !roots.length) return null
  let best: string | null = null
  let bestLength = Infinity
  for (const root of roots) {
    const key = comparablePath(root)
    if (!key || !(path === key || path.startsWith(`${key}/`))) continue
    if (key.length < bestLength) {
      best = root
      bestLength = key.length
    }
  }
  return best
}

export function labelBelowRoot(target: string, root: string, label: string): { primary: string; parent: string | null } {
  const segments = pathSegments(target)
  const last = segments.at(-1) ?? ''
  if (segments.length <= pathSegments(root).length + 1) return { primary: label.trim() || last, parent: null }
  const primary = splitLabelParent(label).primary || last
  return { primary, parent: segments.at(-2) || null }
}

export function launchItemLabelParts(label: string, target = '', roots: readonly string[] = []): LabelParts {
  let parts = splitLabelParent(label)
  if (!parts.parent && target.trim() && roots.length) {
    const root = findFolderRoot(target, roots)
    if (root) parts = labelBelowRoot(target, root, label)
  }
  return { ...parts, tooltip: labelTooltip(parts.primary, parts.parent) }
}
