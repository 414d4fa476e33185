// The work records of a project: one dated log per working stretch, appended to while it is a
// draft and turned into a saved record with a tidied summary when it is finished.
import { apiRequest, apiUrl } from '../shell/api/api'

export type WorkNoteKind = 'session_start' | 'session_end' | 'launch_batch' | 'launch_item' | 'note' | 'image' | 'issue'

export interface WorkNoteAttachment {
  file: string
  mime: string
}

export interface WorkNoteEntry {
  id: string
  ts: string
  kind: WorkNoteKind | string
  text: string
  attachments?: WorkNoteAttachment[]
  payload?: { status?: string; of_entry_id?: string } & Record<string, unknown>
}

export interface WorkNoteEntryRequest {
  kind: string
  text: string
  note_id?: string
  attachments?: WorkNoteAttachment[]
  payload?: Record<string, unknown>
}

export interface AttachmentUpload {
  content_base64: string
  filename: string
  mime: string
  note_id?: string
}

export interface WorkNoteMeta {
  id: string
  title: string
  status: 'draft' | 'final' | string
  started_at: string
  library_path?: string
}

export interface WorkNote {
  meta: WorkNoteMeta
  entries: WorkNoteEntry[]
  package_path: string
  summary_markdown: string
  library_path: string
}

export interface WorkNoteAppendReply {
  meta: WorkNoteMeta
  entries: WorkNoteEntry[]
  package_path: string
}

export interface WorkNoteFinalizedPayload {
  saved: boolean
  chat_session?: unknown
  library_path: string
  published: boolean
  publish_warning: string
  ai_reorganized: boolean
}

export interface AutoFinalizeOptions {
  learning_summary?: boolean
  checklist_done_ids?: string[]
}

export const workNoteKindLabels: Readonly<Record<string, string>> = {
  session_start: '开始',
  session_end: '结束',
  launch_batch: '批量启动',
  launch_item: '启动',
  note: '备忘',
  image: '图片',
}

export function workNoteKindLabel(kind: string): string {
  return workNoteKindLabels[kind] ?? kind
}

const base = (p: string) => `/api/projects/${encodeURIComponent(p)}/work-notes`
const one = (p: string, n: string) => `${base(p)}/${encodeURIComponent(n)}`
const post = <T>(path: string, body?: unknown) =>
  apiRequest<T>(path, { method: 'POST', ...(body === undefined ? {} : { body: JSON.stringify(body) }) })

export const listWorkNotes = (p: string) => apiRequest<{ notes: WorkNoteMeta[] }>(base(p))
export const openWorkNote = (p: string) => post<WorkNote>(base(p))
export const fetchWorkNote = (p: string, n: string) => apiRequest<WorkNote>(one(p, n))
export const addWorkNoteEntry = (p: string, entry: WorkNoteEntryRequest) => post<WorkNoteAppendReply>(`${base(p)}/entries`, entry)
export const uploadWorkNoteAttachment = (p: string, upload: AttachmentUpload) =>
  post<{ note_id: string; file: string; mime: string }>(`${base(p)}/attachments`, upload)
export const finalizeWorkNote = (p: string, n: string, title: string | null) =>
  post<{ published: boolean; library_path: string; publish_warning: string }>(`${one(p, n)}/finalize`, { title: title ?? null })
export const autoFinalizeWorkNote = (p: string, options: AutoFinalizeOptions = {}) =>
  post<WorkNoteFinalizedPayload>(`${base(p)}/auto-finalize`, options)
export const exportWorkNote = (p: string, n: string, folder?: string | null) =>
  post<{ zip_path: string }>(`${one(p, n)}/export`, { dest_dir: folder?.trim() || null })
export const revealWorkNote = (p: string, n: string) => post<unknown>(`${one(p, n)}/reveal`)
export const renameWorkNote = (p: string, n: string, title: string) => post<WorkNote>(`${one(p, n)}/rename`, { title })

export function workNoteFileUrl(p: string, n: string, path: string): string {
  return apiUrl(`${one(p, n)}/file?path=${encodeURIComponent(path)}`)
}

/** The file's bytes as Base64, without the data-URL head. */
export function fileToBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onload = () => {
      const text = String(reader.result ?? '')
      const comma = text.indexOf(',')
      resolve(comma >= 0 ? text.slice(comma + 1) : text)
    }
    reader.onerror = () => reject(reader.error ?? new Error('读取图片失败'))
    reader.readAsDataURL(file)
  })
}

/** The last five entries, newest first. */
export function recentEntries(entries: readonly WorkNoteEntry[]): WorkNoteEntry[] {
  return entries.slice(-5).reverse()
}

export function isOpenIssue(entry: WorkNoteEntry): boolean {
  return entry.kind === 'issue' && String(entry.payload?.status ?? '').toLowerCase() !== 'resolved'
}

/** Points summary images stored under "attachments/" at the record's file URL. */
export function summaryWithFileUrls(markdown: string, p: string, n: string): string {
  return markdown.replace(/!\[([^\]]*)\]\(((?:attachments)\/[^)]*)\)/gi, (_all, alt: string, path: string) => `![${alt}](${workNoteFileUrl(p, n, path)})`)
}

/** The images among pasted clipboard items; empty when the paste holds none. */
export function pastedImages(event: ClipboardEvent): File[] {
  return Array.from(event.clipboardData?.items ?? [])
    .filter((item) => item.type.startsWith('image/'))
    .map((item) => item.getAsFile())
    .filter((file): file is File => !!file)
}

/**
 * Uploads images one after another into a record (the back end's choice when no id is known);
 * answers their attachments and the record they went into.
 */
export async function uploadImages(
  projectId: string,
  files: readonly File[],
  noteId: string | undefined,
): Promise<{ attachments: WorkNoteAttachment[]; noteId: string | undefined }> {
  const attachments: WorkNoteAttachment[] = []
  let current = noteId
  for (const file of files) {
    const reply = await uploadWorkNoteAttachment(projectId, {
      content_base64: await fileToBase64(file),
      filename: file.name || 'paste.png',
      mime: file.type || 'image/png',
      ...(current ? { note_id: current } : {}),
    })
    current = reply.note_id
    attachments.push({ file: reply.file, mime: reply.mime })
  }
  return { attachments, noteId: current }
}
