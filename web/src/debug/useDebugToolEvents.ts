// The main view's side of the debug tools: applies the stored debug looks when the view mounts,
// follows the debug window's events (looks, test cards, the entrance replay) and opens the window
// from the footer button.
import { nextTick, onBeforeUnmount, onMounted, type Ref } from 'vue'
import { isDesktopShell, listen, type Unlisten } from '../shell/desktop/desktop'
import { errorText, toast } from '../shell/widgets/feedback'
import { newProject, type Project } from '../main-window/projects'
import { applyCardMotionPrefs, clearCardMotionPrefs, loadCardMotionPrefs, saveCardMotionPrefs } from './cardMotionPrefs'
import { DEBUG_EVENTS, DEBUG_TEST_PROJECT_PREFIX, isDebugTestProjectId } from './debugEvents'
import { applyHeaderSearchStyle, clearHeaderSearchStyle, loadHeaderSearchStyle, saveHeaderSearchStyle } from './headerSearchStyle'
import {
  applyRecommendColorPrefs,
  clearRecommendColorPrefs,
  loadRecommendColorPrefs,
  saveRecommendColorPrefs,
} from './recommendColors'

/** How long a replayed card stays lowered, so its entrance runs again. */
const REPLAY_LOWERED_MS = 40

export interface DebugToolTarget {
  /** The main view's project list (test cards included). */
  projects: Ref<Project[]>
  /** The temporarily raised card. */
  raised: Ref<string | null>
  /** The user identity whose default tags a new card gets. */
  identity: () => string
  setStatus(text: string): void
}

/** A look sent by the debug window: null resets it (store and page), anything else is kept and shown. */
function follow(clear: () => void, save: (value: unknown) => unknown, apply: (value: unknown | null) => void) {
  return (payload: unknown) => {
    if (payload === null || payload === undefined) {
      clear()
      apply(null)
    } else {
      apply(save(payload))
    }
  }
}

export function useDebugToolEvents(target: DebugToolTarget) {
  const { projects, raised, setStatus } = target
  let replayTimer: ReturnType<typeof setTimeout> | undefined

  function addDebugTestProject(): void {
    const number = projects.value.filter((p) => isDebugTestProjectId(p.id)).length + 1
    const highest = projects.value.reduce((max, p) => Math.max(max, p.sort_order ?? 0), 0)
    const project: Project = {
      ...newProject(`${DEBUG_TEST_PROJECT_PREFIX}${Date.now()}`, highest + 1, { identity: target.identity() }),
      name: `测试卡片 ${number}`,
      description: '调试用临时卡片（不落盘）',
    }
    projects.value = [...projects.value, project]
    void nextTick(() => {
      raised.value = project.id
      setStatus(`已添加测试卡片并临时置顶：${project.name}`)
    })
  }

  function clearDebugTestProjects(): void {
    const before = projects.value.length
    projects.value = projects.value.filter((p) => !isDebugTestProjectId(p.id))
    if (raised.value && isDebugTestProjectId(raised.value)) raised.value = null
    setStatus(`已清除测试卡片（${before - projects.value.length}）`)
  }

  function replayBoostEntrance(): void {
    const listed = projects.value.some((p) => p.id === raised.value)
    const target = (listed ? raised.value : null) ?? projects.value.find((p) => isDebugTestProjectId(p.id))?.id ?? projects.value[0]?.id
    if (!target) {
      toast.warning('没有可重播的项目')
      return
    }
    clearTimeout(replayTimer)
    raised.value = null
    replayTimer = setTimeout(() => {
      raised.value = target
      setStatus(`已重播临时置顶入场：${target}`)
    }, REPLAY_LOWERED_MS)
  }

  const handlers: Record<string, (payload: unknown) => void> = {
    [DEBUG_EVENTS.setCardMotion]: follow(clearCardMotionPrefs, saveCardMotionPrefs, applyCardMotionPrefs),
    [DEBUG_EVENTS.setHeaderSearchStyle]: follow(clearHeaderSearchStyle, saveHeaderSearchStyle, applyHeaderSearchStyle),
    [DEBUG_EVENTS.setRecommendColor]: follow(clearRecommendColorPrefs, saveRecommendColorPrefs, applyRecommendColorPrefs),
    [DEBUG_EVENTS.addTestProject]: addDebugTestProject,
    [DEBUG_EVENTS.clearTestProjects]: clearDebugTestProjects,
    [DEBUG_EVENTS.replayBoost]: replayBoostEntrance,
  }

  const stops: Unlisten[] = []
  let unmounted = false

  async function listenToDebugWindow(): Promise<void> {
    // In the order of the table: a motion event sent before an add is applied before it.
    for (const [event, handler] of Object.entries(handlers)) {
      try {
        const stop = await listen(event, handler)
        if (unmounted) stop()
        else stops.push(stop)
      } catch {
        // Without the host's events the view works as before; only the debug window can't reach it.
      }
    }
  }

  async function openDebugTools(): Promise<void> {
    try {
      const { openDebugToolsWindow } = await import('./debugToolsWindow')
      await openDebugToolsWindow()
    } catch (error) {
      toast.error(errorText(error, '无法打开调试窗口'))
    }
  }

  onMounted(() => {
    // The card motion is always written, so the cards never depend on what the style sheet holds.
    applyCardMotionPrefs(loadCardMotionPrefs())
    applyHeaderSearchStyle(loadHeaderSearchStyle())
    applyRecommendColorPrefs(loadRecommendColorPrefs())
    if (isDesktopShell()) void listenToDebugWindow()
  })

  onBeforeUnmount(() => {
    unmounted = true
    stops.splice(0).forEach((stop) => stop())
    clearTimeout(replayTimer)
  })

  return { openDebugTools, addDebugTestProject, clearDebugTestProjects, replayBoostEntrance }
}
