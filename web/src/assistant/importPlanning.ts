// Where an imported package may land: category rules, index advice, picks inside projects, and the
// project record made for a finished import. Pure functions; paths are Windows paths compared
// without regard to case (POSIX roots pass through the same helpers).
import {
  isAbsoluteWindowsPath,
  joinWindowsPath,
  resolveWindowsPath,
  toBackslashes,
  withoutDotSegments,
} from '../shell/desktop/nativeDialog'
import { newProject, projectIdFromName, type LaunchItem, type Project } from '../main-window/projects'
import type { ImportApplyResult, ImportPlan, ImportPlanItem } from './library'
import { baseName } from './useLibraryImport'

export const SDK_INTERNAL_DIRS = new Set([
  'bin', 'board', 'doc', 'src', 'tool', 'inc', 'cmake', 'trace',
  'config', 'evb', 'subsys', 'platform', 'peripheral', 'gadgets', 'flash',
])
export const SDK_MARKER_DIRS = new Set(['bin', 'board', 'doc', 'src', 'tool', 'inc', 'cmake', 'trace'])
const SOURCE_EXTENSIONS = new Set([
  'c', 'h', 'cpp', 'hpp', 'cc', 'cxx', 'py', 'java', 'kt', 'go', 'rs',
  'js', 'ts', 'tsx', 'jsx', 'cs', 's', 'asm', 'cmake', 'mk', 'ld',
])
const INSTALLER_EXTENSIONS = new Set(['exe', 'dll', 'msi', 'msix', 'appx', 'sys', 'ocx', 'drv', 'apk', 'ipa', 'dmg', 'pkg'])
export const DOC_CENTER_SLOTS = [
  '文档中心',
  '文档中心/笔记本',
  '文档中心/项目信息',
  '文档中心/项目信息/默认项目信息',
  '文档中心/项目信息/我的反馈',
  '文档中心/项目信息/客户反馈',
] as const
const PROJECT_TREE_PREFIX = 'projects'
const SLOT_WORDS = new Set(['sdk', '硬件', '文档', '文档中心', '笔记本', '项目信息'])
const LEVELS_BELOW_SDK = 1
export const PREVIEW_DUPLICATE_SCAN_LIMIT = 200
export const PROJECT_ROOT_SLOT_VALUE = '__project_root__'

export type ImportPick =
  | { kind: 'category'; categoryPath: string }
  | { kind: 'project'; projectId: string; projectRelativeRoot: string; slot?: string }
  | { kind: 'new'; name: string; parentRelative?: string; slot?: string }

export interface ImportSlot {
  slot: string
  label: string
  suggested: boolean
}

export interface PickableProject {
  projectId: string
  projectName: string
  absoluteRoot: string
  insideLibrary: boolean
  projectRelativeRoot: string
}

export interface IndexAdvice {
  recommend: boolean
  kind: 'sdk' | 'app' | 'large_code' | null
  message: string
}

export interface CategoryTreeNode {
  label: string
  value: string
  children?: CategoryTreeNode[]
}

// ---- path forms ----

const collator = new Intl.Collator('zh-CN')
export const zhCompare = (a: string, b: string) => collator.compare(a, b)

const SLASH = 0x2f
const BACKSLASH = 0x5c
const DOT = 0x2e

/** No backslash, no doubled, leading or trailing slash, no surrounding space: nothing to normalise. */
function isTidyPath(text: string): boolean {
  const last = text.length - 1
  return (
    last < 0 ||
    (text.charCodeAt(0) !== SLASH &&
      text.charCodeAt(last) !== SLASH &&
      !text.includes('\\') &&
      !text.includes('//') &&
      text.trim().length === text.length)
  )
}

