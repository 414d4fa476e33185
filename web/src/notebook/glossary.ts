// The glossary (名词库): its requests, term links in Markdown, the folder tree rows, file helpers
// for import and export, and the window's term cache.
import { apiRequest } from '../shell/api/api'

export interface GlossaryEntry {
  id: string
  term: string
  explanation: string
  source?: string
  folder_id?: string | null
  sort_order?: number | null
}

export interface GlossaryFolder {
  id: string
  title: string
  parent_id?: string | null
  sort_order?: number | null
}

export interface Glossary {
  entries?: GlossaryEntry[]
  folders?: GlossaryFolder[]
}

export type GlossaryTreeRow =
  | { kind: 'folder'; key: string; id: string; title: string; depth: number; expanded: boolean }
  | { kind: 'entry'; key: string; entry: GlossaryEntry; depth: number }
  | { kind: 'unfiled'; key: 'unfiled'; id: string; title: string; depth: 0; expanded: boolean; count: number }

export const GLOSSARY_HREF_PREFIX = 'lirn-glossary:'
export const GLOSSARY_TREE_MAX_DEPTH = 4
export const GLOSSARY_UNFILED_ID = '__unfiled__'

const enc = encodeURIComponent
const json = (method: string, body: unknown) => ({ method, body: JSON.stringify(body) })

export const glossary = {
  getGlossary: () => apiRequest<Glossary>('/api/glossary'),
  upsertGlossaryEntry(entry: { term: string; explanation: string; source?: string }) {
    const body: Record<string, string> = { term: entry.term, explanation: entry.explanation }
    if (entry.source) body.source = entry.source
    return apiRequest<{ entry: GlossaryEntry }>('/api/glossary', json('POST', body))
  },
  patchGlossaryEntry: (id: string, changes: Partial<GlossaryEntry>) =>
    apiRequest(`/api/glossary/${enc(id)}`, json('PATCH', changes)),
  deleteGlossaryEntry: (id: string) => apiRequest(`/api/glossary/${enc(id)}`, { method: 'DELETE' }),
  organizeGlossary: (options?: { only_unfiled: boolean }) =>
    apiRequest<{ mounted: number; unfiled: number; failed: number }>(
      '/api/glossary/organize',
      json('POST', options ?? {}),
    ),
  exportGlossaryDb: () => apiRequest<{ filename?: string; content_base64: string }>('/api/glossary/export/db'),
  importGlossaryDb: (contentBase64: string) =>
    apiRequest<{ count: number }>('/api/glossary/import/db', json('POST', { content_base64: contentBase64 })),
  exportGlossaryJson: () => apiRequest<{ glossary: unknown }>('/api/glossary/export/json'),
  importGlossaryJson: (value: unknown) =>
    apiRequest<{ count: number }>('/api/glossary/import/json', json('POST', { glossary: value })),
}

// ---- term links -----------------------------------------------------------------------------

// Round brackets are encoded too: a Markdown link target ends at the first ")", so a term such
// as "f(x)" would otherwise cut its own link short.
function encodeTerm(term: string): string {
  return enc(term).replace(/\(/g, '%28').replace(/\)/g, '%29')
}

export function glossaryHrefForTerm(term: string): string {
  return GLOSSARY_HREF_PREFIX + encodeTerm(term.trim())
}

export function termFromGlossaryHref(href: string): string {
  if (!href.startsWith(GLOSSARY_HREF_PREFIX)) return ''
  const rest = href.slice(GLOSSARY_HREF_PREFIX.length)
  try {
    return decodeURIComponent(rest)
  } catch {
    return rest
  }
}

export function glossarySourceLabel(source: string | null | undefined): string {
  const s = (source ?? '').trim()
  return s === 'explain' ? '' : s
}

export function buildNotebookGlossarySource(projectName: string, pageTitle: string): string {
  const name = projectName.trim() || '项目'
  const title = pageTitle.trim()
  return title ? `${name} · ${title}` : name
}

