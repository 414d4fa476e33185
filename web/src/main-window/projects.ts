// The project records of the main window: their defaults and normalisation, the pure operations
// on them (ids, order, summaries, item editing) and every /api/projects request of the window.
import { apiRequest } from '../shell/api/api'
import { libraryRequest } from '../assistant/library'

export type LaunchItemKind = 'folder' | 'website' | 'app' | 'scan' | 'txt'
export type LaunchGroupKey = 'folders' | 'websites' | 'applications' | 'auto_scan_folders' | 'txt_config_files'
export type ProjectTag = 'learning' | 'work' | 'weekly' | 'daily'

export interface LaunchItem {
  label: string
  target: string
  icon?: string
  enabled: boolean
  global_launch: boolean
}

export interface Project {
  id: string
  name: string
  description: string
  icon: string
  pinned: boolean
  sort_order: number
  folders: LaunchItem[]
  websites: LaunchItem[]
  applications: LaunchItem[]
  auto_scan_folders: LaunchItem[]
  txt_config_files: LaunchItem[]
  scan_blacklist_ids: string[]
  type: string
  plan_id: string | null
  root_path: string
  tags: ProjectTag[]
}

export interface LaunchResult {
  ok: boolean
  success: unknown[]
  failed: string[]
}

export interface RootChangePreview {
  message: string
  old_root: string
  new_root: string
  warnings?: string[]
  needs_migration: boolean
  source_doc_center: { file_count: number }
  dest_doc_center: { exists: boolean; file_count: number }
  conflict_count: number
  conflicts: Array<{ rel_path: string }>
}

export interface RootChangeResult {
  project: Project
  projects: Project[]
  migration?: { moved?: boolean; copied?: boolean; merged?: boolean; message?: string }
}

export interface LaunchItemKindInfo {
  title: string
  icon: string
  hint: string
  targetLabel: string
  targetPlaceholder: string
}

export const launchItemKinds: Readonly<Record<LaunchItemKind, LaunchItemKindInfo>> = {
  folder: { title: '文件夹', icon: '📁', hint: '启动时依次打开以下文件夹', targetLabel: '文件夹路径', targetPlaceholder: '/path/to/folder' },
  website: { title: '网站', icon: '🌐', hint: '启动时用默认浏览器打开', targetLabel: '网址', targetPlaceholder: 'https://example.com' },
  app: { title: '程序', icon: '⚡', hint: '启动时运行以下程序', targetLabel: '程序路径', targetPlaceholder: '/path/to/app' },
  scan: { title: '自动扫描', icon: '🔍', hint: '扫描目录内程序与 txt 并启动', targetLabel: '扫描目录', targetPlaceholder: '/path/to/scan' },
  txt: { title: '文本配置', icon: '📄', hint: '读取 txt 内的路径与网址', targetLabel: '文本路径', targetPlaceholder: '/path/to/launch.txt' },
}

/** The picture of a tile without an icon (programs show a computer, not the table's flash). */
export function launchItemKindIcon(kind: string): string {
  const icons: Record<string, string> = { folder: '📁', website: '🌐', app: '💻', scan: '🔍', txt: '📄' }
  return icons[kind] ?? '📦'
}

export interface LaunchGroup {
  key: LaunchGroupKey
  kind: LaunchItemKind
  label: string
}

/** The five launch lists in tab order; a group's key is also its list field. */
export const launchGroups: readonly LaunchGroup[] = [
  { key: 'folders', kind: 'folder', label: '文件夹' },
  { key: 'websites', kind: 'website', label: '网站' },
  { key: 'applications', kind: 'app', label: '程序' },
  { key: 'auto_scan_folders', kind: 'scan', label: '自动扫描' },
  { key: 'txt_config_files', kind: 'txt', label: '文本配置' },
]

export const projectTags: ReadonlyArray<{ key: ProjectTag; label: string }> = [
  { key: 'learning', label: '学习' },
  { key: 'work', label: '工作' },
  { key: 'weekly', label: '周报' },
  { key: 'daily', label: '日常' },
]

const TAG_KEYS = projectTags.map((t) => t.key)
const HTTP_URL = /^https?:\/\//i
const PICTURE_URL = /^(data:|https?:\/\/)/i

export function isPictureUrl(value: string): boolean {
  return PICTURE_URL.test(value)
}

// ---- launch items ----

export function isItemEnabled(item: { enabled?: unknown } | null | undefined): boolean {
  return item?.enabled !== false
}