export function normalizeCategoryPath(path: string | null | undefined): string {
  const text = String(path ?? '')
  // Plans and category lists hold thousands of paths, nearly all already tidy.
  if (isTidyPath(text)) return text
  return text
    .trim()
    .replace(/\\/g, '/')
    .replace(/\/+/g, '/')
    .replace(/^\//, '')
    .replace(/\/$/, '')
}

export function relativePath(path: string | null | undefined): string {
  const text = String(path ?? '')
  // The common case (already clean) skips the regular expressions: plans hold thousands of paths.
  if (!/[\\\s]|^\/|\/$/.test(text)) return text
  return text
    .trim()
    .replace(/\\/g, '/')
    .replace(/^\/+|\/+$/g, '')
}

export function joinRelative(...parts: Array<string | null | undefined>): string {
  return parts
    .map((p) => relativePath(p))
    .filter(Boolean)
    .join('/')
}

export function slashForm(path: string | null | undefined): string {
  let text = String(path ?? '').trim()
  if (text.includes('\\')) text = text.replaceAll('\\', '/')
  let end = text.length
  while (end > 0 && text.charCodeAt(end - 1) === SLASH) end--
  return end === text.length ? text : text.slice(0, end)
}

export const pathKey = (path: string | null | undefined) => slashForm(path).toLowerCase()

export function isInsidePath(path: string, base: string): boolean {
  return insideKey(pathKey(path), pathKey(base))
}

const insideKey = (key: string, baseKey: string) => key === baseKey || key.startsWith(`${baseKey}/`)

/** `isInsidePath` after "." and ".." are resolved: "<root>/../x" is not inside the root. */
export function isInsideResolved(path: string, base: string): boolean {
  return insideKey(pathKey(withoutDotSegments(path)), pathKey(withoutDotSegments(base)))
}

const isPosixRoot = (path: string) => path.trim().startsWith('/')

/** The separator of a path's own form: "/" for a POSIX path, "\\" for a Windows one. */
export const nativeSeparator = (path: string) => (isPosixRoot(path) ? '/' : '\\')

/** Windows paths in backslash form; a POSIX path (this desktop's own) keeps its slashes. */
export function nativeForm(path: string): string {
  return isPosixRoot(path) ? path.trim() : toBackslashes(path)
}

export function simpleWindowsJoin(base: string, relative: string): string {
  const b = base.trim().replace(/[\\/]+$/, '')
  const separator = isPosixRoot(b) ? '/' : '\\'
  const r = relative.trim().replace(/[\\/]/g, separator)
  if (!b) return r
  if (!r) return b
  return `${b}${separator}${r}`
}

export const leafOf = (path: string) => slashForm(path).split('/').pop() ?? ''
const segmentsOf = (path: string) => normalizeCategoryPath(path).split('/').filter(Boolean)

// ---- category rules ----

export function isAllowedCategory(path: string, importFolderName = ''): boolean {
  const segments = segmentsOf(path)
  return isAllowedSegments(segments, segments.length, importFolderName)
}

/** The category rules on the first `count` segments of a normalised path. */
function isAllowedSegments(segments: readonly string[], count: number, importFolderName: string): boolean {
  if (count === 0) return false
  let sdkAt = -1
  for (let i = 0; i < count; i++) {
    const key = segments[i]!.toLowerCase()
    if (SDK_INTERNAL_DIRS.has(key)) return false
    if (sdkAt < 0 && key === 'sdk') sdkAt = i
  }
  if (sdkAt >= 0 && count - sdkAt - 1 > LEVELS_BELOW_SDK) return false
  const folder = importFolderName.trim()
  if (folder) {
    const at = segments.indexOf(folder)
    if (at >= 0 && at < count - 1) return false
  }
  return true
}

/**
 * Each leading part of a path's segments joined, with whether it is a category: a tidy part's
 * segments are the path's own, so it is judged without being split again.
 */
function forEachPrefix(path: string, importFolderName: string, visit: (prefix: string, allowed: () => boolean) => void) {
  const segments = segmentsOf(path)
  let prefix = ''
  for (let n = 1; n <= segments.length; n++) {
    prefix = n === 1 ? segments[0]! : `${prefix}/${segments[n - 1]}`
    const part = prefix
    visit(part, () => (isTidyPath(part) ? isAllowedSegments(segments, n, importFolderName) : isAllowedCategory(part, importFolderName)))
  }
}

export function allowedCategoryPrefixes(paths: readonly string[], importFolderName = ''): string[] {
  const judged = new Map<string, boolean>()
  const out: string[] = []
  for (const path of paths) {
    forEachPrefix(path, importFolderName, (prefix, allowed) => {
      if (judged.has(prefix)) return
      const yes = allowed()
      judged.set(prefix, yes)
      if (yes) out.push(prefix)
    })
  }
  return out
}

export function clampCategory(path: string, importFolderName = ''): string {
  const kept: string[] = []
  for (const segment of segmentsOf(path)) {
    kept.push(segment)
    if (!isAllowedCategory(kept.join('/'), importFolderName)) {
      kept.pop()
      break
    }
    const sdkAt = kept.findIndex((s) => s.toLowerCase() === 'sdk')
    if (sdkAt >= 0 && kept.length - sdkAt - 1 >= 1) break
  }
  return kept.join('/')
}

export function buildCategoryTree(paths: readonly string[]): CategoryTreeNode[] {
  const roots: CategoryTreeNode[] = []
  // Each level's nodes by label, to find a node without walking its siblings.
  const index = new Map<CategoryTreeNode[], Map<string, CategoryTreeNode>>([[roots, new Map()]])
  for (const path of [...paths].sort(zhCompare)) {
    let level = roots
    const segments = segmentsOf(path)
    segments.forEach((segment, i) => {
      const byLabel = index.get(level)!
      let node = byLabel.get(segment)
      if (!node) {
        node = { label: segment, value: segments.slice(0, i + 1).join('/') }
        level.push(node)
        byLabel.set(segment, node)
      }
      if (i < segments.length - 1) {
        if (!node.children) index.set((node.children = []), new Map())
        level = node.children
      }
    })
  }
  // One sort per level at the end; being stable, it keeps equal labels in their order of arrival.
  for (const level of index.keys()) level.sort((a, b) => zhCompare(a.label, b.label))
  return roots
}

const underProjectTree = (path: string) => {
  const key = normalizeCategoryPath(path).toLowerCase()
  return key === PROJECT_TREE_PREFIX || key.startsWith(`${PROJECT_TREE_PREFIX}/`)
}

export function categoryOptions(categories: readonly string[], importFolderName = ''): string[] {
  return allowedCategoryPrefixes(categories, importFolderName).filter((p) => !underProjectTree(p))
}

export function parentOptions(categories: readonly string[], pickable: readonly PickableProject[]): string[] {
  const out = new Set<string>(['Projects'])
  for (const category of categories) {
    const segments = segmentsOf(category)
    // With no space around any segment every leading part is tidy, and all of them lie under the
    // project tree exactly when the first segment names it.
    const tidy = segments.every((s) => s.trim().length === s.length)
    if (tidy && segments[0]?.toLowerCase() !== PROJECT_TREE_PREFIX) continue
    let prefix = ''
    for (let n = 1; n <= segments.length; n++) {
      prefix = n === 1 ? segments[0]! : `${prefix}/${segments[n - 1]}`
      if (tidy || underProjectTree(prefix)) out.add(prefix)
    }
  }
  for (const project of pickable) {
    if (!project.insideLibrary) continue
    const segments = segmentsOf(project.projectRelativeRoot)
    for (let n = 1; n < segments.length; n++) out.add(segments.slice(0, n).join('/'))
  }
  return [...out].sort(zhCompare)
}

// ---- index advice ----

// Plain loops over character codes: `lastIndexOf` is a slow call in the engines we run on, and
// the index advice looks at every path of a plan.
function lastSeparator(path: string): number {
  let at = path.length - 1
  while (at >= 0 && path.charCodeAt(at) !== SLASH && path.charCodeAt(at) !== BACKSLASH) at--
  return at
}

function extensionOf(path: string): string {
  const name = path.slice(lastSeparator(path) + 1).trim()
  let dot = name.length - 1
  while (dot > 0 && name.charCodeAt(dot) !== DOT) dot--
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : ''
}

export function isSdkLikeName(name: string): boolean {
  const n = name.trim().toLowerCase()
  return n.startsWith('sdk_') || /rtl\d+x\d.*(mcu|sdk)/i.test(n) || /_v\d+\.\d+/i.test(n)
}

const SDK_ADVICE: IndexAdvice = {
  recommend: true,
  kind: 'sdk',
  message:
    '当前更像 SDK / 工程源码包：索引多为代码与 tool/bin 等目录，对资料库问答帮助有限，还易造成后台高占用。建议勾选「本次不建索引」。',
}
// A segment is lower-cased and looked up only when it could be a marker. Lower-casing keeps a
// name's length except for "İ", which no marker holds, so the length must be a marker's; and the
// first character must lower-case to a marker's first letter: an ASCII letter, or the Kelvin sign,
// the one character beyond ASCII that lower-cases to a single ASCII letter ("k").
const MARKER_LENGTHS = [...SDK_MARKER_DIRS].map((dir) => dir.length)
const MARKER_MIN = Math.min(...MARKER_LENGTHS)
const MARKER_MAX = Math.max(...MARKER_LENGTHS)
const MARKER_INITIALS = new Set([...SDK_MARKER_DIRS].map((dir) => dir.charCodeAt(0)))
const ASCII_LOWER_BIT = 0x20
const KELVIN_SIGN = 0x212a

function mayStartMarker(code: number): boolean {
  if (code === KELVIN_SIGN) return MARKER_INITIALS.has(0x6b)
  return code <= 0x7f && MARKER_INITIALS.has(code | ASCII_LOWER_BIT)
}

/** Marker folders named among a path's segments, in one pass over its characters. */
function collectMarkers(path: string, markers: Set<string>) {
  let start = 0
  for (let at = 0; at <= path.length; at++) {
    const code = at < path.length ? path.charCodeAt(at) : SLASH
    if (code !== SLASH && code !== BACKSLASH) continue
    const length = at - start
    if (length >= MARKER_MIN && length <= MARKER_MAX) {
      if (mayStartMarker(path.charCodeAt(start))) {
        const key = path.slice(start, at).toLowerCase()
        if (SDK_MARKER_DIRS.has(key)) markers.add(key)
      }
    }
    start = at + 1
  }
}

export function indexAdvice(items: readonly ImportPlanItem[], folderName = ''): IndexAdvice {
  const none: IndexAdvice = { recommend: false, kind: null, message: '' }
  if (items.length === 0) return none
  if (isSdkLikeName(folderName)) return { ...SDK_ADVICE }
  let source = 0
  let installers = 0
  const markers = new Set<string>()
  for (const item of items) {
    const ext = extensionOf(item.source || item.target || '')
    if (SOURCE_EXTENSIONS.has(ext)) source++
    if (INSTALLER_EXTENSIONS.has(ext)) installers++
    if (item.source) collectMarkers(item.source, markers)
    if (item.target) collectMarkers(item.target, markers)
    // Two marker folders decide it whatever the rest of the plan holds.
    if (markers.size >= 2) return { ...SDK_ADVICE }
  }
  if (installers >= 3 && installers >= items.length * 0.05) {
    return { recommend: true, kind: 'app', message: '当前更像应用 / 安装包：多为二进制，全文与语义索引几乎无效。建议勾选「本次不建索引」。' }
  }
  if (items.length >= 800 && source >= items.length * 0.35) {
    return {
      recommend: true,
      kind: 'large_code',
      message: '文件量很大且多为源码：全量建索引耗时长、对文档问答收益低。建议勾选「本次不建索引」。',
    }
  }
  return none
}

export function offersProjectInfo(items: readonly ImportPlanItem[], folderName = ''): boolean {
  return adviceOffersProjectInfo(indexAdvice(items, folderName))
}

/** `offersProjectInfo` from advice already worked out for the same items and name. */
export const adviceOffersProjectInfo = (advice: IndexAdvice) => advice.kind === 'sdk' || advice.kind === 'app'

// ---- picks and labels ----

export function pickTarget(pick: ImportPick): string | undefined {
  if (pick.kind === 'category') return relativePath(pick.categoryPath) || undefined
  if (pick.kind === 'project') return pick.projectRelativeRoot ? joinRelative(pick.projectRelativeRoot, pick.slot) : undefined
  return pick.name.trim() ? joinRelative(pick.parentRelative, pick.name, pick.slot) : undefined
}

export function newProjectTarget(pick: { name: string; parentRelative?: string; slot?: string }, importFolderName = ''): string | undefined {
  const name = pick.name.trim()
  if (!name || !joinRelative(pick.parentRelative, name)) return undefined
  if (relativePath(pick.slot)) return joinRelative(pick.parentRelative, name, pick.slot)
  if (importFolderName.trim() && importFolderName.trim().toLowerCase() === name.toLowerCase()) {
    return joinRelative(pick.parentRelative) || undefined
  }
  return joinRelative(pick.parentRelative, name)
}

export function newProjectRelativeRoot(pick: { name: string; parentRelative?: string }): string | undefined {
  return pick.name.trim() ? joinRelative(pick.parentRelative, pick.name) : undefined
}

export function destinationLabel(pick: ImportPick, projectName = ''): string {
  if (pick.kind === 'category') return `整理到：${relativePath(pick.categoryPath) || '未选择'}`
  const slot = relativePath(pick.slot)
  const tail = slot ? ` · ${slot}` : ''
  if (pick.kind === 'project') return `导入到：${projectName || pick.projectId}${tail}`
  return `导入到：${pick.name.trim() || '未命名'}（新建）${tail}`
}

/**
 * "目标路径" of a package going into a project outside the library: its absolute root, the slot and
 * the folder name, joined in the root's own form; a folder's path ends with the separator.
 */
export function outsideTargetPath(absoluteRoot: string, slot: string, folderName: string, fileMode: boolean): string {
  const separator = nativeSeparator(absoluteRoot)
  const parts = [absoluteRoot, relativePath(slot).replaceAll('/', separator), fileMode ? '' : folderName.trim()]
  const path = parts.filter(Boolean).join(separator)
  return fileMode ? path : `${path}${separator}`
}

// ---- projects ----

const stripSeparators = (path: string) => path.trim().replace(/[\\/]+$/, '')
const realSegments = (path: string) => slashForm(path).split('/').filter((s) => s && s !== '.')

export function projectRoot(project: Project): string {
  const root = stripSeparators(project.root_path ?? '')
  if (root) return root
  const seen = new Set<string>()
  const candidates: string[] = []
  for (const item of [...(project.auto_scan_folders ?? []), ...(project.folders ?? [])]) {
    const target = stripSeparators(item.target ?? '')
    if (!target || seen.has(pathKey(target))) continue
    seen.add(pathKey(target))
    candidates.push(target)
  }
  const preferred = candidates.filter((c) => !SDK_INTERNAL_DIRS.has(leafOf(c).toLowerCase()))
  const pool = preferred.length ? preferred : candidates
  let best = ''
  for (const c of pool) if (!best || realSegments(c).length < realSegments(best).length) best = c
  return best
}

export function pickableProjects(projects: readonly Project[], libraryRoot: string): PickableProject[] {
  const rootKey = pathKey(libraryRoot)
  const out: PickableProject[] = []
  for (const project of projects) {
    const root = projectRoot(project)
    if (!root) continue
    const key = pathKey(root)
    let relative = ''
    if (rootKey && (key === rootKey || key.startsWith(`${rootKey}/`))) relative = slashForm(root).slice(rootKey.length).replace(/^\/+/, '')
    out.push({
      projectId: project.id,
      projectName: project.name,
      absoluteRoot: nativeForm(root).replace(/[\\/]+$/, ''),
      insideLibrary: !!relative,
      projectRelativeRoot: relative,
    })
  }
  return out
}

export function projectOwningCategory(category: string, pickable: readonly PickableProject[]): PickableProject | undefined {
  const key = normalizeCategoryPath(category).toLowerCase()
  let best: PickableProject | undefined
  for (const p of pickable) {
    if (!p.insideLibrary) continue
    const rel = p.projectRelativeRoot.toLowerCase()
    if (key !== rel && !key.startsWith(`${rel}/`)) continue
    if (!best || rel.length > best.projectRelativeRoot.length) best = p
  }
  return best
}

const isSlotWord = (segment: string) => SLOT_WORDS.has(segment) || SLOT_WORDS.has(segment.toLowerCase())

export function newProjectProposal(category: string): { name: string; parentRelative: string; slot?: string } | undefined {
  const segments = segmentsOf(category)
  if (segments.length < 2 || segments[0]!.toLowerCase() !== PROJECT_TREE_PREFIX) return undefined
  const at = segments.findIndex((s, i) => i >= 1 && isSlotWord(s))
  if (at === 1) return undefined
  if (at >= 2) {
    return { name: segments[at - 1]!, parentRelative: segments.slice(0, at - 1).join('/'), slot: segments.slice(at).join('/') }
  }
  return { name: segments[segments.length - 1]!, parentRelative: segments.slice(0, -1).join('/') }
}

export type InitialPick = { pick: ImportPick; source: 'project' | 'new_draft' | 'category' | 'none'; clamped: string }

export function initialPick(category: string, pickable: readonly PickableProject[], importFolderName = ''): InitialPick {
  const clamped = relativePath(clampCategory(category, importFolderName))
  if (!clamped) return { pick: { kind: 'category', categoryPath: '' }, source: 'none', clamped }
  const owner = projectOwningCategory(clamped, pickable)
  if (owner) {
    const rest = clamped.slice(owner.projectRelativeRoot.length).replace(/^\/+/, '')
    const pick: ImportPick = { kind: 'project', projectId: owner.projectId, projectRelativeRoot: owner.projectRelativeRoot }
    if (rest) pick.slot = rest
    return { pick, source: 'project', clamped }
  }
  const proposal = newProjectProposal(clamped)
  if (proposal) return { pick: { kind: 'new', ...proposal }, source: 'new_draft', clamped }
  return { pick: { kind: 'category', categoryPath: clamped }, source: 'category', clamped }
}

export function rootLabel(project: PickableProject): { label: string; tooltip?: string } {
  return project.insideLibrary ? { label: project.projectRelativeRoot, tooltip: project.absoluteRoot } : { label: project.absoluteRoot }
}

// ---- slots ----

export interface SlotRequest {
  projectRelativeRoot: string
  outsideLibrary: boolean
  importFolderName?: string
  categories: readonly string[]
  includeDocCenter?: boolean
  includeRoot?: boolean
}

export function listSlots(request: SlotRequest): { slots: ImportSlot[]; reason?: 'no_project_root'; message?: string } {
  const root = relativePath(request.projectRelativeRoot)
  if (!request.outsideLibrary && !root) {
    return { slots: [], reason: 'no_project_root', message: '项目未绑定资料库路径，无法列举落点' }
  }
  const includeRoot = request.includeRoot ?? true
  const candidates: string[] = []
  if (includeRoot) candidates.push('')
  if (request.includeDocCenter ?? true) candidates.push(...DOC_CENTER_SLOTS)
  const seen = new Set<string>()
  const docCenter = new Set<string>(DOC_CENTER_SLOTS)
  const kept: ImportSlot[] = []
  const importFolderName = request.importFolderName ?? ''
  const consider = (slot: string, allowed: () => boolean) => {
    if (seen.has(slot)) return
    seen.add(slot)
    if (slot === '' ? !includeRoot : !allowed()) return
    kept.push({ slot, label: slot ? slot.slice(slot.lastIndexOf('/') + 1) : '项目根', suggested: docCenter.has(slot) })
  }
  for (const slot of candidates) consider(slot, () => isAllowedCategory(slot, importFolderName))
  if (!request.outsideLibrary) {
    const rootKey = root.toLowerCase()
    for (const category of request.categories) {
      const path = normalizeCategoryPath(category)
      const key = path.toLowerCase()
      if (key !== rootKey && !key.startsWith(`${rootKey}/`)) continue
      forEachPrefix(path.slice(root.length), importFolderName, consider)
    }
  }
  const group = (s: ImportSlot) => (s.slot === '' ? 0 : s.slot === '文档中心' || s.slot.startsWith('文档中心/') ? 1 : 2)
  kept.sort((a, b) => group(a) - group(b) || zhCompare(a.slot, b.slot))
  return { slots: kept }
}

/** A slot the list no longer holds falls back to its longest listed ancestor, else the root. */
export function fitSlot(slot: string, slots: readonly ImportSlot[]): string {
  if (slots.length === 0) return ''
  if (slots.some((s) => s.slot === slot)) return slot
  let best = ''
  for (const s of slots) if (s.slot && (slot === s.slot || slot.startsWith(`${s.slot}/`)) && s.slot.length > best.length) best = s.slot
  return best
}

// ---- new-project checks ----

export interface NewProjectRequest {
  name: string
  parentRelative?: string
  projects: readonly Project[]
  libraryRoot: string
}

export function newProjectConflict(request: NewProjectRequest): { kind: 'existing_project'; project: Project } | undefined {
  const relative = newProjectRelativeRoot(request)
  if (!relative) return undefined
  const joinedKey = pathKey(simpleWindowsJoin(request.libraryRoot, relative))
  for (const project of request.projects) {
    const root = projectRoot(project)
    if (!root) continue
    if (pathKey(root) === joinedKey || libraryRelative(request.libraryRoot, root).toLowerCase() === relative.toLowerCase()) {
      return { kind: 'existing_project', project }
    }
  }
  return undefined
}

export function newProjectBoundary(
  request: NewProjectRequest & { targetExists: boolean },
): { kind: 'existing_project' | 'path_exists'; message: string; project?: Project } | undefined {
  const conflict = newProjectConflict(request)
  if (conflict) {
    const p = conflict.project
    return { kind: 'existing_project', project: p, message: `已有项目「${p.name || p.id}」绑定该路径，不可重复新建。` }
  }
  if (request.targetExists) {
    const relative = newProjectRelativeRoot(request) ?? ''
    return { kind: 'path_exists', message: `资料库已有目录「${relative}」。确认导入将关联该目录并创建项目卡片。` }
  }
  return undefined
}

// ---- after applying ----

export function libraryRelative(libraryRoot: string, path: string): string {
  return relativeToLibrary(libraryRoot, path, false)
}

/**
 * `libraryRelative`, with the part below the library root in lower case (for comparing) or, to
 * name a real folder on a case-sensitive disk, as written.
 */
function relativeToLibrary(libraryRoot: string, path: string, keepCase: boolean): string {
  const p = path.trim().replace(/\\/g, '/').replace(/^\/+/, '')
  if (!p) return ''
  const rootKey = pathKey(libraryRoot).replace(/^\/+/, '')
  const key = p.toLowerCase()
  const restOf = (text: string, textKey: string) =>
    (keepCase ? text.split('/').slice(rootKey.split('/').length).join('/') : textKey.slice(rootKey.length)).replace(/^\/+/, '')
  if (rootKey && (key === rootKey || key.startsWith(`${rootKey}/`))) return restOf(p, key)
  const drive = /^[A-Za-z]:\//.exec(p)
  if (drive) {
    const after = p.slice(3)
    const afterKey = after.toLowerCase()
    if (rootKey && afterKey.startsWith(`${rootKey}/`)) return restOf(after, afterKey)
    return after
  }
  return p
}

export function packageDirFor(libraryRoot: string, folderName: string, category = ''): string {
  if (!folderName.trim() || !libraryRoot.trim()) return ''
  const cat = category.trim()
  if (!cat) return joinWindowsPath(libraryRoot, folderName)
  const catKey = pathKey(cat)
  const nameKey = folderName.trim().toLowerCase()
  if (catKey === nameKey || catKey.endsWith(`/${nameKey}`)) {
    return isAbsoluteWindowsPath(cat) ? toBackslashes(cat) : joinWindowsPath(libraryRoot, cat)
  }
  if (catKey === pathKey(libraryRoot)) return simpleWindowsJoin(libraryRoot, folderName)
  if (isAbsoluteWindowsPath(cat)) return simpleWindowsJoin(cat, folderName)
  return joinWindowsPath(libraryRoot, cat, folderName)
}

export function isPlausiblePackageDir(folder: string, folderName: string, libraryRoot = '', fromBackend = false): boolean {
  if (!folder.trim() || !folderName.trim()) return false
  if (libraryRoot.trim()) {
    if (pathKey(folder) === pathKey(libraryRoot)) return false
    if (!fromBackend && !isInsidePath(folder, libraryRoot)) return false
  }
  return leafOf(folder).toLowerCase() === folderName.trim().toLowerCase()
}

export interface PackageDir {
  folder: string
  category: string
  folderName: string
  importPrefix: string
}

function fromCategory(libraryRoot: string, category: string, folderName: string): PackageDir {
  if (!category.trim() || !folderName.trim()) return { folder: '', category: '', folderName: '', importPrefix: '' }
  return {
    folder: packageDirFor(libraryRoot, folderName, category),
    category: slashForm(category),
    folderName: folderName.trim(),
    importPrefix: `${slashForm(category)}/${folderName.trim()}`,
  }
}

export interface ImportPreviewPayload {
  folderPath: string
  folderName: string
  plan: ImportPlan
  importKind: 'file' | 'folder'
  downloadZip?: { sourcePath: string; fileName: string }
}

export interface AppliedImportInfo {
  category: string
  scanBlacklistIds: string[]
  pickKind: 'category' | 'project' | 'new'
  projectId?: string
  projectRelativeRoot?: string
  slot?: string
  createNewProject?: { name: string; parentRelative?: string; projectRelativeRoot: string }
  extractedFolderName?: string
  extractTempDir?: string
  downloadZip?: { keep: boolean; createProject: false; sourcePath: string; fileName: string }
}

export function resolvePackageDir(
  libraryRoot: string,
  payload: Pick<ImportPreviewPayload, 'folderName' | 'plan'>,
  result: Pick<ImportApplyResult, 'succeeded'>,
  info: Pick<AppliedImportInfo, 'category'> | null | undefined,
): PackageDir {
  const name = payload.folderName.trim()
  const empty = { folder: '', category: '', folderName: '', importPrefix: '' }
  if (!name) return empty
  const chosen = info?.category?.trim() ?? ''
  const candidates: PackageDir[] = []
  if (chosen) candidates.push(fromCategory(libraryRoot, chosen, name))
  for (const entry of result.succeeded ?? []) {
    const segments = slashForm(entry.target).split('/')
    const at = segments.findIndex((s) => s.toLowerCase() === name.toLowerCase())
    if (at < 0) continue
    const prefix = segments.slice(0, at + 1).join('/')
    // A POSIX path outside the library stays what it is: made "relative", it would name a folder
    // inside the library that the import never wrote.
    const outsidePosix = isPosixRoot(prefix) && (!libraryRoot.trim() || !isInsidePath(prefix, libraryRoot))
    const relative = outsidePosix ? prefix : relativeToLibrary(libraryRoot, prefix, true) || prefix
    candidates.push({
      folder: resolveWindowsPath(libraryRoot, relative),
      category: segments.slice(0, at).join('/'),
      folderName: name,
      importPrefix: relative,
    })
    break
  }
  const planCategory = payload.plan.items[0]?.category?.trim() ?? ''
  if (planCategory && planCategory !== chosen) candidates.push(fromCategory(libraryRoot, planCategory, name))
  const winner = candidates.find((c) => isPlausiblePackageDir(c.folder, name, libraryRoot))
  if (winner) return winner
  const category = candidates.find((c) => c.category)?.category ?? ''
  const importPrefix = candidates.find((c) => c.importPrefix)?.importPrefix ?? (category ? `${category}/${name}` : '')
  return { folder: '', category, folderName: name, importPrefix }
}

export function checkTarget(request: {
  category: string
  folderName: string
  newProjectRelativeRoot?: string
  chosenCategory?: string
}): { category: string; folderName: string } {
  const split = (path: string) => {
    const segments = relativePath(path).split('/')
    return { category: segments.slice(0, -1).join('/'), folderName: segments[segments.length - 1] ?? '' }
  }
  if (request.newProjectRelativeRoot?.trim()) return split(request.newProjectRelativeRoot)
  if (request.category && request.folderName) return { category: request.category, folderName: request.folderName }
  if (request.chosenCategory && request.folderName) return { category: request.chosenCategory, folderName: request.folderName }
  if (request.chosenCategory) return split(request.chosenCategory)
  return { category: request.category, folderName: request.folderName }
}

export function exactFolderProject(
  projects: readonly Project[],
  folder: string,
  folderName: string,
  libraryRoot: string,
): Project | undefined {
  const key = pathKey(folder)
  if (!key || key === pathKey(libraryRoot)) return undefined
  const name = folderName.trim().toLowerCase()
  return projects.find((p) => {
    const root = projectRoot(p)
    return pathKey(root) === key && (leafOf(root).toLowerCase() === name || p.name.trim().toLowerCase() === name)
  })
}

export function coveringProject(projects: readonly Project[], folder: string, libraryRoot: string): Project | undefined {
  let best: Project | undefined
  let bestLength = -1
  for (const p of projects) {
    const root = projectRoot(p)
    if (!root || pathKey(root) === pathKey(libraryRoot) || !isInsidePath(folder, root)) continue
    if (pathKey(root).length > bestLength) {
      best = p
      bestLength = pathKey(root).length
    }
  }
  return best
}

export function mayCreateProject(request: {
  forceNew?: boolean
  selectedProject?: unknown
  coveringProject?: unknown
  exactFolderProject?: unknown
}): boolean {
  return !!request.forceNew || (!request.selectedProject && !request.coveringProject && !request.exactFolderProject)
}

export function newProjectRootFolder(libraryRoot: string, relativeRoot: string | undefined, importFolder = ''): string {
  if (libraryRoot.trim() && relativeRoot?.trim()) return nativeForm(simpleWindowsJoin(libraryRoot, relativeRoot))
  return importFolder.trim()
}

const launchItem = (label: string, target: string, enabled: boolean): LaunchItem => ({
  label,
  target,
  enabled,
  global_launch: false,
})

export interface DetectionOptions {
  appExtensions?: readonly string[]
  folderNames?: readonly string[]
  scanBlacklistIds?: string[]
  importPrefix?: string
  projectRoot?: string
}

interface ResolvedEntry {
  target: string
  resolved: string
  /** The resolved file's folder, in the resolved path's own form; empty when it has none. */
  folder: string
}

const CLEAN_RELATIVE = /^[^\\/\s:][^\\:]*[^\\/\s]$/
const DOT_SEGMENT = /(^|[\\/])\.\.?([\\/]|$)/

const backslashed = (path: string) => path.replaceAll('/', '\\')

function folderPart(path: string): string {
  const cut = lastSeparator(path)
  return cut <= 0 ? '' : path.slice(0, cut)
}

/** A resolved path with its "." and ".." segments worked out, in its own form. */
function withoutDots(path: string): string {
  if (!DOT_SEGMENT.test(path)) return path
  const normal = withoutDotSegments(path)
  return isPosixRoot(path) ? normal : backslashed(normal)
}

/** The key that `insideKey` compares, of a path whose ".." segments are worked out. */
const resolvedKey = (path: string) => pathKey(withoutDots(path.trim()))

function resolvedSucceeded(
  libraryRoot: string,
  result: Pick<ImportApplyResult, 'succeeded'>,
  importPrefix: string | undefined,
  projectRootFolder: string,
): ResolvedEntry[] {
  const prefix = importPrefix?.trim() ? importPrefix.replace(/\\/g, '/').replace(/^\//, '').replace(/\/+$/, '').toLowerCase() : ''
  const rootKey = projectRootFolder ? resolvedKey(projectRootFolder) : ''
  const base = libraryRoot.trim().replace(/[\\/]+$/, '')
  const baseKey = resolvedKey(base)
  const separator = isPosixRoot(base) ? '/' : '\\'
  const join = (relative: string) => `${base}${separator}${separator === '/' ? relative : backslashed(relative)}`
  // A clean relative target (no "." or ".." segment) joins the root directly, and its key is the
  // root's key and its own ("/" ends the reach of every lower-casing rule). Files of one folder
  // share the answers, so a folder is joined and checked once; a folder that fails is left to
  // each file's own check.
  const folders = new Map<string, { keep: boolean; resolved: string }>()
  const cleanFolder = (folder: string) => {
    let known = folders.get(folder)
    if (!known) {
      const key = folder.toLowerCase()
      const keep = (!prefix || insideKey(key, prefix)) && (!rootKey || insideKey(`${baseKey}/${key}`, rootKey))
      known = { keep, resolved: join(folder) }
      folders.set(folder, known)
    }
    return known
  }
  const out: ResolvedEntry[] = []
  for (const { target } of result.succeeded ?? []) {
    const clean = !!base && CLEAN_RELATIVE.test(target) && !target.includes('//') && !DOT_SEGMENT.test(target)
    const cut = clean ? target.lastIndexOf('/') : -1
    if (cut > 0) {
      const folder = cleanFolder(target.slice(0, cut))
      if (folder.keep) {
        out.push({ target, resolved: `${folder.resolved}${separator}${target.slice(cut + 1)}`, folder: folder.resolved })
        continue
      }
    }
    // A target naming ".." is judged (and kept) where it really points.
    const slashed = clean ? target : withoutDotSegments(target)
    const targetKey = (slashed.charCodeAt(0) === SLASH ? slashed.slice(1) : slashed).toLowerCase()
    if (prefix && !insideKey(targetKey, prefix)) continue
    const resolved = clean ? join(target) : withoutDots(resolveWindowsPath(libraryRoot, target))
    if (!resolved) continue
    if (rootKey && !insideKey(clean ? `${baseKey}/${targetKey}` : pathKey(resolved), rootKey)) continue
    out.push({ target, resolved, folder: folderPart(resolved) })
  }
  return out
}

function applicationsIn(entries: readonly ResolvedEntry[], appExtensions: readonly string[]): LaunchItem[] {
  const wanted = new Set(
    appExtensions.map((e) => e.trim().toLowerCase()).filter(Boolean).map((e) => (e.startsWith('.') ? e : `.${e}`)),
  )
  if (wanted.size === 0) return []
  const seen = new Set<string>()
  const out: LaunchItem[] = []
  for (const { target, resolved } of entries) {
    const form = slashForm(target)
    const name = form.slice(form.lastIndexOf('/') + 1)
    const dot = name.lastIndexOf('.')
    if (dot < 0 || !wanted.has(name.slice(dot).toLowerCase()) || seen.has(resolved)) continue
    seen.add(resolved)
    out.push(launchItem(name, resolved, false))
  }
  return out
}

/**
 * Folders of the given names among the files' folders, each once. Only folders below `bound`
 * count: a name met higher up (the library's own parent folders) is not part of the project.
 */
function subfoldersIn(entries: readonly ResolvedEntry[], folderNames: readonly string[], bound: string): LaunchItem[] {
  const wanted = new Set(folderNames.map((n) => n.trim().toLowerCase()).filter(Boolean))
  if (wanted.size === 0) return []
  const boundKey = bound ? resolvedKey(bound) : ''
  const seen = new Set<string>()
  const scanned = new Set<string>()
  const out: LaunchItem[] = []
  for (const { folder } of entries) {
    // Files of one folder share every answer: each folder is looked at once.
    if (!folder || scanned.has(folder)) continue
    scanned.add(folder)
    const separator = isPosixRoot(folder) ? '/' : '\\'
    const dirs = folder.split(separator)
    dirs.forEach((segment, i) => {
      if (!wanted.has(segment.toLowerCase())) return
      const target = dirs.slice(0, i + 1).join(separator)
      if (seen.has(target)) return
      const key = pathKey(target)
      if (boundKey && (key === boundKey || !insideKey(key, boundKey))) return
      seen.add(target)
      out.push(launchItem(segment, target, false))
    })
  }
  return out
}

export function detectApplications(
  libraryRoot: string,
  result: Pick<ImportApplyResult, 'succeeded'>,
  appExtensions: readonly string[],
  importPrefix?: string,
  projectRootFolder = '',
): LaunchItem[] {
  if (!appExtensions.some((e) => e.trim())) return []
  return applicationsIn(resolvedSucceeded(libraryRoot, result, importPrefix, projectRootFolder), appExtensions)
}

export function detectSubfolders(
  libraryRoot: string,
  result: Pick<ImportApplyResult, 'succeeded'>,
  folderNames: readonly string[],
  importPrefix?: string,
  projectRootFolder = '',
): LaunchItem[] {
  if (!folderNames.some((n) => n.trim())) return []
  const entries = resolvedSucceeded(libraryRoot, result, importPrefix, projectRootFolder)
  return subfoldersIn(entries, folderNames, projectRootFolder || libraryRoot)
}

export function buildImportedProject(
  name: string,
  folder: string,
  existingIds: Iterable<string>,
  result: Pick<ImportApplyResult, 'succeeded'>,
  libraryRoot: string,
  detection: DetectionOptions,
  rescan?: { applications: LaunchItem[]; folders: LaunchItem[] } | null,
): Project {
  if (!isPlausiblePackageDir(folder, name, '', true)) throw new Error(`导入目录无效：${folder || '（空）'}`)
  const rootFolder = detection.projectRoot || folder
  const inside = (item: LaunchItem) => isInsideResolved(item.target ?? '', folder)
  // Both detections read the same resolved files: resolve them once.
  const entries = rescan ? [] : resolvedSucceeded(libraryRoot, result, detection.importPrefix, rootFolder)
  const folders = rescan ? rescan.folders.filter(inside) : subfoldersIn(entries, detection.folderNames ?? [], rootFolder)
  const applications = rescan ? rescan.applications.filter(inside) : applicationsIn(entries, detection.appExtensions ?? [])
  const rootItem = launchItem(name, folder, true)
  return {
    ...newProject(projectIdFromName(name, existingIds)),
    name,
    description: '由资料库导入自动创建',
    icon: 'folder',
    pinned: false,
    sort_order: 0,
    folders: [rootItem, ...folders],
    websites: [],
    applications,
    auto_scan_folders: [{ ...rootItem }],
    txt_config_files: [],
    scan_blacklist_ids: detection.scanBlacklistIds ?? [],
    root_path: folder,
  }
}

// ---- zip files ----

export const isZipPath = (path: string) => /\.zip$/i.test(baseName(path))

/** The base name without ".zip" when there is more to it than the ending, else the base name. */
export function zipStem(path: string): string {
  const name = baseName(path)
  return isZipPath(name) && name.length > 4 ? name.slice(0, -4) : name
}

/** Where an item of an imported folder lands below a destination: its path inside the folder. */
export function pathInside(folder: string, file: string): string {
  return pathInsideOf(folder)(file)
}

/** `pathInside` for many files of one folder. */
export function pathInsideOf(folder: string): (file: string) => string {
  const base = pathKey(folder)
  const anyFile = (file: string) => {
    const form = slashForm(file)
    if (base && form.length > base.length && form.charCodeAt(base.length) === SLASH && form.slice(0, base.length).toLowerCase() === base) {
      return form.slice(base.length + 1)
    }
    return form.slice(form.lastIndexOf('/') + 1)
  }
  // For a file named after its last separator, with no space around it, what comes before the
  // name depends on its folder alone (unless the folder is shorter than the base): each folder
  // of a plan is worked out once.
  const beforeNames = new Map<string, string | null>()
  const beforeName = (folderPart: string): string | null => {
    const form = folderPart.replaceAll('\\', '/')
    if (form.length < base.length) return null
    const inside = !!base && form.length > base.length && form.charCodeAt(base.length) === SLASH && form.slice(0, base.length).toLowerCase() === base
    return inside ? `${form.slice(base.length + 1)}/` : ''
  }
  return (file) => {
    const cut = lastSeparator(file)
    if (cut < 0 || cut === file.length - 1 || file.trim().length !== file.length) return anyFile(file)
    const folderPart = file.slice(0, cut)
    let before = beforeNames.get(folderPart)
    if (before === undefined) beforeNames.set(folderPart, (before = beforeName(folderPart)))
    return before === null ? anyFile(file) : before + file.slice(cut + 1)
  }
}

/**
 * The plan's items moved to a new category. A folder's files keep their place below the package
 * folder; a single file lands directly in the category under its suggested name.
 */
export function retargetItems(
  items: readonly ImportPlanItem[],
  category: string,
  source: { folderPath: string; folderName: string; fileMode: boolean },
): ImportPlanItem[] {
  if (source.fileMode) {
    return items.map((item) => ({ ...item, category, target: joinRelative(category, item.suggested_name || leafOf(item.source)) }))
  }
  const inside = pathInsideOf(source.folderPath)
  const packageDir = joinRelative(category, source.folderName)
  const below = packageDir ? `${packageDir}/` : ''
  return items.map((item) => ({ ...item, category, target: below + inside(item.source) }))
}
