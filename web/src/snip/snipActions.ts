// What a pinned snip's actions do in the main window (and in the web pin view): save as PNG, copy,
// put into a running project's work record or notebook, and forget the session when the pin closes.
import { base64ToBytes, clipboard, dialog, fs, getCurrentWindow } from '../framework'
import { invoke, isDesktopShell } from '../shell/desktop/desktop'
import { ElMessageBox, toast } from '../shell/widgets/feedback'
import { fetchProjects } from '../main-window/projects'
import { listRunningProjectIds } from '../main-window/projectWindows'
import { addWorkNoteEntry, uploadWorkNoteAttachment } from '../project-mode/workNotes'
import {
  createNotebookPage,
  ensureNotebook,
  fetchNotebook,
  fetchNotebookPage,
  openNotebookWindow,
  patchNotebookPage,
  uploadNotebookAttachment,
  type NotebookPage,
} from '../notebook/notebookWindow'
import { discardSnip, fetchSnipImage, pngToBase64 } from './snipSessions'
import { failureText } from './snipShell'

export interface RunningProject {
  id: string
  name: string
}

/** The payload of "snip-pin-action" as this handler reads it. */
export interface SnipPinActionPayload {
  action?: unknown
  sessionId?: unknown
  pngBase64?: unknown
}

export interface NotebookInsertOptions {
  mode?: 'latest' | 'new'
  projectName?: string
  openWindow?: boolean
}

export interface NotebookInsertResult {
  pageId: string
  pageTitle: string
  createdPage: boolean
}

let remembered: string | null = null

export function rememberSnipProject(id: string | null | undefined): void {
  const trimmed = (id ?? '').trim()
  remembered = trimmed || null
}

export const rememberedSnipProject = (): string | null => remembered

export function clearRememberedSnipProject(): void {
  remembered = null
}

const two = (n: number) => String(n).padStart(2, '0')

/** "lirn-snip-YYYY-MM-DD_HH-MM-SS.png" in UTC. */
export function snipFileName(now = new Date()): string {
  const stamp = now.toISOString().replace(/[:.]/g, '-').replace('T', '_').slice(0, 19)
  return `lirn-snip-${stamp}.png`
}

/** "截图 YYYY-MM-DD HH:MM" in local time. */
export function snipPageTitle(now = new Date()): string {
  return `截图 ${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())} ${two(now.getHours())}:${two(now.getMinutes())}`
}

/** Runs a question: as it is, or kept where its window would otherwise be covered. */
export type Ask = <T>(question: () => Promise<T>) => Promise<T>

const askHere: Ask = (question) => question()

let questionsAbovePins = 0

/**
 * A pinned snip stays above every window, so a question its menu raises in the main window would
 * open under the pin. While such a question is open the main window is kept above the pins too,
 * and comes forward to be answered; after the last one it goes back among the other windows, and
 * the pins are on top again.
 */
const askAbovePins: Ask = async (question) => {
  if (!isDesktopShell()) return question()
  const main = getCurrentWindow()
  if (questionsAbovePins++ === 0) {
    await main.setAlwaysOnTop(true).catch(() => undefined)
    await invoke('focus_main_window').catch(() => undefined)
  }
  try {
    return await question()
  } finally {
    if (--questionsAbovePins === 0) await main.setAlwaysOnTop(false).catch(() => undefined)
  }
}

async function savePngBytes(bytes: Uint8Array, ask: Ask): Promise<string | null> {
  const path = await ask(() =>
    dialog.save({
      title: '另存为截图',
      defaultPath: snipFileName(),
      filters: [{ name: 'PNG 图片', extensions: ['png'] }],
    }),
  )
  if (!path) return null
  await fs.writeFile(path, bytes)
  return path
}

export async function saveSnipAs(sessionId: string, ask: Ask = askHere): Promise<string | null> {
  if (!isDesktopShell()) throw new Error('另存为仅在桌面壳中可用')
  return savePngBytes(await fetchSnipImage(sessionId), ask)
}

export async function saveSnipBase64As(text: string, ask: Ask = askHere): Promise<string | null> {
  if (!isDesktopShell()) throw new Error('另存为仅在桌面壳中可用')
  const comma = text.indexOf(',')
  const bare = comma >= 0 ? text.slice(comma + 1) : text
  return savePngBytes(base64ToBytes(bare.trim()), ask)
}

