// The events the debug-tools window sends to the main window, and the test cards they add.
import { emit, isDesktopShell } from '../shell/desktop/desktop'

export const DEBUG_EVENTS = {
  addTestProject: 'lirn-debug-add-test-project',
  clearTestProjects: 'lirn-debug-clear-test-projects',
  replayBoost: 'lirn-debug-replay-boost',
  setCardMotion: 'lirn-debug-set-card-motion',
  setHeaderSearchStyle: 'lirn-debug-set-header-search-style',
  setRecommendColor: 'lirn-debug-set-recommend-color',
} as const

export const DEBUG_TEST_PROJECT_PREFIX = 'debug-test-'

/** Test cards live only in the main view's list and are never saved. */
export function isDebugTestProjectId(id: string): boolean {
  return id.startsWith(DEBUG_TEST_PROJECT_PREFIX)
}

/**
 * In the shell, sends the event to every window; in a plain browser there is no other window to
 * reach, so the event goes to this page only.
 */
export async function sendDebugEvent(event: string, payload: unknown = null): Promise<void> {
  if (isDesktopShell()) {
    await emit(event, payload)
    return
  }
  window.dispatchEvent(new CustomEvent(event, { detail: payload }))
}
