// Fakes for the snip tests: the host bridge with the snip commands and windows, and an in-memory
// back end answering the snip, project, work-record and notebook requests through fetch.
import { installFakeBridge, type FakeBridge } from '../framework/testing'
import { projectModeLabel } from '../main-window/projectWindows'

export interface FakeRequest {
  method: string
  path: string
  body: unknown
}

export interface FakePage {
  id: string
  type: string
  title: string
  body_md: string
  updated_at: string
}

export interface SnipBackend {
  requests: FakeRequest[]
  /** Session id → PNG bytes. */
  sessions: Map<string, Uint8Array>
  projects: Array<{ id: string; name: string }>
  pages: Record<string, FakePage[]>
  /** Answers a method and path (regular expression on the path) with a failure. */
  failing: Array<{ method: string; path: RegExp; status: number; detail: string }>
  cropBase64Empty: boolean
  paths(method: string): string[]
}

export const PNG_A = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3])
export const PNG_CROP = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 9, 9])

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } })

const b64 = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes))

/** Installs fetch answering like the back end; returns its state. */
export function fakeSnipBackend(stubFetch: (fn: typeof fetch) => void): SnipBackend {
  let counter = 0
  const backend: SnipBackend = {
    requests: [],
    sessions: new Map(),
    projects: [],
    pages: {},
    failing: [],
    cropBase64Empty: false,
    paths: (method) => backend.requests.filter((r) => r.method === method).map((r) => r.path),
  }
  stubFetch(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(String(input), 'http://127.0.0.1:8765')
    const method = (init.method ?? 'GET').toUpperCase()
    const path = decodeURIComponent(url.pathname)
    const body = typeof init.body === 'string' ? JSON.parse(init.body) : undefined
    backend.requests.push({ method, path, body })
    const fault = backend.failing.find((f) => f.method === method && f.path.test(path))
    if (fault) return json(fault.status, { detail: fault.detail })
    let m: RegExpMatchArray | null
    if (method === 'POST' && path === '/api/snip/capture') {
      const id = `cap-${++counter}`
      backend.sessions.set(id, PNG_A)
      return json(200, { session_id: id, width: 1920, height: 1080 })
    }
    if ((m = path.match(/^\/api\/snip\/sessions\/([^/]+)\/image$/))) {
      const png = backend.sessions.get(m[1]!)
      return png ? new Response(png as BodyInit, { status: 200 }) : json(404, { detail: '截图会话不存在' })
    }
    if ((m = path.match(/^\/api\/snip\/sessions\/([^/]+)\/crop$/))) {
      const id = `crop-${++counter}`
      backend.sessions.set(id, PNG_CROP)
      const b = body as { width: number; height: number }
      return json(200, { session_id: id, width: b.width, height: b.height, image_path: `/data/${id}.png`, png_base64: backend.cropBase64Empty ? '' : b64(PNG_CROP) })
    }
    if (method === 'DELETE' && (m = path.match(/^\/api\/snip\/sessions\/([^/]+)$/))) {
      backend.sessions.delete(m[1]!)
      return json(200, { ok: true })
    }
    if (path === '/api/projects') return json(200, { projects: backend.projects, config_path: '' })
    if ((m = path.match(/^\/api\/projects\/([^/]+)\/work-notes\/attachments$/))) return json(200, { note_id: 'wn-1', file: 'attachments/snip.png', mime: 'image/png' })
    if ((m = path.match(/^\/api\/projects\/([^/]+)\/work-notes\/entries$/))) return json(200, { meta: {}, entries: [], package_path: '' })
    if ((m = path.match(/^\/api\/projects\/([^/]+)\/notebook\/ensure$/))) return json(200, { ok: true })
    if ((m = path.match(/^\/api\/projects\/([^/]+)\/notebook$/))) return json(200, { exists: true, warning: '', pages: backend.pages[m[1]!] ?? [] })
    if (method === 'POST' && (m = path.match(/^\/api\/projects\/([^/]+)\/notebook\/pages$/))) {
      const b = body as { type: string; title: string; body_md: string }
      const page: FakePage = { id: `page-${++counter}`, type: b.type, title: b.title, body_md: b.body_md, updated_at: '9999' }
      ;(backend.pages[m[1]!] ??= []).push(page)
      return json(200, { page })
    }
    if ((m = path.match(/^\/api\/projects\/([^/]+)\/notebook\/pages\/([^/]+)\/attachments$/))) return json(200, { md_rel: `../附件/${m[2]}/snip.png` })
    if ((m = path.match(/^\/api\/projects\/([^/]+)\/notebook\/pages\/([^/]+)$/))) {
      const page = (backend.pages[m[1]!] ?? []).find((p) => p.id === m![2])
      if (!page) return json(404, { detail: '页面不存在' })
      if (method === 'PATCH') page.body_md = (body as { body_md: string }).body_md
      return json(200, { page, body_md: page.body_md, file_path: '', content_type: 'markdown' })
    }
    return json(404, { detail: 'Not Found' })
  })
  return backend
}

/** The host bridge of the main window, with these projects' windows open. */
export function fakeSnipHost(runningProjectIds: string[] = []): FakeBridge {
  const host = installFakeBridge('main')
  for (const cmd of ['global-shortcut:register', 'global-shortcut:unregister', 'snip_overlay_cancel', 'clipboard:write_image', 'fs:write_file', 'window:close', 'window:hide']) {
    host.handle(cmd, () => null)
  }
  host.handle('dialog:save', () => null)
  // Windows open at once (the notebook window after a snip went into a page).
  const labels = ['main', ...runningProjectIds.map(projectModeLabel)]
  host.handle('window:get_all_windows', () => [...labels])
  host.handle('webview:create_webview_window', (args) => {
    const { label } = args.options as { label: string }
    labels.push(label)
    host.emit('lirn://created', null, label)
    host.emit('lirn://webview-created', null, label)
    return null
  })
  for (const op of ['show', 'set_focus', 'unminimize', 'set_title']) host.handle(`window:${op}`, () => null)
  host.handle('window:is_visible', () => true)
  host.handle('window:is_minimized', () => false)
  let pins = 0
  host.handle('snip_pin_show', () => ++pins)
  host.handle('snip_overlay_start', () => null)
  return host
}

/** Lets queued promise work and zero-delay timers run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
