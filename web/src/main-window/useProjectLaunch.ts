// Launching from the main window: with a scope the back end is asked at once; without one the
// project's window opens and the launch follows only a newly created window. One launch at a time.
import { ref, type Ref } from 'vue'
import { isDesktopShell } from '../shell/desktop/desktop'
import { ElMessageBox, errorText, notify } from '../shell/widgets/feedback'
import { launchProject, type SessionEnableItem } from '../project-mode/projectLaunch'
import { launchCounts, launchFailureSummary, LAUNCH_BUSY_TEXT } from './launching'
import { openProjectModeThen } from './projectWindows'
import './messageLines.css'
import type { LaunchGroupKey, LaunchResult, Project } from './projects'

export interface LaunchHost {
  projects: Ref<Project[]>
  setStatus: (text: string) => void
  /** Called after a fully successful launch (the recommendation poll refreshes). */
  onLaunched: () => void
}

export function useProjectLaunch(host: LaunchHost) {
  const launching = ref<string | null>(null)

  function nameOf(id: string): string {
    return host.projects.value.find((p) => p.id === id)?.name ?? id
  }

  function finish(id: string): void {
    if (launching.value === id) launching.value = null
  }

  async function showLaunchResult(name: string, result: LaunchResult): Promise<void> {
    const { success, failed } = launchCounts(result)
    if (result.ok && failed === 0) {
      host.setStatus(`已启动: ${name}（${success} 项）`)
      host.onLaunched()
      return
    }
    host.setStatus(`启动完成: ${name}（成功 ${success}，失败 ${failed}）`)
    const summary = launchFailureSummary(result)
    if (summary) {
      await ElMessageBox.alert(summary, `启动: ${name}（部分失败）`, { type: 'warning', customClass: 'lirn-message-lines' }).catch(() => undefined)
    }
  }

  function suggestedOrNull(items: SessionEnableItem[]): SessionEnableItem[] | null {
    return items.length ? items : null
  }

  async function launchInProjectWindow(id: string, name: string, suggested: SessionEnableItem[] = []): Promise<void> {
    if (!isDesktopShell()) {
      host.setStatus(`项目模式需要在 Lirn 桌面程序中打开：${name}`)
      return
    }
    if (launching.value) {
      host.setStatus(LAUNCH_BUSY_TEXT)
      return
    }
    launching.value = id
    try {
      const outcome = await openProjectModeThen(id, name, async () => {
        host.setStatus(`正在启动: ${name}…`)
        const { result } = await launchProject(id, { include: null, delayMs: null, sessionEnable: suggestedOrNull(suggested) })
        await showLaunchResult(name, result)
      })
      if (outcome === 'focused') host.setStatus(`项目模式：${name}`)
    } catch (error) {
      const message = errorText(error, '打开项目模式失败')
      host.setStatus(message)
      notify({ type: 'error', title: '错误', message })
    } finally {
      finish(id)
    }
  }

  async function launchWithScope(id: string, name: string, scope: LaunchGroupKey[], suggested: SessionEnableItem[]): Promise<void> {
    launching.value = id
    host.setStatus(`正在启动: ${name}…`)
    try {
      const { result } = await launchProject(id, { include: scope, delayMs: null, sessionEnable: suggestedOrNull(suggested) })
      if (result.ok && launchCounts(result).failed === 0) notify({ type: 'success', title: '成功', message: `已启动: ${name}` })
      await showLaunchResult(name, result)
    } catch (error) {
      const message = errorText(error, '启动失败')
      host.setStatus(message)
      notify({ type: 'error', title: '错误', message })
    } finally {
      finish(id)
    }
  }

  /** The card's launch: runs in the background; the caller does not wait for it. */
  function launchFromMainWindow(id: string, scope: LaunchGroupKey[] | null, suggested: SessionEnableItem[] = []): void {
    const name = nameOf(id)
    if (scope && scope.length) {
      if (launching.value) {
        host.setStatus(LAUNCH_BUSY_TEXT)
        return
      }
      void launchWithScope(id, name, scope, suggested)
      return
    }
    void launchInProjectWindow(id, name, suggested)
  }

  return { launching, launchFromMainWindow, launchInProjectWindow, showLaunchResult }
}