export function normalizeLaunchItem(raw: unknown): LaunchItem {
  const item = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {}
  const normalised: LaunchItem = {
    label: typeof item.label === 'string' ? item.label : '',
    target: typeof item.target === 'string' ? item.target : '',
    enabled: isItemEnabled(item),
    global_launch: item.global_launch === true,
  }
  if (typeof item.icon === 'string') normalised.icon = item.icon
  return normalised
}

function normalizeItems(value: unknown): LaunchItem[] {
  return Array.isArray(value) ? value.map(normalizeLaunchItem) : []
}

export function labelFromTarget(target: string): string {
  const text = target.trim()
  if (!text) return '未命名'
  if (HTTP_URL.test(text)) {
    try {
      const host = new URL(text).hostname.replace(/^www\./i, '')
      return host || text
    } catch {
      return text
    }
  }
  const segments = text.replace(/\\/g, '/').split('/').filter(Boolean)
  return segments.at(-1) ?? text
}

export function normalizeWebsiteUrl(target: string): string {
  const text = target.trim()
  if (!text || HTTP_URL.test(text)) return text
  return `https://${text}`
}

export function emptyLaunchItem(): LaunchItem {
  return { label: '', target: '', icon: '', enabled: true, global_launch: false }
}

export function editableLaunchItem(item?: LaunchItem | null): LaunchItem {
  if (!item) return emptyLaunchItem()
  return { ...item, icon: item.icon ?? '', enabled: isItemEnabled(item), global_launch: item.global_launch === true }
}

export function validateLaunchItem(kind: LaunchItemKind, item: LaunchItem): string | null {
  if (!item.label.trim()) return '描述不能为空。'
  if (!item.target.trim()) return `${launchItemKinds[kind].targetLabel}不能为空。`
  return null
}

export function finalizeLaunchItem(kind: LaunchItemKind, edited: LaunchItem, previous?: LaunchItem | null): LaunchItem {
  const target = edited.target.trim()
  return {
    label: edited.label.trim(),
    target: kind === 'website' ? normalizeWebsiteUrl(target) : target,
    icon: previous ? (previous.icon ?? '') : (edited.icon ?? ''),
    enabled: edited.enabled,
    global_launch: edited.global_launch,
  }
}

// ---- tags ----

export function normalizeProjectTags(value: unknown): ProjectTag[] {
  if (!Array.isArray(value)) return []
  const present = new Set(value.map((v) => String(v).trim().toLowerCase()))
  return TAG_KEYS.filter((key) => present.has(key))
}

export function defaultTagsForIdentity(identity: string | undefined): ProjectTag[] {
  if (identity === 'student') return ['learning']
  if (identity === 'office') return ['work']
  return []
}

export function isLearningProject(project: Pick<Project, 'type'>): boolean {
  return (project.type || 'work') === 'learning'
}

export function effectiveProjectTags(project: Pick<Project, 'type' | 'tags'>): ProjectTag[] {
  const tags = normalizeProjectTags(project.tags)
  return isLearningProject(project) ? normalizeProjectTags([...tags, 'learning']) : tags
}

export function projectTagLabel(tag: string): string {
  return projectTags.find((t) => t.key === tag)?.label ?? tag
}

// ---- projects ----

export function newProject(id: string, sortOrder = 0, options: { identity?: string } = {}): Project {
  return {
    id,
    name: '新项目',
    description: '',
    icon: 'folder',
    pinned: false,
    sort_order: sortOrder,
    folders: [],
    websites: [],
    applications: [],
    auto_scan_folders: [],
    txt_config_files: [],
    scan_blacklist_ids: [],
    type: 'work',
    plan_id: null,
    root_path: '',
    tags: defaultTagsForIdentity(options.identity),
  }
}

/** Ids a project may not take: a fixed segment of the API, and the prefix of the debug cards. */
const RESERVED_IDS = new Set(['order'])
const TEST_PROJECT_PREFIX = 'debug-test-'

function randomHex8(): string {
  const uuid = globalThis.crypto?.randomUUID?.()
  if (uuid) return uuid.replace(/-/g, '').slice(0, 8)
  return Array.from({ length: 8 }, () => Math.floor(Math.random() * 16).toString(16)).join('')
}

