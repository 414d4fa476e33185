// The back end's snip sessions: a capture of the whole screen, its PNG, a crop into a new session
// and the deletion. Session ids travel as one URL-encoded path segment.
import { apiRequest, apiUrl } from '../shell/api/api'
import { bytesToBase64 } from '../framework/base64'
import { fileToBase64 } from '../project-mode/workNotes'

export { bytesToBase64 }

/**
 * The same text as bytesToBase64, made by the browser's own encoder: a full-screen capture's
 * PNG of several megabytes takes a second in script and a few milliseconds this way.
 */
export async function pngToBase64(bytes: Uint8Array): Promise<string> {
  if (typeof FileReader === 'undefined' || typeof Blob === 'undefined') return bytesToBase64(bytes)
  return fileToBase64(new Blob([bytes as BlobPart]))
}

export interface SnipCapture {
  session_id: string
  width: number
  height: number
}

export interface SnipCrop extends SnipCapture {
  /** Where the back end stored the cropped PNG. */
  image_path: string
  /** The cropped PNG as Base64; may be empty (then read the new session's image). */
  png_base64: string
}

export interface SnipRect {
  x: number
  y: number
  width: number
  height: number
}

const sessionPath = (id: string) => `/api/snip/sessions/${encodeURIComponent(id)}`

export function captureSnip(): Promise<SnipCapture> {
  return apiRequest<SnipCapture>('/api/snip/capture', { method: 'POST' })
}

export function snipImageUrl(id: string): string {
  return apiUrl(`${sessionPath(id)}/image`)
}

export async function fetchSnipImage(id: string): Promise<Uint8Array> {
  const response = await fetch(snipImageUrl(id))
  if (!response.ok) throw new Error('无法读取截图数据')
  return new Uint8Array(await response.arrayBuffer())
}

export function cropSnip(id: string, rect: SnipRect): Promise<SnipCrop> {
  return apiRequest<SnipCrop>(`${sessionPath(id)}/crop`, { method: 'POST', body: JSON.stringify(rect) })
}

export async function deleteSnip(id: string): Promise<void> {
  await apiRequest(sessionPath(id), { method: 'DELETE' })
}

/** Deletes a session in the background; a failure changes nothing the user could act on. */
export function discardSnip(id: string): void {
  deleteSnip(id).catch(() => undefined)
}
