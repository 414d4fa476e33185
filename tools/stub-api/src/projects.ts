// The stand-in's projects: the list with pin and order, root changes, the launch (recorded, nothing
// started), launch-item icons, the project rescan and SDK scan, and the recommendations.
// Tests script the answers through the `projectStore` member of the state.
import { existsSync, readdirSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { fail, ok, type Answer, type Router } from './http'
import type { BackendState } from './state'

type Json = Record<string, unknown>

export interface ProjectStore {
  projects: Json[]
  /** Every launch asked for: the project id and the body as sent. */
  launches: Array<{ id: string; body: unknown }>
  /** Replaces the computed launch result when set. */
  launchResult: Json | null
  /** Merged over the computed root-change preview. */
  rootPreview: Json
  /** Projects the SDK scan adds, and its status text. */
  sdkScan: { created: Json[]; message: string }
  /** Data URLs by trimmed target; any other target has no icon. */
  icons: Record<string, string>
  pending: { signal: Json | null; boost_project_ids: unknown[] }
  /** Launch suggestions by project id. */
  precheck: Record<string, Json[]>
  acks: unknown[]
  searchSyncs: unknown[]
}

export function seedProjectStore(): ProjectStore {
  return {
    projects: [],
    launches: [],
    launchResult: null,
    rootPreview: {},
    sdkScan: { created: [], message: '' },
    icons: {},
    pending: { signal: null, boost_project_ids: [] },
    precheck: {},
    acks: [],
    searchSyncs: [],
  }
}

const GROUPS = ['folders', 'websites', 'applications', 'auto_scan_folders', 'txt_config_files'] as const
const RESERVED_IDS = new Set(['order'])

function isObject(value: unknown): value is Json {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

function comparable(path: string): string {
  return path.trim().replace(/\\/g, '/').replace(/\/+$/, '').toLowerCase()
}

function compare(a: Json, b: Json): number {
  if (!!a.pinned !== !!b.pinned) return a.pinned ? -1 : 1
  const d = Number(a.sort_order ?? 0) - Number(b.sort_order ?? 0)
  if (d !== 0) return d
  return String(a.name ?? '').localeCompare(String(b.name ?? ''), 'zh-CN', { sensitivity: 'base' })
}

function reorder(projects: Json[], orderedIds: string[]): Json[] {
  const copies = projects.map((p) => ({ ...p }))
  const byId = new Map(copies.map((p) => [String(p.id), p]))
  const pinned: Json[] = []
  const unpinned: Json[] = []
  const seen = new Set<string>()
  for (const id of orderedIds) {
    const p = byId.get(id)
    if (!p || seen.has(id)) continue
    seen.add(id)
    ;(p.pinned ? pinned : unpinned).push(p)
  }
  pinned.forEach((p, i) => (p.sort_order = i))
  unpinned.forEach((p, i) => (p.sort_order = pinned.length + i))
  return copies.sort(compare).map((p, i) => ({ ...p, sort_order: i }))
}

/** Programs (by extension) and named subfolders directly inside each root, minus blacklisted names. */
/**
 * Programs and named folders at the top of each root. A program is a file with one of the
 * extensions (the settings name desktop entries and AppImages) or, as programs here mostly have
 * no extension, any regular file with an execute permission bit: a binary or a script. An empty
 * extension list turns program detection off.
 */
function rescan(roots: string[], extensions: string[], folderNames: string[], skipApps: Set<string>, skipFolders: Set<string>) {
  const applications: Json[] = []
  const folders: Json[] = []
  const exts = extensions.map((e) => e.trim().toLowerCase()).filter(Boolean).map((e) => (e.startsWith('.') ? e : `.${e}`))
  const names = new Set(folderNames.map((n) => n.toLowerCase()))
  for (const root of roots) {
    let entries: string[] = []
    try {
      entries = readdirSync(root)
    } catch {
      continue
    }
    for (const name of entries.sort()) {
      const path = join(root, name)
      let stats
      try {
        stats = statSync(path)
      } catch {
        continue
      }
      const lower = name.toLowerCase()
      if (stats.isDirectory()) {
        if (names.has(lower) && !skipFolders.has(lower)) folders.push({ label: name, target: path, enabled: false })
        continue
      }
      const executable = stats.isFile() && (stats.mode & 0o111) !== 0
      const program = exts.length > 0 && (exts.some((e) => lower.endsWith(e)) || executable)
      if (program && !skipApps.has(lower)) {
        applications.push({ label: name.replace(/\.[^.]+$/, ''), target: path, enabled: false })
      }
    }
  }
  return { applications, folders }
}

export function addProjectRoutes(routes: Router, store: () => BackendState, configPath: string): void {
  const s = () => store().projectStore
  const list = () => ({ projects: s().projects, config_path: configPath })
  const find = (id: string) => s().projects.find((p) => p.id === id)
  const missing = (id: string) => fail(404, `项目不存在：${id}`)

  function replace(id: string, next: Json): Json {
    s().projects = s().projects.map((p) => (p.id === id ? next : p))
    return next
  }

  function launch(id: string, body: unknown): Answer {
    const project = find(id)
    if (!project) return missing(id)
    s().launches.push({ id, body })
    if (s().launchResult) return ok({ result: s().launchResult })
    const b = isObject(body) ? body : {}
    const include = Array.isArray(b.include) ? new Set(b.include.map(String)) : null
    const extra = Array.isArray(b.session_enable) ? b.session_enable.filter(isObject) : []
    const success: string[] = []
    for (const group of GROUPS) {
      if (include && !include.has(group)) continue
      const items = Array.isArray(project[group]) ? (project[group] as Json[]) : []
      items.forEach((item, index) => {
        const asked = extra.some((e) => e.group_key === group && e.item_index === index)
        if (item.enabled !== false || asked) success.push(String(item.target ?? ''))
      })
    }
    return ok({ result: { ok: true, success, failed: [] } })
  }

  routes
    .add('GET', '/api/projects', () => ok(list()))
    .add('POST', '/api/projects', (req) => {
      const body = req.body
      if (!isObject(body) || typeof body.id !== 'string' || !body.id.trim() || typeof body.name !== 'string') {
        return fail(400, '项目需要 id 与 name')
      }
      if (RESERVED_IDS.has(body.id)) return fail(409, `项目 ID 不可用：${body.id}`)
      if (find(body.id)) return fail(409, `项目 ID 已存在：${body.id}`)
      s().projects.push(body)
      return ok({ project: body, ...list() })
    })
    .add('PUT', '/api/projects/order', (req) => {
      const ids = isObject(req.body) && Array.isArray(req.body.ordered_ids) ? req.body.ordered_ids.map(String) : null
      if (!ids) return fail(400, '缺少 ordered_ids')
      s().projects = reorder(s().projects, ids)
      return ok(list())
    })
    .add('GET', '/api/projects/:id', (req) => {
      const project = find(req.params.id!)
      return project ? ok({ project, projects: s().projects }) : missing(req.params.id!)
    })
    .add('PUT', '/api/projects/:id', (req) => {
      const id = req.params.id!
      if (!find(id)) return missing(id)
      if (!isObject(req.body)) return fail(400, '请求体必须是 JSON 对象')
      const project = replace(id, { ...req.body, id })
      return ok({ project, ...list() })
    })
    .add('PATCH', '/api/projects/:id/pin', (req) => {
      const id = req.params.id!
      const current = find(id)
      if (!current) return missing(id)
      if (!isObject(req.body) || typeof req.body.pinned !== 'boolean') return fail(400, '缺少 pinned')
      const project = replace(id, { ...current, pinned: req.body.pinned })
      return ok({ project, ...list() })
    })
    .add('DELETE', '/api/projects/:id', (req) => {
      const id = req.params.id!
      if (!find(id)) return missing(id)
      s().projects = s().projects.filter((p) => p.id !== id)
      return ok(list())
    })
    .add('POST', '/api/projects/:id/root/preview', (req) => {
      const project = find(req.params.id!)
      if (!project) return missing(req.params.id!)
      const newRoot = isObject(req.body) ? String(req.body.new_root_path ?? '').trim() : ''
      if (!newRoot) return fail(400, '缺少 new_root_path')
      const oldRoot = String(project.root_path ?? '')
      const warnings = existsSync(newRoot) ? [] : ['新根目录不存在，保存后请确认路径']
      return ok({
        message: '将更换项目根目录',
        old_root: oldRoot,
        new_root: newRoot,
        warnings,
        needs_migration: false,
        source_doc_center: { file_count: 0 },
        dest_doc_center: { exists: false, file_count: 0 },
        conflict_count: 0,
        conflicts: [],
        ...s().rootPreview,
      })
    })
    .add('POST', '/api/projects/:id/root/apply', (req) => {
      const id = req.params.id!
      const current = find(id)
      if (!current) return missing(id)
      const b = isObject(req.body) ? req.body : {}
      const newRoot = String(b.new_root_path ?? '').trim()
      if (!newRoot) return fail(400, '缺少 new_root_path')
      const project = replace(id, { ...current, root_path: newRoot })
      const migrate = s().rootPreview.needs_migration === true
      const copy = b.mode === 'copy'
      const migration = migrate
        ? { moved: !copy, copied: copy, merged: false, message: copy ? '文档中心已复制到新根' : '文档中心已迁移到新根' }
        : undefined
      return ok({ project, projects: s().projects, ...(migration ? { migration } : {}) })
    })
    .add('POST', '/api/projects/:id/launch', (req) => launch(req.params.id!, req.body))
    .add('GET', '/api/icons/resolve', (req) => {
      const url = s().icons[(req.query.get('target') ?? '').trim()]
      return ok(url ? { found: true, data_url: url } : { found: false, data_url: '' })
    })
    .add('POST', '/api/library/project-sdk-scan', () => {
      const created = s().sdkScan.created.filter((p) => !find(String(p.id)))
      s().projects.push(...created)
      const message = s().sdkScan.message || `已刷新，共 ${s().projects.length} 个项目`
      return ok({ ...list(), created, message })
    })
    .add('POST', '/api/library/scan-blacklists/ensure', (req) => {
      const b = isObject(req.body) ? req.body : {}
      const id = String(b.project_id ?? '').trim()
      if (!id) return fail(400, '缺少 project_id')
      const lists = store().blacklists
      if (!lists.some((l) => l.id === id)) lists.push({ id, name: String(b.project_name ?? id), app_names: [], folder_names: [] })
      return ok()
    })
    .add('POST', '/api/library/scan-blacklists/:id/entries', (req) => {
      const b = isObject(req.body) ? req.body : {}
      const id = req.params.id!
      const lists = store().blacklists
      let target = lists.find((l) => l.id === id)
      if (!target) {
        target = { id, name: String(b.project_name ?? id), app_names: [], folder_names: [] }
        lists.push(target)
      }
      const app = String(b.app_name ?? '').trim()
      const folder = String(b.folder_name ?? '').trim()
      if (app && !target.app_names.includes(app)) target.app_names.push(app)
      if (folder && !target.folder_names.includes(folder)) target.folder_names.push(folder)
      return ok()
    })
    .add('POST', '/api/library/project-rescan', (req) => {
      const b = isObject(req.body) ? req.body : {}
      const texts = (v: unknown) => (Array.isArray(v) ? v.map(String) : [])
      const chosen = new Set(texts(b.blacklist_ids))
      const lists = store().blacklists.filter((l) => chosen.has(l.id))
      const skipApps = new Set(lists.flatMap((l) => l.app_names.map((n) => n.toLowerCase())))
      const skipFolders = new Set(lists.flatMap((l) => l.folder_names.map((n) => n.toLowerCase())))
      return ok(rescan(texts(b.scan_roots), texts(b.app_extensions), texts(b.folder_names), skipApps, skipFolders))
    })
    .add('POST', '/api/library/search/sync', (req) => {
      s().searchSyncs.push(req.body)
      const id = isObject(req.body) ? String(req.body.project_id ?? '') : ''
      const project = find(id)
      const root = comparable(String(project?.root_path ?? ''))
      return ok({ matched: root ? 1 : 0, upserted: root ? 1 : 0, removed: 0 })
    })
    .add('GET', '/api/recommend/pending', () => ok(s().pending))
    .add('POST', '/api/recommend/ack', (req) => {
      s().acks.push(req.body)
      const kind = isObject(req.body) ? req.body.kind : undefined
      const signalId = isObject(req.body) ? req.body.signal_id : undefined
      if ((kind === 'dismiss' || kind === 'action') && s().pending.signal?.id === signalId) s().pending.signal = null
      return ok()
    })
    .add('GET', '/api/recommend/launch-precheck/:id', (req) => {
      if (!store().recommendPrefs.enabled) return fail(403, '推荐已关闭')
      return ok({ items: s().precheck[req.params.id!] ?? [] })
    })
}