export async function copySnipToClipboard(sessionId: string): Promise<void> {
  const bytes = await fetchSnipImage(sessionId)
  if (isDesktopShell()) {
    try {
      await clipboard.writeImage(bytes)
      return
    } catch {
      // The browser's clipboard below may still take it.
    }
  }
  if (typeof navigator === 'undefined' || !navigator.clipboard || typeof ClipboardItem === 'undefined') {
    throw new Error('当前环境不支持复制图片')
  }
  await navigator.clipboard.write([new ClipboardItem({ 'image/png': new Blob([bytes as BlobPart], { type: 'image/png' }) })])
}

export async function listRunningProjects(): Promise<RunningProject[]> {
  const ids = await listRunningProjectIds()
  if (ids.length === 0) return []
  const names = new Map<string, string>()
  try {
    for (const project of (await fetchProjects()).projects) names.set(project.id, (project.name ?? '').trim())
  } catch {
    // Without the list every project is shown by its id.
  }
  return ids.map((id) => ({ id, name: names.get(id) || id }))
}

export function pickSnipProject(running: readonly RunningProject[]): string | null {
  if (running.length === 0) return null
  if (remembered && running.some((p) => p.id === remembered)) return remembered
  return running.length === 1 ? running[0].id : null
}

export function latestMarkdownPage(pages: readonly NotebookPage[] | null | undefined): NotebookPage | null {
  let latest: NotebookPage | null = null
  for (const page of pages ?? []) {
    if (page.type !== 'markdown') continue
    if (!latest || (page.updated_at ?? '') > (latest.updated_at ?? '')) latest = page
  }
  return latest
}

export async function importSnipToWorkNotes(sessionId: string, projectId: string): Promise<void> {
  const bytes = await fetchSnipImage(sessionId)
  const upload = await uploadWorkNoteAttachment(projectId, { content_base64: await pngToBase64(bytes), filename: 'snip.png', mime: 'image/png' })
  await addWorkNoteEntry(projectId, {
    kind: 'image',
    text: '截图',
    note_id: upload.note_id,
    attachments: [{ file: upload.file, mime: upload.mime }],
  })
}

async function latestPageOf(projectId: string): Promise<NotebookPage | null> {
  return latestMarkdownPage((await fetchNotebook(projectId)).pages ?? [])
}

export async function putSnipIntoNotebook(sessionId: string, projectId: string, options: NotebookInsertOptions = {}): Promise<NotebookInsertResult> {
  await ensureNotebook(projectId)
  const latest = await latestPageOf(projectId)
  const mode = options.mode ?? (latest ? 'latest' : 'new')
  let pageId: string
  let pageTitle: string
  let createdPage: boolean
  if (mode === 'latest' && latest) {
    ;[pageId, pageTitle, createdPage] = [latest.id, latest.title, false]
  } else {
    const { page } = await createNotebookPage(projectId, { type: 'markdown', title: snipPageTitle(), body_md: '' })
    ;[pageId, pageTitle, createdPage] = [page.id, page.title, true]
  }
  const bytes = await fetchSnipImage(sessionId)
  const { md_rel } = await uploadNotebookAttachment(projectId, pageId, {
    content_base64: await pngToBase64(bytes),
    filename: `snip-${Date.now()}.png`,
    mime: 'image/png',
  })
  const body = ((await fetchNotebookPage(projectId, pageId)).body_md ?? '').trimEnd()
  await patchNotebookPage(projectId, pageId, { body_md: `${body}\n\n![截图](${md_rel})\n` })
  if (options.openWindow !== false) {
    // Opened on the page the snip went to, not on the notebook's first page.
    await openNotebookWindow(projectId, (options.projectName ?? '').trim() || projectId, { pageId }).catch(() => undefined)
  }
  return { pageId, pageTitle, createdPage }
}

/** A dismissed box ends an action silently; this marks that case. */
export class Dismissed extends Error {}

/**
 * Where a snip goes in the project's notebook: appended to its newest Markdown page or on a new
 * one (asked only when such a page exists). Throws Dismissed when the box is closed.
 */
