// The one client of a project's notebook and of its exportable documents, the notebook window's
// label and opener, and the widening of a notebook window for the glossary rail.
import { apiRequest, apiUrl } from '../shell/api/api'
import { invoke, isDesktopShell } from '../shell/desktop/desktop'
import { openOrFocusWindow, type WindowBackend } from '../shell/desktop/windowOpening'
import { emitTo, getCurrentWindow, LogicalSize } from '../framework'

export interface NotebookPage {
  id: string
  type: string
  title: string
  updated_at: string
}

export interface NotebookInfo {
  exists: boolean
  warning: string
  code?: string
  pages?: NotebookPage[]
}

export interface NotebookPageDetail {
  page: NotebookPage
  body_md: string
  file_path: string
  content_type: string
}

export interface AttachmentUpload {
  content_base64: string
  filename: string
  mime: string
}

export interface PatchPageReply {
  page?: NotebookPage
  meta?: { pages?: NotebookPage[] }
  file_path?: string
}

export interface ImportPagesReply {
  import_count?: number
  imported?: Array<{ title?: string }>
}

export interface ProjectDoc {
  id: string
  title: string
  source: string
  path: string
  selectable?: boolean
  is_session?: boolean
}

export interface ProjectDocs {
  docs?: ProjectDoc[]
  export_docx_hint?: string
}

export const NOTEBOOK_PAGE_TYPE_LABELS: Record<string, string> = {
  session_md: '会话',
  plan: '计划',
  ink: '手写',
  markdown: '手记',
  embed: '引用',
}

export const PROJECT_DOC_SOURCE_LABELS: Record<string, string> = {
  notebook: '笔记本',
  work_note: '工作记录包',
  project_notes: '旧项目笔记',
  export: '导出',
}

export function pageTypeLabel(type: string): string {
  return NOTEBOOK_PAGE_TYPE_LABELS[type] ?? type
}

export function docSourceLabel(source: string): string {
  return PROJECT_DOC_SOURCE_LABELS[source] ?? source
}

const enc = encodeURIComponent
const notebookPath = (projectId: string) => `/api/projects/${enc(projectId)}/notebook`
const pagePath = (projectId: string, pageId: string) => `${notebookPath(projectId)}/pages/${enc(pageId)}`
const json = (method: string, body: unknown) => ({ method, body: JSON.stringify(body) })

export function fetchNotebook(projectId: string): Promise<NotebookInfo> {
  return apiRequest<NotebookInfo>(notebookPath(projectId))
}

export function fetchNotebookPage(projectId: string, pageId: string): Promise<NotebookPageDetail> {
  return apiRequest<NotebookPageDetail>(pagePath(projectId, pageId))
}

export function ensureNotebook(projectId: string, options?: Record<string, unknown>): Promise<unknown> {
  return apiRequest(`${notebookPath(projectId)}/ensure`, json('POST', options ?? {}))
}

export function createNotebookPage(
  projectId: string,
  page: { type: string; title: string; body_md?: string },
): Promise<{ page: NotebookPage }> {
  return apiRequest(`${notebookPath(projectId)}/pages`, json('POST', page))
}

export function patchNotebookPage(
  projectId: string,
  pageId: string,
  changes: { title?: string; body_md?: string },
): Promise<PatchPageReply> {
  return apiRequest(pagePath(projectId, pageId), json('PATCH', changes))
}

export function deleteNotebookPage(projectId: string, pageId: string): Promise<NotebookInfo> {
  return apiRequest(pagePath(projectId, pageId), { method: 'DELETE' })
}

export function uploadNotebookAttachment(
  projectId: string,
  pageId: string,
  upload: AttachmentUpload,
): Promise<{ md_rel: string }> {
  return apiRequest(`${pagePath(projectId, pageId)}/attachments`, json('POST', upload))
}

export function importNotebookPages(projectId: string, paths: string[]): Promise<ImportPagesReply> {
  return apiRequest(`${notebookPath(projectId)}/pages/import`, json('POST', { source_paths: paths }))
}

export function fetchProjectDocs(projectId: string): Promise<ProjectDocs> {
  return apiRequest(`/api/projects/${enc(projectId)}/docs`)
}

export function exportProjectDocsDocx(
  projectId: string,
  request: { doc_ids: string[]; output_path?: string },
): Promise<{ path: string }> {
  return apiRequest(`/api/projects/${enc(projectId)}/docs/export-docx`, json('POST', request))
}

