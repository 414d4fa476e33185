// The floating project windows as the main window opens them: the label codec between a project
// id and its window, and open-or-focus with the launch that follows only a new window.
import { isDesktopShell, windowOps } from '../shell/desktop/desktop'
import { openOrFocusWindow, type WindowBackend } from '../shell/desktop/windowOpening'
import { Window } from '../framework'
import { emitProjectModeRefresh } from '../project-mode/projectLaunch'

export const PROJECT_MODE_PREFIX = 'project-mode-'
const NOT_IN_SHELL = '项目模式需要在 Lirn 桌面程序中打开'

// A lone surrogate has no UTF-8 form: encoding would turn every such id into the same label.
const LONE_SURROGATE = /\p{Cs}/u
const UNLABELLABLE_ID = '项目 ID 含不成对的代理字符，无法打开项目窗口'

export function projectModeLabel(projectId: string): string {
  if (LONE_SURROGATE.test(projectId)) throw new Error(UNLABELLABLE_ID)
  const hex = Array.from(new TextEncoder().encode(projectId), (b) => b.toString(16).padStart(2, '0')).join('')
  return PROJECT_MODE_PREFIX + hex
}

export function parseProjectModeLabel(label: string): string | null {
  if (!label.startsWith(PROJECT_MODE_PREFIX)) return null
  const hex = label.slice(PROJECT_MODE_PREFIX.length)
  if (!hex || hex.length % 2 !== 0 || !/^[0-9a-fA-F]+$/.test(hex)) return null
  const bytes = new Uint8Array(hex.length / 2)
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.slice(i * 2, i * 2 + 2), 16)
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes)
  } catch {
    return null
  }
}

/** The projects whose project windows are open, in the host's window order, each once. */
export async function listRunningProjectIds(): Promise<string[]> {
  if (!isDesktopShell()) return []
  const ids: string[] = []
  for (const label of await windowOps.labels()) {
    const id = parseProjectModeLabel(label)
    if (id !== null && !ids.includes(id)) ids.push(id)
  }
  return ids
}

export function projectModeRoute(projectId: string): string {
  return `/project-mode/${encodeURIComponent(projectId)}`
}

/** Only the window being brought forward may stay above the other project windows. */
async function releaseOtherProjectWindowsOnTop(label: string): Promise<void> {
  const labels = await windowOps.labels().catch(() => [] as string[])
  await Promise.all(
    labels
      .filter((other) => other.startsWith(PROJECT_MODE_PREFIX) && other !== label)
      .map((other) => new Window(other).setAlwaysOnTop(false).catch(() => undefined)),
  )
}

export async function openProjectModeWindow(
  projectId: string,
  title: string,
  backend?: WindowBackend,
): Promise<{ label: string; created: boolean }> {
  if (!isDesktopShell()) throw new Error(NOT_IN_SHELL)
  return openOrFocusWindow(
    projectModeLabel(projectId),
    projectModeRoute(projectId),
    {
      title,
      width: 336,
      height: 132,
      minWidth: 300,
      minHeight: 100,
      maxWidth: 360,
      decorations: false,
      transparent: true,
      shadow: false,
      resizable: true,
      focus: true,
      center: true,
      skipTaskbar: true,
      minimizable: false,
      dragDropEnabled: true,
    },
    {
      word: '项目模式',
      themeHandling: false,
      visibilityPoll: false,
      afterCreate: (label) => windowOps.setBackgroundColor(label, '#00000000').then(() => undefined, () => undefined),
      beforeFront: releaseOtherProjectWindowsOnTop,
    },
    backend,
  )
}

export async function openProjectMode(projectId: string, title: string): Promise<'opened' | 'focused'> {
  const { created } = await openProjectModeWindow(projectId, title)
  if (created) return 'opened'
  emitProjectModeRefresh(projectId)
  return 'focused'
}

/** Opens or focuses the window; the follow-up (the launch) runs only for a newly created window. */
export async function openProjectModeThen(
  projectId: string,
  title: string,
  followUp: () => Promise<void>,
): Promise<'opened' | 'focused'> {
  const outcome = await openProjectMode(projectId, title)
  if (outcome === 'opened') await followUp()
  return outcome
}
