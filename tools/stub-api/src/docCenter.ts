// The document centre of the stand-in: per-project document folders under the library, the
// project tree, custom sections, project-information folders that take dropped files, and
// attaching a project to an existing library folder.
import { copyFileSync, existsSync, mkdirSync, readdirSync, rmSync, statSync } from 'node:fs'
import { basename, isAbsolute, join } from 'node:path'
import { fail, ok, type Router } from './http'
import { projectFolder } from './notebooks'

export interface StubProject {
  id: string
  name: string
  updated_at?: string
  is_sdk?: boolean
}

export interface DocCenterState {
  /** Projects whose document folder was created (or attached). */
  created: string[]
  attached: Record<string, string>
  /** Projects whose listing offers attaching, with the button's label when set. */
  canAttach: Record<string, string>
  warning: string
  /** Used when the back end has no project list of its own. */
  projects: StubProject[]
}

export function seedDocCenter(): DocCenterState {
  return {
    created: [],
    attached: {},
    canAttach: { demo: '' },
    warning: '',
    projects: [
      { id: 'demo', name: '示例项目', updated_at: '2024-05-02T10:00:00' },
      { id: 'sdk', name: 'SDK 样例', updated_at: '2024-06-01T09:30:00', is_sdk: true },
      { id: 'no-library', name: '无资料库项目', updated_at: '2024-01-01T08:00:00' },
    ],
  }
}

const RESERVED = new Set(['笔记本', '项目信息', '导出'])
const INFO_FOLDERS = ['需求', '设计']