// A label may hold escaped brackets ("\\]"), as the labels written by linkifyTermInMarkdown do.
const MARKDOWN_LINK = /\[((?:\\.|[^\]\\])*)\]\(([^)]*)\)/g
const GLOSSARY_LINK = /\[((?:\\.|[^\]\\])*)\]\(lirn-glossary:([^)\s]+)\)/g

// A bracket of the selected text would end or open the link's label: it is escaped, as the
// term's own brackets are encoded in the target.
const escapeLabel = (text: string) => text.replace(/[[\]]/g, '\\$&')
const unescapeLabel = (label: string) => label.replace(/\\([[\]])/g, '$1')

export function plainMarkdownText(markdown: string): string {
  return markdown
    .replace(MARKDOWN_LINK, (_whole, label: string) => unescapeLabel(label))
    .replace(/[#*_`~>|]/g, '')
    .replace(/\s+/g, ' ')
    .trim()
}

export function contextSimilarity(window: string, context: string, text: string): number {
  const w = plainMarkdownText(window)
  const c = plainMarkdownText(context)
  if (!w || !c) return 0
  const at = text ? c.indexOf(text) : -1
  const piece = at >= 0 ? c.slice(Math.max(0, at - 36), at + text.length + 36) : c.slice(0, 72)
  for (let len = Math.min(24, piece.length); len >= 4; len--) {
    for (let i = 0; i + len <= piece.length; i++) {
      if (w.includes(piece.slice(i, i + len))) return len
    }
  }
  return 0
}

function linkSpans(markdown: string): Array<[number, number]> {
  const spans: Array<[number, number]> = []
  for (const m of markdown.matchAll(MARKDOWN_LINK)) {
    const start = m.index ?? 0
    spans.push([start, start + m[0].length])
  }
  return spans
}

export function findUnlinkedOccurrences(markdown: string, text: string): number[] {
  if (!text) return []
  const spans = linkSpans(markdown)
  const positions: number[] = []
  let from = 0
  for (;;) {
    const p = markdown.indexOf(text, from)
    if (p < 0) break
    const end = p + text.length
    if (!spans.some(([s, e]) => p >= s && end <= e)) positions.push(p)
    from = end
  }
  return positions
}

export function chooseOccurrence(markdown: string, text: string, positions: number[], context: string): number | null {
  if (positions.length === 0) return null
  if (positions.length === 1) return positions[0]!
  const c = plainMarkdownText(context)
  if (!c) return positions[0]!
  const at = c.indexOf(text)
  const before = at > 0 ? c.slice(Math.max(0, at - 24), at).trim() : ''
  const after = at >= 0 ? c.slice(at + text.length, at + text.length + 24).trim() : ''
  let best = positions[0]!
  let bestScore = -1
  for (const p of positions) {
    const end = p + text.length
    let score = contextSimilarity(markdown.slice(Math.max(0, p - 90), end + 90), context, text)
    if (before && plainMarkdownText(markdown.slice(Math.max(0, p - (before.length + 8)), p)).endsWith(before)) {
      score += 40 + before.length
    }
    if (after && plainMarkdownText(markdown.slice(end, end + after.length + 8)).startsWith(after)) {
      score += 40 + after.length
    }
    if (score >= bestScore) {
      bestScore = score
      best = p
    }
  }
  return best
}

export function linkifyTermInMarkdown(markdown: string, term: string, displayText: string, context: string): string {
  const t = term.trim()
  const shown = displayText.trim() || t
  if (!t || !markdown || !shown) return markdown
  const positions = findUnlinkedOccurrences(markdown, shown)
  const p = chooseOccurrence(markdown, shown, positions, context)
  if (p === null) return markdown
  return `${markdown.slice(0, p)}[${escapeLabel(shown)}](${glossaryHrefForTerm(t)})${markdown.slice(p + shown.length)}`
}

export function unlinkifyTermInMarkdown(markdown: string, term: string): string {
  const t = term.trim()
  if (!t || !markdown) return markdown
  const forms = new Set([encodeTerm(t), enc(t), t].map((f) => f.toLowerCase()))
  return markdown.replace(GLOSSARY_LINK, (whole, label: string, target: string) =>
    forms.has(target.toLowerCase()) ? unescapeLabel(label).trim() || t : whole,
  )
}

// ---- folder tree ----------------------------------------------------------------------------

const collator = new Intl.Collator('zh-CN')

export function resolveGlossaryEntryFolderId(entry: GlossaryEntry, folderIds: Set<string>): string | null {
  const id = (entry.folder_id ?? '').trim()
  return id && folderIds.has(id) ? id : null
}

export function collectGlossaryFolderAncestorIds(folderId: string, folders: GlossaryFolder[]): string[] {
  const byId = new Map(folders.map((f) => [f.id, f]))
  const out: string[] = []
  let id = folderId
  while (id && byId.has(id) && !out.includes(id)) {
    out.push(id)
    id = (byId.get(id)!.parent_id ?? '').trim()
  }
  return out
}

export function buildGlossaryTreeRows(
  folders: GlossaryFolder[],
  entries: GlossaryEntry[],
  expandedIds: Set<string>,
  unfiledExpanded: boolean,
): GlossaryTreeRow[] {
  const folderIds = new Set(folders.map((f) => f.id))
  const children = new Map<string, GlossaryFolder[]>()
  const top: GlossaryFolder[] = []
  for (const folder of folders) {
    const parent = (folder.parent_id ?? '').trim()
    if (parent && parent !== folder.id && folderIds.has(parent)) {
      if (!children.has(parent)) children.set(parent, [])
      children.get(parent)!.push(folder)
    } else {
      top.push(folder)
    }
  }
  const byFolderOrder = (a: GlossaryFolder, b: GlossaryFolder) =>
    (a.sort_order ?? 0) - (b.sort_order ?? 0) || collator.compare(a.title, b.title)
  const byEntryOrder = (a: GlossaryEntry, b: GlossaryEntry) =>
    (a.sort_order ?? 0) - (b.sort_order ?? 0) || collator.compare(a.term, b.term)
  top.sort(byFolderOrder)
  for (const list of children.values()) list.sort(byFolderOrder)

  const entriesOf = new Map<string | null, GlossaryEntry[]>()
  for (const entry of entries) {
    const folder = resolveGlossaryEntryFolderId(entry, folderIds)
    if (!entriesOf.has(folder)) entriesOf.set(folder, [])
    entriesOf.get(folder)!.push(entry)
  }
  for (const list of entriesOf.values()) list.sort(byEntryOrder)

  const rows: GlossaryTreeRow[] = []
  const path = new Set<string>()
  const visit = (folder: GlossaryFolder, depth: number) => {
    if (path.has(folder.id)) return
    const expanded = expandedIds.has(folder.id)
    rows.push({ kind: 'folder', key: `folder:${folder.id}`, id: folder.id, title: folder.title, depth, expanded })
    if (!expanded) return
    path.add(folder.id)
    const childDepth = Math.min(depth + 1, GLOSSARY_TREE_MAX_DEPTH)
    for (const child of children.get(folder.id) ?? []) visit(child, childDepth)
    for (const entry of entriesOf.get(folder.id) ?? []) {
      rows.push({ kind: 'entry', key: `entry:${entry.id}`, entry, depth: childDepth })
    }
    path.delete(folder.id)
  }
  for (const folder of top) visit(folder, 0)
  const unfiled = entriesOf.get(null) ?? []
  rows.push({
    kind: 'unfiled',
    key: 'unfiled',
    id: GLOSSARY_UNFILED_ID,
    title: '未分类',
    depth: 0,
    expanded: unfiledExpanded,
    count: unfiled.length,
  })
  if (unfiledExpanded) {
    for (const entry of unfiled) rows.push({ kind: 'entry', key: `entry:${entry.id}`, entry, depth: 1 })
  }
  return rows
}

// ---- files ----------------------------------------------------------------------------------

export function base64ToBlob(base64: string, mime: string): Blob {
  const binary = atob(base64)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return new Blob([bytes], { type: mime })
}

export function downloadBlob(fileName: string, blob: Blob): void {
  const url = URL.createObjectURL(blob)
  const anchor = document.createElement('a')
  anchor.href = url
  anchor.download = fileName
  anchor.style.display = 'none'
  document.body.appendChild(anchor)
  anchor.click()
  anchor.remove()
  setTimeout(() => URL.revokeObjectURL(url), 1000)
}

export function downloadBase64File(fileName: string, base64: string, mime: string): void {
  downloadBlob(fileName, base64ToBlob(base64, mime))
}

function readFile(file: Blob, as: 'dataUrl' | 'text'): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onload = () => resolve(String(reader.result ?? ''))
    reader.onerror = () => reject(reader.error ?? new Error('读取文件失败'))
    if (as === 'dataUrl') reader.readAsDataURL(file)
    else reader.readAsText(file, 'utf-8')
  })
}

