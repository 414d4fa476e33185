// Notebooks and project documents of the stand-in: pages kept in memory and written as files
// under the data folder, attachments served back as page-relative files, Markdown import and a
// Word export.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { basename, extname, isAbsolute, join, normalize, relative, resolve } from 'node:path'
import { buildDocx } from './docx'
import { corsHeaders, fail, ok, type Router } from './http'
import { localTime } from './state'

export interface StubPage {
  id: string
  type: string
  title: string
  updated_at: string
  body_md: string
}

export interface StubNotebook {
  exists: boolean
  pages: StubPage[]
}

export interface NotebookState {
  notebooks: Record<string, StubNotebook>
  /** Projects that have no library path: their notebook is read-only. */
  noLibraryPath: string[]
  exports: Array<{ project: string; doc_ids: string[]; path: string }>
  nextId: number
}

export function seedNotebooks(): NotebookState {
  return { notebooks: {}, noLibraryPath: ['no-library'], exports: [], nextId: 1 }
}

const MIME: Record<string, string> = {
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.md': 'text/markdown; charset=utf-8',
}

function isObject(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

export function projectFolder(dataDir: string, projectId: string): string {
  // One folder per project id; the id is encoded so it can never name another path.
  return join(dataDir, 'library', 'Projects', encodeURIComponent(projectId))
}

export function createNotebooks(dataDir: string) {
  let state = seedNotebooks()
  const notebookDir = (p: string) => join(projectFolder(dataDir, p), '笔记本')
  const pageFile = (p: string, page: StubPage) => join(notebookDir(p), 'pages', `${encodeURIComponent(page.id)}.md`)
  const writable = (p: string) => !state.noLibraryPath.includes(p)
  const notebookOf = (p: string): StubNotebook => (state.notebooks[p] ??= { exists: false, pages: [] })
  const meta = ({ body_md: _body, ...page }: StubPage) => page

  function info(p: string) {
    const nb = notebookOf(p)
    const base = { exists: nb.exists, warning: '', pages: nb.pages.map(meta) }
    if (!writable(p)) return { ...base, warning: '该项目没有资料库路径，笔记本只能查看。', code: 'no_library_path' }
    return base
  }

  function save(p: string, page: StubPage) {
    mkdirSync(join(notebookDir(p), 'pages'), { recursive: true })
    writeFileSync(pageFile(p, page), page.body_md)
  }

  function addPage(p: string, type: string, title: string, body: string): StubPage {
    const nb = notebookOf(p)
    nb.exists = true
    const page: StubPage = { id: `pg${state.nextId++}`, type, title, updated_at: localTime(), body_md: body }
    nb.pages.push(page)
    save(p, page)
    return page
  }

  const findPage = (p: string, id: string) => notebookOf(p).pages.find((page) => page.id === id)

  function register(routes: Router) {
    routes
      .add('GET', '/api/projects/:p/notebook', (req) => ok(info(req.params.p!)))
      .add('POST', '/api/projects/:p/notebook/ensure', (req) => {
        if (writable(req.params.p!)) notebookOf(req.params.p!).exists = true
        return ok()
      })
      .add('POST', '/api/projects/:p/notebook/pages/import', (req) => {
        const p = req.params.p!
        if (!writable(p)) return fail(400, '该项目没有资料库路径')
        const paths = isObject(req.body) && Array.isArray(req.body.source_paths) ? req.body.source_paths : []
        const imported: Array<{ title: string }> = []
        for (const path of paths) {
          if (typeof path !== 'string' || !isAbsolute(path) || extname(path).toLowerCase() !== '.md') continue
          let text: string
          try {
            text = readFileSync(path, 'utf8')
          } catch {
            continue
          }
          const heading = /^#\s+(.+)$/m.exec(text)?.[1]?.trim()
          const title = heading || basename(path, extname(path))
          addPage(p, 'markdown', title, text)
          imported.push({ title })
        }
        return ok({ import_count: imported.length, imported })
      })
      .add('POST', '/api/projects/:p/notebook/pages', (req) => {
        const p = req.params.p!
        if (!writable(p)) return fail(400, '该项目没有资料库路径，无法写入笔记本')
        if (!isObject(req.body) || typeof req.body.type !== 'string') return fail(400, '缺少 type')
        const title = typeof req.body.title === 'string' ? req.body.title : ''
        const body = typeof req.body.body_md === 'string' ? req.body.body_md : ''
        return ok({ page: meta(addPage(p, req.body.type, title, body)) })
      })
      .add('GET', '/api/projects/:p/notebook/pages/:page', (req) => {
        const p = req.params.p!
        const page = findPage(p, req.params.page!)
        if (!page) return fail(404, '页面不存在')
        const contentType = page.type === 'ink' ? 'ink' : page.type === 'embed' ? 'embed' : 'markdown'
        return ok({ page: meta(page), body_md: page.body_md, file_path: pageFile(p, page), content_type: contentType })
      })
      .add('PATCH', '/api/projects/:p/notebook/pages/:page', (req) => {
        const p = req.params.p!
        if (!writable(p)) return fail(400, '该项目没有资料库路径，无法写入笔记本')
        const page = findPage(p, req.params.page!)
        if (!page) return fail(404, '页面不存在')
        if (!isObject(req.body)) return fail(400, '请求体必须是 JSON 对象')
        if (typeof req.body.title === 'string') page.title = req.body.title
        if (typeof req.body.body_md === 'string') page.body_md = req.body.body_md
        page.updated_at = localTime()
        save(p, page)
        return ok({ page: meta(page), meta: { pages: notebookOf(p).pages.map(meta) }, file_path: pageFile(p, page) })
      })
      .add('DELETE', '/api/projects/:p/notebook/pages/:page', (req) => {
        const p = req.params.p!
        if (!writable(p)) return fail(400, '该项目没有资料库路径，无法写入笔记本')
        const nb = notebookOf(p)
        const page = findPage(p, req.params.page!)
        if (!page) return fail(404, '页面不存在')
        nb.pages = nb.pages.filter((x) => x !== page)
        rmSync(pageFile(p, page), { force: true })
        rmSync(join(notebookDir(p), '附件', page.id), { recursive: true, force: true })
        return ok(info(p))
      })
      .add('POST', '/api/projects/:p/notebook/pages/:page/attachments', (req) => {
        const p = req.params.p!
        const page = findPage(p, req.params.page!)
        if (!page) return fail(404, '页面不存在')
        if (!isObject(req.body) || typeof req.body.content_base64 !== 'string') return fail(400, '缺少 content_base64')
        const wanted = basename(String(req.body.filename || 'paste.png')).replace(/[^\w.\-\u4e00-\u9fff]/g, '_')
        const folder = join(notebookDir(p), '附件', page.id)
        mkdirSync(folder, { recursive: true })
        let name = wanted || 'file'
        for (let n = 2; existsSync(join(folder, name)); n++) name = `${basename(wanted, extname(wanted))}-${n}${extname(wanted)}`
        writeFileSync(join(folder, name), Buffer.from(req.body.content_base64, 'base64'))
        return ok({ md_rel: `../附件/${page.id}/${name}` })
      })
      .add('GET', '/api/projects/:p/notebook/pages/:page/file', (req) => {
        const p = req.params.p!
        const rel = req.query.get('path') ?? ''
        if (!rel || isAbsolute(rel) || /^[A-Za-z]:/.test(rel)) return fail(400, '路径无效')
        // Page files live in "pages", so "../附件/…" resolves to the notebook's attachment folder.
        const root = notebookDir(p)
        const target = resolve(join(root, 'pages'), normalize(rel.replace(/\\/g, '/')))
        const inside = relative(root, target)
        if (!inside || inside.startsWith('..') || isAbsolute(inside)) return fail(400, '路径超出笔记本目录')
        if (!existsSync(target)) return fail(404, '文件不存在')
        const bytes = readFileSync(target)
        req.res.writeHead(200, {
          ...corsHeaders(req.raw),
          'Content-Type': MIME[extname(target).toLowerCase()] ?? 'application/octet-stream',
          'Content-Length': String(bytes.length),
        })
        req.res.end(bytes)
        return 'handled'
      })
      .add('GET', '/api/projects/:p/docs', (req) => {
        const p = req.params.p!
        const docs = notebookOf(p).pages.map((page) => ({
          id: page.id,
          title: page.title,
          source: 'notebook',
          path: pageFile(p, page),
          selectable: page.type === 'markdown' || page.type === 'session_md',
          is_session: page.type === 'session_md',
        }))
        return ok({ docs, export_docx_hint: '勾选的文档按勾选顺序合并为一个 Word 文件' })
      })
      .add('POST', '/api/projects/:p/docs/export-docx', (req) => {
        const p = req.params.p!
        if (!isObject(req.body) || !Array.isArray(req.body.doc_ids)) return fail(400, '缺少 doc_ids')
        const ids = req.body.doc_ids.filter((id): id is string => typeof id === 'string')
        const pages = ids.map((id) => findPage(p, id)).filter((page): page is StubPage => !!page)
        if (pages.length === 0) return fail(400, '没有可导出的文档')
        const wanted = typeof req.body.output_path === 'string' ? req.body.output_path.trim() : ''
        // The stand-in writes only inside its data folder; another chosen path is recorded only.
        const target = wanted && resolve(wanted).startsWith(resolve(dataDir)) ? resolve(wanted) : join(projectFolder(dataDir, p), '导出', `${encodeURIComponent(p)}-合并.docx`)
        mkdirSync(join(target, '..'), { recursive: true })
        writeFileSync(target, buildDocx(pages.flatMap((page) => [page.title, ...page.body_md.split('\n')])))
        state.exports.push({ project: p, doc_ids: ids, path: wanted || target })
        return ok({ path: wanted || target })
      })
  }

  return {
    register,
    pagesOf: (p: string) => notebookOf(p).pages,
    writable,
    get state() {
      return state
    },
    reset(seed?: Partial<NotebookState>) {
      state = { ...seedNotebooks(), ...(seed ?? {}) }
    },
  }
}