function isObject(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

/** A relative "/"-separated path that stays inside its base. */
function safeRel(value: unknown): string | null {
  if (typeof value !== 'string') return null
  const rel = value.trim().replace(/\\/g, '/').replace(/^\/+|\/+$/g, '')
  if (!rel || isAbsolute(value.trim()) || /^[A-Za-z]:/.test(rel)) return null
  const parts = rel.split('/')
  if (parts.some((p) => p === '..' || p === '.' || p === '')) return null
  return rel
}

export function createDocCenter(
  dataDir: string,
  deps: {
    projects: () => StubProject[] | undefined
    pagesOf: (p: string) => Array<{ id: string; title: string; type: string }>
    writable: (p: string) => boolean
  },
) {
  let state = seedDocCenter()
  const libraryRoot = join(dataDir, 'library')
  const projects = () => {
    const list = deps.projects()
    return list && list.length > 0 ? list : state.projects
  }
  const folderOf = (p: string) => (state.attached[p] ? join(libraryRoot, state.attached[p]!) : projectFolder(dataDir, p))
  const exists = (p: string) => state.created.includes(p) || !!state.attached[p]

  const entriesOf = (dir: string, rel: string) =>
    existsSync(dir)
      ? readdirSync(dir).map((name) => {
          const path = join(dir, name)
          const isDir = statSync(path).isDirectory()
          return { rel_path: `${rel}/${name}`, name, kind: isDir ? 'dir' : 'file', path, open: { action: 'reveal' } }
        })
      : []

  function listing(p: string) {
    const project = projects().find((x) => x.id === p)
    const folder = folderOf(p)
    const has = exists(p)
    const writable = deps.writable(p)
    const base: Record<string, unknown> = {
      project_id: p,
      project_name: project?.name ?? p,
      associated: has,
      is_sdk: project?.is_sdk === true,
      doc_center_path: writable ? folder : '',
      exists: has,
      warning: writable ? state.warning : '该项目没有资料库路径，文档中心只能查看。',
      can_attach: writable && p in state.canAttach,
      legacy: { notebook: false, project_info: false },
      sections: {
        notebook: {
          pages: deps.pagesOf(p).map((page) => ({
            id: page.id,
            title: page.title,
            type: page.type,
            open: { action: 'notebook_window', project_id: p },
          })),
        },
        ...(has
          ? {
              project_info: {
                folders: INFO_FOLDERS.map((name) => ({
                  rel_path: `项目信息/${name}`,
                  name,
                  files: entriesOf(join(folder, '项目信息', name), `项目信息/${name}`).filter((e) => e.kind === 'file'),
                })),
              },
            }
          : {}),
        custom: has
          ? readdirSync(folder)
              .filter((name) => !RESERVED.has(name) && statSync(join(folder, name)).isDirectory())
              .map((name) => ({ rel_path: name, name, entries: entriesOf(join(folder, name), name) }))
          : [],
      },
    }
    if (!writable) base.code = 'no_library_path'
    if (state.canAttach[p]) base.attach_hint = state.canAttach[p]
    return base
  }

  function ensureFolder(p: string) {
    const folder = folderOf(p)
    for (const name of INFO_FOLDERS) mkdirSync(join(folder, '项目信息', name), { recursive: true })
    mkdirSync(join(folder, '笔记本'), { recursive: true })
  }

  function register(routes: Router) {
    routes
      .add('GET', '/api/doc-center/tree', (req) => {
        const q = (req.query.get('q') ?? '').trim().toLowerCase()
        const sort = req.query.get('sort') === 'updated' ? 'updated' : 'name'
        const matching = projects().filter((x) => !q || x.name.toLowerCase().includes(q) || x.id.toLowerCase().includes(q))
        matching.sort((a, b) =>
          sort === 'updated' ? (b.updated_at ?? '').localeCompare(a.updated_at ?? '') : a.name.localeCompare(b.name, 'zh-CN'),
        )
        const node = (x: StubProject) => ({
          id: x.id,
          kind: 'project',
          label: x.name,
          associated: exists(x.id),
          project: { is_sdk: x.is_sdk === true, updated_at: x.updated_at ?? '' },
        })
        const associated = matching.filter((x) => exists(x.id)).map(node)
        const unassociated = matching.filter((x) => !exists(x.id)).map(node)
        return ok({
          associated: associated.length
            ? [{ id: 'group:Projects', kind: 'group', label: 'Projects', associated: true, children: associated }]
            : [],
          unassociated,
          warning: '',
          library_root: libraryRoot,
        })
      })
      .add('GET', '/api/projects/:p/doc-center', (req) => ok(listing(req.params.p!)))
      .add('POST', '/api/projects/:p/doc-center/ensure', (req) => {
        const p = req.params.p!
        if (!deps.writable(p)) return fail(400, '该项目没有资料库路径')
        const created = !exists(p)
        if (created) state.created.push(p)
        ensureFolder(p)
        return ok({ listing: listing(p), created })
      })
      .add('POST', '/api/projects/:p/doc-center/folders', (req) => {
        const p = req.params.p!
        if (!exists(p)) return fail(400, '请先创建文档中心')
        const body = isObject(req.body) ? req.body : {}
        const name = safeRel(body.name)
        if (!name || name.includes('/')) return fail(400, '文件夹名称无效')
        const parent = body.parent_rel === undefined ? '' : safeRel(body.parent_rel)
        if (parent === null) return fail(400, '上级路径无效')
        if (!parent && RESERVED.has(name)) return fail(400, '该名称已被占用')
        mkdirSync(join(folderOf(p), parent, name), { recursive: true })
        return ok()
      })
      .add('DELETE', '/api/projects/:p/doc-center/folders', (req) => {
        const p = req.params.p!
        const rel = safeRel(req.query.get('rel_path'))
        if (!rel || RESERVED.has(rel.split('/')[0]!)) return fail(400, '路径无效')
        const target = join(folderOf(p), rel)
        if (!existsSync(target)) return fail(404, '文件夹不存在')
        if (readdirSync(target).length > 0 && req.query.get('force') !== 'true') return fail(400, '文件夹非空')
        rmSync(target, { recursive: true, force: true })
        return ok()
      })
      .add('POST', '/api/projects/:p/doc-center/attach', (req) => {
        const p = req.params.p!
        const rel = safeRel(isObject(req.body) ? req.body.target_relative : undefined)
        if (!rel) return fail(400, '目标路径无效')
        if (!existsSync(join(libraryRoot, rel))) return fail(400, '资料库中没有该文件夹')
        state.attached[p] = rel
        ensureFolder(p)
        return ok({ listing: listing(p), moved: true, conflicts: [] })
      })
      .add('POST', '/api/projects/:p/doc-center/files/import', (req) => {
        const p = req.params.p!
        const body = isObject(req.body) ? req.body : {}
        const rel = safeRel(body.folder_rel)
        if (!rel || !rel.startsWith('项目信息/')) return fail(400, '目标文件夹无效')
        const target = join(folderOf(p), rel)
        if (!existsSync(target)) return fail(404, '目标文件夹不存在')
        const imported: Array<{ name: string }> = []
        const failed: Array<{ reason: string }> = []
        for (const path of Array.isArray(body.paths) ? body.paths : []) {
          if (typeof path !== 'string' || !isAbsolute(path) || !existsSync(path)) {
            failed.push({ reason: `找不到文件：${String(path)}` })
          } else if (statSync(path).isDirectory()) {
            failed.push({ reason: `暂不支持导入文件夹：${basename(path)}` })
          } else {
            copyFileSync(path, join(target, basename(path)))
            imported.push({ name: basename(path) })
          }
        }
        return ok({ import_count: imported.length, imported, failed })
      })
  }

  return {
    register,
    get state() {
      return state
    },
    reset(seed?: Partial<DocCenterState>) {
      state = { ...seedDocCenter(), ...(seed ?? {}) }
    },
  }
}
