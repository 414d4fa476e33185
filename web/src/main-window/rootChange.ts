// The guarded change of a project's root folder and the merge of a rescan's findings.
import { comparablePath } from '../project-mode/launchItemLabels'
import { withoutDotSegments } from '../shell/desktop/nativeDialog'
import type { LaunchItem, RootChangePreview } from './projects'

export type RootChangeMode = 'move' | 'copy'

export function rootChanged(oldRoot: string, newRoot: string): boolean {
  return newRoot.trim() !== '' && comparablePath(oldRoot) !== comparablePath(newRoot)
}

const CONFLICTS_SHOWN = 5

export function rootChangeMessage(preview: RootChangePreview, mode: RootChangeMode): string {
  const lines = [preview.message ?? '', '', `旧根：${preview.old_root || '（未绑定）'}`, `新根：${preview.new_root ?? ''}`]
  const warnings = Array.isArray(preview.warnings) ? preview.warnings : []
  if (warnings.length) lines.push('', '注意：', ...warnings.map((w) => `· ${w}`))
  if (preview.needs_migration) {
    const dest = preview.dest_doc_center
    lines.push(
      '',
      `原文档中心：${preview.source_doc_center?.file_count ?? 0} 个文件`,
      `目标文档中心：${dest?.exists ? `${dest.file_count ?? 0} 个文件` : '不存在'}`,
    )
    const count = Number(preview.conflict_count) || 0
    if (count > 0) {
      const conflicts = Array.isArray(preview.conflicts) ? preview.conflicts : []
      lines.push('', `冲突 ${count} 处（示意）：`, ...conflicts.slice(0, CONFLICTS_SHOWN).map((c) => `· ${c.rel_path}`))
      if (conflicts.length > CONFLICTS_SHOWN) lines.push('…')
    }
    lines.push(
      '',
      mode === 'copy'
        ? '确认后将复制文档中心到新根（旧根文档中心保留）；同名文件跳过不覆盖，并更新项目根。'
        : '确认后迁移文档中心（同名文件留在旧根、跳过覆盖），并更新项目根。',
    )
  }
  return lines.join('\n')
}

export function rootChangeConfirmText(preview: Pick<RootChangePreview, 'needs_migration'>, mode: RootChangeMode): string {
  if (!preview.needs_migration) return '确认更新项目根'
  return mode === 'copy' ? '确认复制并保存' : '确认迁移并保存'
}

export function rootChangeIsWarning(preview: RootChangePreview): boolean {
  return (Number(preview.conflict_count) || 0) > 0 || (Array.isArray(preview.warnings) && preview.warnings.length > 0)
}

/** Where a path really points, as a comparable path: "<root>/../x" does not lie below the root. */
const resolvedComparable = (path: string) => comparablePath(withoutDotSegments(path.trim()))

/** Found items whose target is one of the roots or lies below one. */
export function itemsBelowRoots(found: unknown, roots: readonly string[]): LaunchItem[] {
  if (!Array.isArray(found)) return []
  const keys = roots.map(resolvedComparable).filter(Boolean)
  const items: LaunchItem[] = []
  for (const raw of found) {
    if (!raw || typeof raw !== 'object') continue
    const r = raw as Record<string, unknown>
    const target = typeof r.target === 'string' ? r.target : ''
    const key = resolvedComparable(target)
    if (!key || !keys.some((root) => key === root || key.startsWith(`${root}/`))) continue
    items.push({ label: String(r.label ?? ''), target, enabled: r.enabled === true, global_launch: false })
  }
  return items
}

/** Appends the found items not yet listed (compared as comparable paths); answers the new list and the count. */
export function mergeScannedItems(existing: LaunchItem[], found: LaunchItem[]): { items: LaunchItem[]; added: number } {
  const known = new Set(existing.map((item) => comparablePath(item.target)))
  const items = [...existing]
  for (const item of found) {
    const key = comparablePath(item.target)
    if (known.has(key)) continue
    known.add(key)
    items.push(item)
  }
  return { items, added: items.length - existing.length }
}