export async function chooseNotebookMode(projectId: string, ask: Ask = askHere): Promise<'latest' | 'new'> {
  await ensureNotebook(projectId)
  const latest = await latestPageOf(projectId)
  if (!latest) return 'new'
  try {
    await ask(() =>
      ElMessageBox.confirm(`追加到最近手记「${latest.title}」，或新建一页？`, '放入笔记本', {
        confirmButtonText: '追加',
        cancelButtonText: '新建一页',
        distinguishCancelAndClose: true,
      }),
    )
    return 'latest'
  } catch (reason) {
    if (reason !== 'cancel') throw new Dismissed()
    return 'new'
  }
}

/** The running project to act on: the only one, or the one the user numbers; null when none runs. */
async function chooseProject(running: RunningProject[], title: string, confirmText: string): Promise<RunningProject | null> {
  if (running.length === 1) return running[0]
  const choice = pickSnipProject(running)
  const position = choice ? running.findIndex((p) => p.id === choice) + 1 : 1
  const lines = running.map((p, i) => `${i + 1}. ${p.name}`).join('\n')
  let input: string
  try {
    const answer = await askAbovePins(() =>
      ElMessageBox.prompt(`已启动多个项目，请输入序号：\n${lines}`, title, {
        confirmButtonText: confirmText,
        cancelButtonText: '取消',
        inputValue: String(position),
        inputPattern: /^\d+$/,
        inputErrorMessage: '请输入有效序号',
      }),
    )
    input = answer.value
  } catch {
    throw new Dismissed()
  }
  const picked = running[Number(input) - 1]
  if (!picked) {
    toast.warning('序号无效')
    throw new Dismissed()
  }
  return picked
}

async function importAction(sessionId: string): Promise<void> {
  const running = await listRunningProjects()
  if (running.length === 0) return void toast.warning('请先启动项目后再导入记录')
  const project = await chooseProject(running, '导入工作记录', '导入')
  if (!project || !sessionId) return
  await importSnipToWorkNotes(sessionId, project.id)
  rememberSnipProject(project.id)
  toast.success(`已导入到「${project.name}」工作记录`)
}

async function notebookAction(sessionId: string): Promise<void> {
  const running = await listRunningProjects()
  if (running.length === 0) return void toast.warning('请先启动项目后再放入笔记本')
  const project = await chooseProject(running, '放入笔记本', '继续')
  if (!project || !sessionId) return
  const mode = await chooseNotebookMode(project.id, askAbovePins)
  const result = await putSnipIntoNotebook(sessionId, project.id, { mode, projectName: project.name, openWindow: true })
  rememberSnipProject(project.id)
  toast.success(result.createdPage ? `已新建手记「${result.pageTitle}」并插入截图` : `已插入截图到「${result.pageTitle}」`)
}

async function saveAction(sessionId: string, pngBase64: string): Promise<void> {
  let path: string | null
  if (sessionId) {
    try {
      path = await saveSnipAs(sessionId, askAbovePins)
    } catch {
      path = await saveSnipBase64As(pngBase64, askAbovePins)
    }
  } else {
    path = await saveSnipBase64As(pngBase64, askAbovePins)
  }
  if (path) toast.success('已另存为 PNG')
}

const FALLBACKS: Record<string, string> = { save: '另存失败', import: '导入失败', notebook: '放入笔记本失败' }

/** The main window's answer to a pinned snip's action; failures end as toasts. */
export async function handleSnipPinAction(payload: SnipPinActionPayload | null | undefined): Promise<void> {
  const action = typeof payload?.action === 'string' ? payload.action : ''
  const sessionId = typeof payload?.sessionId === 'string' ? payload.sessionId : ''
  const pngBase64 = typeof payload?.pngBase64 === 'string' ? payload.pngBase64 : ''
  try {
    if (action === 'copied') toast.success('已复制到剪贴板')
    else if (action === 'closed') {
      if (sessionId) discardSnip(sessionId)
    } else if (action === 'save') await saveAction(sessionId, pngBase64)
    else if (action === 'import') await importAction(sessionId)
    else if (action === 'notebook') await notebookAction(sessionId)
  } catch (error) {
    if (error instanceof Dismissed) return
    toast.error(failureText(error, FALLBACKS[action] ?? '操作失败'))
  }
}
