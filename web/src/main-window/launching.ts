// Rules of a launch from the main window: which groups a card launches, and how a result with
// failures is summed up.
import { fullyEnabledGroups, launchGroups, type LaunchGroupKey, type LaunchResult, type Project } from './projects'

export const LAUNCH_BUSY_TEXT = '正在启动中，请稍候…'

/**
 * The scope a card launches with: an explicit scope wins; a folded scope area means the whole
 * project; otherwise the ticked groups, and all non-empty groups ticked is again the whole project.
 */
export function cardLaunchScope(
  project: Project,
  options: { explicit?: LaunchGroupKey[] | null; unfolded: boolean; selected?: Iterable<LaunchGroupKey> | null },
): LaunchGroupKey[] | null {
  if (options.explicit) return options.explicit
  if (!options.unfolded) return null
  const selected = new Set(options.selected ?? fullyEnabledGroups(project))
  const nonEmpty = launchGroups.filter(({ key }) => project[key].length > 0).length
  if (selected.size === nonEmpty) return null
  return launchGroups.map((g) => g.key).filter((key) => selected.has(key))
}

export function launchFailureSummary(result: Pick<LaunchResult, 'failed'>, limit = 8): string {
  const failed = Array.isArray(result.failed) ? result.failed.map(String) : []
  if (!failed.length) return ''
  const lines = failed.slice(0, limit)
  if (failed.length > limit) lines.push(`… 另有 ${failed.length - limit} 项失败`)
  return lines.join('\n')
}

export function launchCounts(result: LaunchResult): { success: number; failed: number } {
  return {
    success: Array.isArray(result.success) ? result.success.length : 0,
    failed: Array.isArray(result.failed) ? result.failed.length : 0,
  }
}
