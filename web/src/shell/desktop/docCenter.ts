// Hand-off to the document-centre window: the dragged project, the pending-project key, the focus
// event and the opener.
import { emit, isDesktopShell } from './desktop'
import { openOrFocusWindow, type WindowBackend } from './windowOpening'

export const DOC_CENTER_LABEL = 'doc-center'
export const DOC_CENTER_PENDING_KEY = 'lirn-doc-center-pending-project'
export const DOC_CENTER_FOCUS_EVENT = 'lirn-doc-center-focus'
const PENDING_MAX_AGE_MS = 60_000
const REFOCUS_NEW_WINDOW_MS = 400

let dragged = ''

export function setDraggedProject(id: string): void {
  dragged = id.trim()
}

export function clearDraggedProject(): void {
  dragged = ''
}

export function draggedProject(): string {
  return dragged
}

export function savePendingDocCenterProject(id: string): void {
  const projectId = id.trim()
  if (!projectId) return
  try {
    localStorage.setItem(DOC_CENTER_PENDING_KEY, JSON.stringify({ projectId, t: Date.now() }))
  } catch {
    // The focus event still carries the project.
  }
}

export function takePendingDocCenterProject(maxAgeMs = PENDING_MAX_AGE_MS): string {
  let raw: string | null = null
  try {
    raw = localStorage.getItem(DOC_CENTER_PENDING_KEY)
    localStorage.removeItem(DOC_CENTER_PENDING_KEY)
  } catch {
    return ''
  }
  if (!raw) return ''
  try {
    const record = JSON.parse(raw) as { projectId?: unknown; t?: unknown }
    const projectId = typeof record.projectId === 'string' ? record.projectId.trim() : ''
    if (!projectId || typeof record.t !== 'number') return ''
    return Date.now() - record.t > maxAgeMs ? '' : projectId
  } catch {
    return ''
  }
}

export function sendDocCenterFocus(id: string): void {
  const projectId = id.trim()
  if (!projectId) return
  savePendingDocCenterProject(projectId)
  if (isDesktopShell()) emit(DOC_CENTER_FOCUS_EVENT, { projectId }).catch(() => undefined)
}

export async function openDocCenterWindow(
  options: { projectId?: string } = {},
  backend?: WindowBackend,
): Promise<true> {
  const id = (options.projectId ?? '').trim()
  if (id) savePendingDocCenterProject(id)
  const route = id ? `/doc-center?project=${encodeURIComponent(id)}` : '/doc-center'
  if (!isDesktopShell()) {
    window.open(route, DOC_CENTER_LABEL, 'width=1080,height=720')
    return true
  }
  const { created } = await openOrFocusWindow(
    DOC_CENTER_LABEL,
    route,
    {
      title: '文档中心',
      width: 1080,
      height: 720,
      minWidth: 800,
      minHeight: 520,
      decorations: true,
      resizable: true,
      focus: true,
      center: true,
      skipTaskbar: false,
      dragDropEnabled: true,
    },
    { word: '文档中心', themeHandling: true, visibilityPoll: true, reuseTitle: '文档中心' },
    backend,
  )
  if (id) {
    sendDocCenterFocus(id)
    if (created) setTimeout(() => sendDocCenterFocus(id), REFOCUS_NEW_WINDOW_MS)
  }
  return true
}