export function projectIdFromName(name: string, existingIds: Iterable<string>): string {
  const taken = new Set(existingIds)
  let base = name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9_-]+/g, '-')
    .replace(/^-+|-+$/g, '')
  // No suffix can free a name in the debug cards' space, so such a name gets a random id.
  if (!base || base.startsWith(TEST_PROJECT_PREFIX)) base = `project-${randomHex8()}`
  const free = (id: string) => !taken.has(id) && !RESERVED_IDS.has(id)
  if (free(base)) return base
  for (let n = 1; ; n++) {
    const candidate = `${base}-${n}`
    if (free(candidate)) return candidate
  }
}

function trimmedText(value: unknown): string {
  return typeof value === 'string' ? value.trim() : ''
}

function textIds(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string' && v.length > 0) : []
}

export function projectFromWire(raw: unknown): Project {
  const p = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {}
  return {
    id: typeof p.id === 'string' ? p.id : String(p.id ?? ''),
    name: typeof p.name === 'string' ? p.name : String(p.name ?? ''),
    description: typeof p.description === 'string' ? p.description : '',
    icon: typeof p.icon === 'string' && p.icon ? p.icon : 'folder',
    pinned: Boolean(p.pinned),
    sort_order: typeof p.sort_order === 'number' && Number.isFinite(p.sort_order) ? p.sort_order : 0,
    folders: normalizeItems(p.folders),
    websites: normalizeItems(p.websites),
    applications: normalizeItems(p.applications),
    auto_scan_folders: normalizeItems(p.auto_scan_folders),
    txt_config_files: normalizeItems(p.txt_config_files),
    scan_blacklist_ids: textIds(p.scan_blacklist_ids),
    type: typeof p.type === 'string' && p.type ? p.type : 'work',
    plan_id: typeof p.plan_id === 'string' ? p.plan_id : null,
    root_path: trimmedText(p.root_path),
    tags: normalizeProjectTags(p.tags),
  }
}

/** A deep copy for a dialog to edit; the list's record is never edited in place. */
export function projectForEdit(project: Project): Project {
  return projectFromWire(JSON.parse(JSON.stringify(project)))
}

export function projectToWire(project: Project): Project {
  const body = { ...project, tags: normalizeProjectTags(project.tags) }
  for (const { key } of launchGroups) body[key] = project[key].map(normalizeLaunchItem)
  return body
}

export function filterProjects(projects: Project[], keyword: string): Project[] {
  const needle = keyword.trim().toLowerCase()
  if (!needle) return projects
  return projects.filter((p) => `${p.name} ${p.description ?? ''}`.toLowerCase().includes(needle))
}

export function projectHasItems(project: Project): boolean {
  return launchGroups.some(({ key }) => project[key].length > 0)
}

const SUMMARY_UNITS: Record<LaunchGroupKey, string> = {
  folders: ' 个文件夹',
  websites: ' 个网站',
  applications: ' 个程序',
  auto_scan_folders: ' 个自动扫描目录',
  txt_config_files: ' 个文本配置',
}

export function projectSummary(project: Project): string {
  const parts: string[] = effectiveProjectTags(project).map(projectTagLabel)
  if (project.pinned) parts.push('置顶')
  for (const { key } of launchGroups) {
    const n = project[key].length
    if (n > 0) parts.push(`${n}${SUMMARY_UNITS[key]}`)
  }
  return parts.length ? parts.join(' · ') : '点击启动项目环境'
}

// ---- order ----

const nameCollator = new Intl.Collator('zh-CN', { sensitivity: 'base' })

function compareProjects(a: Project, b: Project): number {
  if (a.pinned !== b.pinned) return a.pinned ? -1 : 1
  if (a.sort_order !== b.sort_order) return a.sort_order - b.sort_order
  return nameCollator.compare(a.name, b.name)
}

export function sortProjects(projects: readonly Project[]): Project[] {
  return [...projects].sort(compareProjects)
}

export function sortedProjectIds(projects: readonly Project[]): string[] {
  return sortProjects(projects).map((p) => p.id)
}

export function boostProjectsToTop(projects: Project[], ids: readonly string[]): Project[] {
  if (!ids.length) return projects
  const byId = new Map(projects.map((p) => [p.id, p]))
  const front: Project[] = []
  const taken = new Set<string>()
  for (const id of ids) {
    const project = byId.get(id)
    if (!project || taken.has(id)) continue
    taken.add(id)
    front.push(project)
  }
  if (!front.length) return projects
  return [...front, ...projects.filter((p) => !taken.has(p.id))]
}