// ---- image links --------------------------------------------------------------------------

const IMAGE_PATTERN = /!\[([^\]]*)\]\(([^)]*)\)/g
const ATTACHMENT_FOLDER = '附件'
const KEPT_TARGET_PREFIXES = ['http://', 'https://', '/api/', 'lirn-reveal:', 'data:']

function fileUrlPath(projectId: string, pageId: string): string {
  return `${pagePath(projectId, pageId)}/file?path=`
}

export function notebookFileUrl(projectId: string, pageId: string, path: string): string {
  return apiUrl(fileUrlPath(projectId, pageId) + enc(path))
}

function withoutLeadingDotSlash(path: string): string {
  let p = path
  while (p.startsWith('./')) p = p.slice(2)
  return p
}

export function rewriteNotebookImageLinks(markdown: string, projectId: string, pageId: string): string {
  return markdown.replace(IMAGE_PATTERN, (whole, alt: string, rawTarget: string) => {
    const target = withoutLeadingDotSlash(rawTarget.trim().replace(/\\/g, '/'))
    if (!target || KEPT_TARGET_PREFIXES.some((prefix) => target.startsWith(prefix))) return whole
    return `![${alt}](${notebookFileUrl(projectId, pageId, target)})`
  })
}

export function restoreNotebookImageLinks(markdown: string, projectId: string, pageId: string): string {
  const prefix = fileUrlPath(projectId, pageId)
  const attachmentFolder = `${ATTACHMENT_FOLDER}/${pageId}/`
  return markdown.replace(IMAGE_PATTERN, (whole, alt: string, rawTarget: string) => {
    const target = rawTarget.trim()
    const at = target.indexOf(prefix)
    if (at < 0) return whole
    const rest = target.slice(at + prefix.length)
    const encoded = rest.split(/[&#]/, 1)[0] ?? ''
    if (!encoded) return whole
    let value: string
    try {
      value = decodeURIComponent(encoded)
    } catch {
      return whole
    }
    value = withoutLeadingDotSlash(value.replace(/\\/g, '/'))
    if (value.startsWith(attachmentFolder)) value = `../${value}`
    return `![${alt}](${value})`
  })
}

// ---- window -------------------------------------------------------------------------------

export function notebookLabel(projectId: string): string {
  const hex = Array.from(new TextEncoder().encode(projectId), (b) => b.toString(16).padStart(2, '0')).join('')
  return `notebook-${hex}`
}

/** Sent to an open notebook window, `{ pageId }`: open that page, read again. */
export const NOTEBOOK_OPEN_PAGE_EVENT = 'lirn-notebook-open-page'

/** The window's route; `pageId` names the page it opens on (else its first page). */
export function notebookRoute(projectId: string, projectName: string, pageId = ''): string {
  const name = projectName.trim()
  const query = new URLSearchParams()
  if (name) query.set('name', name)
  if (pageId) query.set('page', pageId)
  const text = query.toString()
  return `/notebook/${enc(projectId)}${text ? `?${text}` : ''}`
}

/**
 * Opens the project's notebook window, or brings it forward. With `pageId` the window shows that
 * page: a new window opens on it, an open one is told to open it.
 */
export async function openNotebookWindow(
  projectId: string,
  projectName: string,
  options: { pageId?: string; backend?: WindowBackend } = {},
): Promise<boolean> {
  if (!projectId) return false
  const { pageId = '', backend } = options
  const name = projectName.trim()
  const route = notebookRoute(projectId, name, pageId)
  const title = name ? `笔记本 · ${name}` : '笔记本'
  const label = notebookLabel(projectId)
  if (!isDesktopShell()) {
    window.open(route, label, 'width=900,height=640')
    return true
  }
  const opened = await openOrFocusWindow(
    label,
    route,
    {
      title,
      width: 900,
      height: 640,
      minWidth: 720,
      minHeight: 480,
      decorations: true,
      resizable: true,
      focus: true,
      center: true,
      skipTaskbar: false,
      // Files dropped on the page reach it as page drops (images into the journal editor).
      dragDropEnabled: false,
    },
    { word: '笔记本', themeHandling: false, visibilityPoll: true, reuseTitle: title },
    backend,
  )
  if (pageId && !opened.created) await emitTo(label, NOTEBOOK_OPEN_PAGE_EVENT, { pageId }).catch(() => undefined)
  return true
}

// ---- glossary widening ----------------------------------------------------------------------

export const GLOSSARY_PANEL_WIDTH = 360
const MIN_WIDTH = 720
const MIN_HEIGHT = 480
const SNAP_PX = 8

let glossaryPanelWidth = 0
let animationGeneration = 0
let cancelRunning: { cancelled: boolean } | null = null

/** The logical px by which this window is widened for the glossary rail (tests and the panel). */
export function currentGlossaryPanelWidth(): number {
  return glossaryPanelWidth
}

/** Forgets the widening state (tests). */
export function resetGlossaryWidthState(): void {
  glossaryPanelWidth = 0
  animationGeneration += 1
  if (cancelRunning) cancelRunning.cancelled = true
  cancelRunning = null
}

export async function isCurrentWindowMaximized(): Promise<boolean> {
  if (!isDesktopShell()) return false
  try {
    return await getCurrentWindow().isMaximized()
  } catch {
    return false
  }
}

async function setMinimumFor(target: number): Promise<void> {
  if (!isDesktopShell()) return
  const width = MIN_WIDTH + (target > 0 ? GLOSSARY_PANEL_WIDTH : 0)
  await getCurrentWindow()
    .setMinSize(new LogicalSize(width, MIN_HEIGHT))
    .catch(() => undefined)
}

async function resizeBy(d: number): Promise<number> {
  if (d === 0) return 0
  if (!isDesktopShell()) {
    try {
      window.resizeBy(d, 0)
      glossaryPanelWidth += d
      return d
    } catch {
      return 0
    }
  }
  try {
    const reply = await invoke<{ appliedLogical?: number }>('notebook_adjust_width_by', { deltaLogical: Math.round(d) })
    const r = Math.round(Number(reply?.appliedLogical ?? 0)) || 0
    glossaryPanelWidth = Math.max(0, glossaryPanelWidth + r)
    return r
  } catch (error) {
    console.warn('[notebook] glossary window resize failed', error)
    return 0
  }
}

// The minimum width rises only once the window is wide enough for it and falls before the window
// narrows: raising it first would let the window manager grow the window on its own, so repeated
// open/close cycles would keep widening it.
async function apply(target: number): Promise<number> {
  const d = target - glossaryPanelWidth
  if (d === 0) {
    glossaryPanelWidth = target
    await setMinimumFor(target)
    return 0
  }
  if (d < 0) await setMinimumFor(0)
  const r = await resizeBy(d)
  if (target === 0) glossaryPanelWidth = 0
  else if (Math.abs(glossaryPanelWidth - target) <= SNAP_PX) glossaryPanelWidth = target
  await setMinimumFor(target > 0 && glossaryPanelWidth >= target ? target : 0)
  return r
}

export async function setGlossaryPanelWidth(open: boolean): Promise<number> {
  if (await isCurrentWindowMaximized()) return 0
  return apply(open ? GLOSSARY_PANEL_WIDTH : 0)
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

export async function animateGlossaryPanelWidth(
  open: boolean,
  durationMs: number,
  onStep?: (width: number) => void,
  steps = 30,
): Promise<number> {
  const target = open ? GLOSSARY_PANEL_WIDTH : 0
  const start = glossaryPanelWidth
  const delta = target - start
  if (delta === 0 || (await isCurrentWindowMaximized())) {
    onStep?.(target)
    return 0
  }
  if (durationMs <= 0) {
    const r = await apply(target)
    onStep?.(target)
    return r
  }
  if (cancelRunning) cancelRunning.cancelled = true
  const token = { cancelled: false }
  cancelRunning = token
  const generation = ++animationGeneration
  const stale = () => token.cancelled || generation !== animationGeneration
  const n = Math.max(1, Math.round(steps))
  const pause = durationMs / n
  let last = start
  if (!open) await setMinimumFor(0)
  onStep?.(start)
  for (let k = 1; k <= n; k++) {
    if (stale()) return glossaryPanelWidth - start
    const eased = 1 - Math.pow(1 - k / n, 3)
    const w = Math.round(start + delta * eased)
    onStep?.(w)
    if (w - last !== 0) {
      await resizeBy(w - last)
      last = glossaryPanelWidth
    }
    if (k < n) await wait(pause)
  }
  if (stale()) return glossaryPanelWidth - start
  await apply(target)
  onStep?.(target)
  if (generation === animationGeneration) cancelRunning = null
  return target - start
}
