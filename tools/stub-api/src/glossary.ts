// The glossary and the explanation requests of the stand-in.
import { fail, ok, type Router } from './http'

export interface StubGlossaryEntry {
  id: string
  term: string
  explanation: string
  source: string
  folder_id: string
  sort_order: number | null
}

export interface StubGlossaryFolder {
  id: string
  title: string
  parent_id: string
  sort_order: number | null
}

export interface GlossaryState {
  entries: StubGlossaryEntry[]
  folders: StubGlossaryFolder[]
  /** Counts answered by organize instead of the real ones, when set. */
  organizeCounts: { mounted: number; unfiled: number; failed: number } | null
  /** When set, explain answers this term (the AI may name a term differently). */
  explainTerm: string | null
  nextId: number
}

export function seedGlossary(): GlossaryState {
  return { entries: [], folders: [], organizeCounts: null, explainTerm: null, nextId: 1 }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

const text = (value: unknown) => (typeof value === 'string' ? value : '')

function asEntry(raw: unknown, id: string): StubGlossaryEntry | null {
  if (!isObject(raw) || !text(raw.term).trim()) return null
  return {
    id: text(raw.id) || id,
    term: text(raw.term).trim(),
    explanation: text(raw.explanation),
    source: text(raw.source),
    folder_id: text(raw.folder_id),
    sort_order: typeof raw.sort_order === 'number' ? raw.sort_order : null,
  }
}

export function createGlossary() {
  let state = seedGlossary()
  const newId = (prefix: string) => `${prefix}${state.nextId++}`

  function upsert(term: string, explanation: string, source: string): StubGlossaryEntry {
    const existing = state.entries.find((e) => e.term === term)
    if (existing) {
      existing.explanation = explanation
      if (source) existing.source = source
      return existing
    }
    const entry = { id: newId('g'), term, explanation, source, folder_id: '', sort_order: null }
    state.entries.push(entry)
    return entry
  }

  function register(routes: Router) {
    routes
      .add('GET', '/api/glossary', () => ok({ entries: state.entries, folders: state.folders }))
      .add('POST', '/api/glossary', (req) => {
        if (!isObject(req.body) || !text(req.body.term).trim()) return fail(400, '缺少 term')
        return ok({ entry: upsert(text(req.body.term).trim(), text(req.body.explanation), text(req.body.source)) })
      })
      .add('POST', '/api/glossary/organize', (req) => {
        const onlyUnfiled = isObject(req.body) && req.body.only_unfiled === true
        let folder = state.folders.find((f) => f.title === 'AI 归纳')
        if (!folder) {
          folder = { id: newId('f'), title: 'AI 归纳', parent_id: '', sort_order: 0 }
          state.folders.push(folder)
        }
        const known = new Set(state.folders.map((f) => f.id))
        let mounted = 0
        for (const entry of state.entries) {
          if (onlyUnfiled && known.has(entry.folder_id)) continue
          entry.folder_id = folder.id
          mounted++
        }
        return ok(state.organizeCounts ?? { mounted, unfiled: 0, failed: 0 })
      })
      .add('GET', '/api/glossary/export/db', () =>
        ok({
          filename: 'glossary.db',
          content_base64: Buffer.from(JSON.stringify({ entries: state.entries, folders: state.folders })).toString('base64'),
        }),
      )
      .add('POST', '/api/glossary/import/db', (req) => {
        if (!isObject(req.body) || typeof req.body.content_base64 !== 'string') return fail(400, '缺少 content_base64')
        let parsed: unknown
        try {
          parsed = JSON.parse(Buffer.from(req.body.content_base64, 'base64').toString('utf8'))
        } catch {
          return fail(400, '不是有效的名词库数据库文件')
        }
        const entries = isObject(parsed) && Array.isArray(parsed.entries) ? parsed.entries : []
        const folders = isObject(parsed) && Array.isArray(parsed.folders) ? parsed.folders : []
        state.entries = entries.map((e, i) => asEntry(e, `g-db${i}`)).filter((e): e is StubGlossaryEntry => !!e)
        state.folders = folders.filter(isObject).map((f, i) => ({
          id: text(f.id) || `f-db${i}`,
          title: text(f.title),
          parent_id: text(f.parent_id),
          sort_order: typeof f.sort_order === 'number' ? f.sort_order : null,
        }))
        return ok({ count: state.entries.length })
      })
      .add('GET', '/api/glossary/export/json', () =>
        ok({ glossary: { version: 1, entries: state.entries, folders: state.folders } }),
      )
      .add('POST', '/api/glossary/import/json', (req) => {
        const value = isObject(req.body) ? req.body.glossary : undefined
        const list = isObject(value) && Array.isArray(value.entries) ? value.entries : Array.isArray(value) ? value : null
        if (!list) return fail(400, 'JSON 中没有 entries')
        for (const raw of list) {
          const entry = asEntry(raw, '')
          if (entry) upsert(entry.term, entry.explanation, entry.source)
        }
        return ok({ count: state.entries.length })
      })
      .add('PATCH', '/api/glossary/:id', (req) => {
        const entry = state.entries.find((e) => e.id === req.params.id)
        if (!entry) return fail(404, '词条不存在')
        if (isObject(req.body)) {
          for (const key of ['term', 'explanation', 'source', 'folder_id'] as const) {
            if (typeof req.body[key] === 'string') entry[key] = req.body[key] as string
          }
        }
        return ok()
      })
      .add('DELETE', '/api/glossary/:id', (req) => {
        state.entries = state.entries.filter((e) => e.id !== req.params.id)
        return ok()
      })
      .add('POST', '/api/ai/explain', (req) => {
        const term = isObject(req.body) ? text(req.body.term).trim() : ''
        if (!term) return fail(400, '缺少 term')
        const named = state.explainTerm ?? term
        return ok({ term: named, explanation: `**${named}**：这是对「${term}」的解释。` })
      })
      .add('POST', '/api/ai/explain/compare', (req) => {
        if (!isObject(req.body)) return fail(400, '请求体必须是 JSON 对象')
        const same = text(req.body.existing).trim() === text(req.body.incoming).trim()
        return ok({ same_meaning: same, reason: same ? '' : '两段释义侧重点不同。' })
      })
  }

  return {
    register,
    get state() {
      return state
    },
    reset(seed?: Partial<GlossaryState>) {
      state = { ...seedGlossary(), ...(seed ?? {}) }
    },
  }
}