export function reorderProjects(projects: readonly Project[], orderedIds: readonly string[]): Project[] {
  const copies = projects.map((p) => ({ ...p }))
  const byId = new Map(copies.map((p) => [p.id, p]))
  const pinned: Project[] = []
  const unpinned: Project[] = []
  const seen = new Set<string>()
  for (const id of orderedIds) {
    const project = byId.get(id)
    if (!project || seen.has(id)) continue
    seen.add(id)
    ;(project.pinned ? pinned : unpinned).push(project)
  }
  pinned.forEach((p, i) => (p.sort_order = i))
  unpinned.forEach((p, i) => (p.sort_order = pinned.length + i))
  return sortProjects(copies).map((p, i) => ({ ...p, sort_order: i }))
}

// ---- item switches ----

export function setLaunchItemEnabled(project: Project, field: LaunchGroupKey, index: number, enabled: boolean): Project {
  const list = project[field].map((item, i) => (i === index ? { ...item, enabled } : item))
  return { ...project, [field]: list }
}

export function setLaunchGroupEnabled(project: Project, field: LaunchGroupKey, enabled: boolean): Project {
  return { ...project, [field]: project[field].map((item) => ({ ...item, enabled })) }
}

export function fullyEnabledGroups(project: Project): Set<LaunchGroupKey> {
  const groups = new Set<LaunchGroupKey>()
  for (const { key } of launchGroups) {
    const list = project[key]
    if (list.length > 0 && list.every(isItemEnabled)) groups.add(key)
  }
  return groups
}

// ---- requests ----

export interface ProjectsReply {
  projects: Project[]
  config_path?: string
}

export interface ProjectReply extends ProjectsReply {
  project: Project
}

function withProjects<T extends Record<string, unknown>>(reply: T): T {
  const out: Record<string, unknown> = { ...reply }
  if ('project' in reply && reply.project) out.project = projectFromWire(reply.project)
  out.projects = Array.isArray(reply.projects) ? reply.projects.map(projectFromWire) : []
  return out as T
}

const projectPath = (id: string) => `/api/projects/${encodeURIComponent(id)}`

function send<T>(path: string, method: string, body?: unknown): Promise<T> {
  return apiRequest<Record<string, unknown>>(path, {
    method,
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  }).then((reply) => withProjects(reply) as unknown as T)
}

export function fetchProjects(): Promise<ProjectsReply> {
  return send('/api/projects', 'GET')
}

export function fetchProject(id: string): Promise<ProjectReply> {
  return send(projectPath(id), 'GET')
}

export function createProject(project: Project): Promise<ProjectReply> {
  return send('/api/projects', 'POST', projectToWire(project))
}

export function updateProject(project: Project): Promise<ProjectReply> {
  return send(projectPath(project.id), 'PUT', projectToWire(project))
}

export function previewProjectRoot(id: string, newRoot: string): Promise<RootChangePreview> {
  return apiRequest(`${projectPath(id)}/root/preview`, { method: 'POST', body: JSON.stringify({ new_root_path: newRoot }) })
}

export function applyProjectRoot(
  id: string,
  newRoot: string,
  mode: 'move' | 'copy' = 'move',
  onConflict = 'skip',
): Promise<RootChangeResult> {
  return send(`${projectPath(id)}/root/apply`, 'POST', { new_root_path: newRoot, mode, on_conflict: onConflict })
}

export function saveProjectOrder(orderedIds: string[]): Promise<ProjectsReply> {
  return send('/api/projects/order', 'PUT', { ordered_ids: orderedIds })
}

export function setProjectPinned(id: string, pinned: boolean): Promise<ProjectReply> {
  return send(`${projectPath(id)}/pin`, 'PATCH', { pinned })
}

export function deleteProject(id: string): Promise<ProjectsReply> {
  return send(projectPath(id), 'DELETE')
}

export interface SdkScanReply extends ProjectsReply {
  created: Project[]
  message: string
}

/** Rereads the projects and adds projects for packages found in the library (the library client). */
export async function scanProjectSdks(): Promise<SdkScanReply> {
  const reply = await libraryRequest<Record<string, unknown>>('/api/library/project-sdk-scan', { method: 'POST', body: '{}' })
  const { projects, config_path } = withProjects(reply) as unknown as ProjectsReply
  return {
    projects,
    ...(typeof config_path === 'string' ? { config_path } : {}),
    created: Array.isArray(reply.created) ? reply.created.map(projectFromWire) : [],
    message: typeof reply.message === 'string' ? reply.message : '',
  }
}