export async function readFileAsBase64(file: Blob): Promise<string> {
  const url = await readFile(file, 'dataUrl')
  const comma = url.indexOf(',')
  return comma >= 0 ? url.slice(comma + 1) : ''
}

export function readFileAsText(file: Blob): Promise<string> {
  return readFile(file, 'text')
}

// ---- term cache -----------------------------------------------------------------------------

let termMap: Map<string, GlossaryEntry> | null = null
// A map that was started by a put and never filled from the back end: it is not the glossary, so
// lookups through loadGlossaryTermCache() load the whole list rather than trust it.
let termMapPartial = false
let inFlight: Promise<Map<string, GlossaryEntry>> | null = null
let generation = 0
const listeners = new Set<(generation: number) => void>()

export function loadGlossaryTermCache(force = false): Promise<Map<string, GlossaryEntry>> {
  if (!force) {
    if (termMap && !termMapPartial) return Promise.resolve(termMap)
    if (inFlight) return inFlight
  }
  const startedAt = generation
  const load = glossary
    .getGlossary()
    .then((reply) => {
      const map = new Map<string, GlossaryEntry>()
      for (const entry of reply.entries ?? []) {
        const key = (entry.term ?? '').trim()
        if (key) map.set(key, entry)
      }
      // An invalidation while loading makes this answer stale for the cache, not for its callers.
      if (startedAt === generation) {
        // Entries this window wrote while the list was on its way are newer than the list.
        if (termMap && termMapPartial) for (const [key, entry] of termMap) map.set(key, entry)
        termMap = map
        termMapPartial = false
      }
      return map
    })
    .finally(() => {
      if (inFlight === load) inFlight = null
    })
  inFlight = load
  return load
}

export function lookupGlossaryTerm(term: string): GlossaryEntry | null {
  const key = term.trim()
  if (!key) return null
  return termMap?.get(key) ?? null
}

/** Looks a term up, loading the cache first when it is not loaded. */
export async function findGlossaryTerm(term: string): Promise<GlossaryEntry | null> {
  const key = term.trim()
  if (!key) return null
  const map = await loadGlossaryTermCache()
  return map.get(key) ?? null
}

export function putGlossaryTermCache(entry: GlossaryEntry): void {
  const key = (entry.term ?? '').trim()
  if (!key) return
  if (!termMap) {
    termMap = new Map()
    termMapPartial = true
  }
  termMap.set(key, entry)
}

export function invalidateGlossaryTermCache(): void {
  termMap = null
  termMapPartial = false
  inFlight = null
  generation += 1
  for (const listener of [...listeners]) listener(generation)
}

export function onGlossaryTermCacheInvalidated(listener: (generation: number) => void): () => void {
  listeners.add(listener)
  return () => listeners.delete(listener)
}
