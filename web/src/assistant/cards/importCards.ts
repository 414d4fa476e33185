// The records behind the chat's import and desktop-classification cards, and the rules that fill
// them from an import result or a classification outcome.
import type { DesktopClassifyPayload } from '../aiClient'
import type { LibraryImportFailedRow, LibraryImportResultCard } from '../chatMessage'
import type { ImportApplyResult, ImportPlanItem } from '../library'
import { baseName } from '../useLibraryImport'

type DesktopClassifyMode = NonNullable<DesktopClassifyPayload['mode']>

const text = (value: unknown) => (typeof value === 'string' ? value : '')

/** The failed entries of an applied import, each named and filed under the category the plan gave it. */
export function failedImportRows(result: Pick<ImportApplyResult, 'failed'>, planItems: readonly ImportPlanItem[]): LibraryImportFailedRow[] {
  const categoryOf = new Map(planItems.map((item) => [item.source, item.category]))
  return (Array.isArray(result.failed) ? result.failed : []).map((entry) => {
    const source = text(entry.source)
    const target = text(entry.target)
    return {
      name: baseName(source) || source,
      category: categoryOf.get(source) ?? target.split('/')[0] ?? '',
      target,
      success: false as const,
      message: text(entry.message),
    }
  })
}

export function resultCardOf(folderName: string, result: ImportApplyResult, planItems: readonly ImportPlanItem[]): LibraryImportResultCard {
  return {
    folderName,
    successCount: result.success_count ?? 0,
    failureCount: result.failure_count ?? 0,
    batchId: text(result.batch_id),
    targetPath: text(result.destination_dir),
    failedRows: failedImportRows(result, planItems),
    undone: false,
  }
}

export const desktopClassifyMode = (payload: DesktopClassifyPayload): DesktopClassifyMode => payload.mode ?? 'pending_confirm'

/** The categories a pending classification shows: its own counts, else the preview's. */
export function desktopClassifyCategories(payload: DesktopClassifyPayload): Array<[string, number]> {
  const own = payload.by_category ?? {}
  const chosen = Object.keys(own).length ? own : (payload.preview?.summary?.by_category ?? {})
  return Object.entries(chosen)
}

/** The message text that follows a classification card's new state; null keeps the old text. */
export function desktopClassifyMessageText(payload: DesktopClassifyPayload): string | null {
  const mode = desktopClassifyMode(payload)
  if (mode === 'cancelled') return '已取消本次桌面整理，未移动任何文件。'
  if (mode === 'applied') {
    const undone = payload.undone ? '（已撤销）' : ''
    return `桌面整理完成：成功 ${payload.success_count ?? 0}，失败 ${payload.failure_count ?? 0}${undone}`
  }
  return null
}
