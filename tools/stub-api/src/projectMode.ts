// The stand-in's project-window features: single-item launches and launch statistics, the work
// records of each project (drafts, entries, attachments, finishing, export) and the learning
// goals with their plans and checklists. Tests script the special answers through the control
// route "/__stub/project-mode".
import { mkdirSync, writeFileSync } from 'node:fs'
import { isAbsolute, join, normalize } from 'node:path'
import { corsHeaders, fail, ok, type Answer, type Request, type Router } from './http'
import { localTime, type BackendState } from './state'

type Json = Record<string, unknown>

interface WorkNoteEntry {
  id: string
  ts: string
  kind: string
  text: string
  attachments?: Array<{ file: string; mime: string }>
  payload?: Json
}

interface WorkNoteRecord {
  meta: { id: string; title: string; status: 'draft' | 'final'; started_at: string; library_path?: string }
  entries: WorkNoteEntry[]
  summary_markdown: string
  library_path: string
  /** Attachment bytes by path inside the record ("attachments/…", "note.md"). */
  files: Record<string, { mime: string; base64: string }>
}

interface PlanItem {
  id: string
  title: string
  status: string
}

interface LearningPlan {
  id: string
  goal_id: string
  title: string
  summary: string
  items: PlanItem[]
  schedule: Json | null
  notebook_rel: string
  project_id: string
}

export interface ProjectModeState {
  /** Launch counts by "<project>|<group>|<index>". */
  launchCounts: Record<string, number>
  itemLaunches: Array<{ id: string; body: unknown }>
  notes: Record<string, WorkNoteRecord[]>
  exports: Array<{ project: string; note: string; zip_path: string }>
  reveals: Array<{ project: string; note: string }>
  autoFinalizeBodies: unknown[]
  /** Merged over the computed auto-finalize answer (e.g. a `chat_session`). */
  autoFinalize: Json
  goals: Array<Json & { id: string; status: string; plan_ids: string[] }>
  plans: Record<string, LearningPlan>
  /** Merged over every plan generation answer (`warning`, `generated_by`, `proposed_schedule`). */
  generation: Json
  /** Added to the create-project answer (e.g. a `warning`). */
  createProject: Json
  counter: number
}

function seed(): ProjectModeState {
  return {
    launchCounts: {},
    itemLaunches: [],
    notes: {},
    exports: [],
    reveals: [],
    autoFinalizeBodies: [],
    autoFinalize: {},
    goals: [],
    plans: {},
    generation: {},
    createProject: {},
    counter: 0,
  }
}

const GROUPS = ['folders', 'websites', 'applications', 'auto_scan_folders', 'txt_config_files']
// An empty zip archive: the end-of-central-directory record alone.
const EMPTY_ZIP = Buffer.from([0x50, 0x4b, 0x05, 0x06, ...new Array(18).fill(0)])

function isAnswer(value: object | string): value is Answer {
  return typeof value === 'string' || 'body' in value
}

function isObject(value: unknown): value is Json {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

export function createProjectModeFeatures(dataDir: string, backend: () => BackendState) {
  let state = seed()
  const nextId = (prefix: string) => `${prefix}-${++state.counter}`
  const projects = () => backend().projectStore.projects
  const findProject = (id: string) => projects().find((p) => p.id === id)
  const settings = () => backend().settings

  // ---- launches ----

  function launchStats(id: string): Answer {
    const project = findProject(id)
    if (!project) return fail(404, `项目不存在：${id}`)
    const groups = Array.isArray(settings().project_mode_expand_groups) ? (settings().project_mode_expand_groups as string[]) : GROUPS
    const items: Json[] = []
    for (const group of GROUPS.filter((g) => groups.includes(g))) {
      const list = Array.isArray(project[group]) ? (project[group] as Json[]) : []
      list.forEach((item, index) => {
        items.push({
          group_key: group,
          item_index: index,
          stat_key: `${group}:${index}`,
          label: String(item.label ?? ''),
          target: String(item.target ?? ''),
          count: state.launchCounts[`${id}|${group}|${index}`] ?? 0,
        })
      })
    }
    return ok({ items })
  }

  function itemRef(req: Request): { group: string; index: number } | Answer {
    const b = isObject(req.body) ? req.body : {}
    const group = String(b.group_key ?? '')
    const index = Number(b.item_index)
    const project = findProject(req.params.id!)
    if (!project) return fail(404, `项目不存在：${req.params.id}`)
    const list = project[group]
    if (!GROUPS.includes(group) || !Number.isInteger(index) || !Array.isArray(list) || !list[index]) {
      return fail(400, '启动项不存在')
    }
    return { group, index }
  }

  // ---- work records ----

  const recordsOf = (p: string) => (state.notes[p] ??= [])
  const draftOf = (p: string) => recordsOf(p).find((n) => n.meta.status === 'draft')
  const packagePath = (p: string, n: string) => join(dataDir, 'work-notes', p, n)

  function openDraft(p: string): WorkNoteRecord {
    const existing = draftOf(p)
    if (existing) return existing
    const record: WorkNoteRecord = {
      meta: { id: nextId('wn'), title: '', status: 'draft', started_at: localTime() },
      entries: [],
      summary_markdown: '',
      library_path: '',
      files: {},
    }
    recordsOf(p).unshift(record)
    return record
  }

  const whole = (p: string, r: WorkNoteRecord) => ({
    meta: r.meta,
    entries: r.entries,
    package_path: packagePath(p, r.meta.id),
    summary_markdown: r.summary_markdown,
    library_path: r.library_path,
  })

  function recordFor(p: string, noteId: unknown): WorkNoteRecord | Answer {
    if (noteId === undefined || noteId === null || noteId === '') return openDraft(p)
    const record = recordsOf(p).find((n) => n.meta.id === String(noteId))
    if (!record) return fail(404, `工作记录不存在：${String(noteId)}`)
    if (record.meta.status !== 'draft') return fail(400, '该记录已保存，不能再添加')
    return record
  }

  function summaryOf(p: string, r: WorkNoteRecord): string {
    const name = String(findProject(p)?.name ?? p)
    const lines = [`# ${r.meta.title || `${name} 工作记录`}`, '']
    for (const e of r.entries) {
      const status = e.kind === 'issue' ? `（${e.payload?.status === 'resolved' ? '已解决' : '未解决'}）` : ''
      lines.push(`- ${e.ts.slice(11, 16)} ${e.kind}${status} ${e.text}`)
      for (const a of e.attachments ?? []) lines.push(`  ![${a.file}](${a.file})`)
    }
    return lines.join('\n') + '\n'
  }

  function finish(p: string, r: WorkNoteRecord, title: string | null): { published: boolean; library_path: string; publish_warning: string } {
    const name = String(findProject(p)?.name ?? p)
    r.meta.title = title?.trim() || r.meta.title || `${name} 工作记录`
    r.meta.status = 'final'
    r.entries.push({ id: nextId('e'), ts: localTime(), kind: 'session_end', text: '结束' })
    const markdown = summaryOf(p, r)
    r.files['note.md'] = { mime: 'text/markdown', base64: Buffer.from(markdown).toString('base64') }
    r.summary_markdown = markdown
    const root = String(findProject(p)?.root_path ?? '').trim()
    r.library_path = root ? join(root, '笔记', `${r.meta.id}.md`) : ''
    if (r.library_path) r.meta.library_path = r.library_path
    return {
      published: !!r.library_path,
      library_path: r.library_path,
      publish_warning: r.library_path ? '' : '项目未设置资料库路径，未写入笔记本',
    }
  }

  function serveFile(req: Request, r: WorkNoteRecord): Answer {
    const rel = (req.query.get('path') ?? '').replace(/\\/g, '/')
    const clean = normalize(rel).replace(/\\/g, '/')
    if (!rel || isAbsolute(rel) || /^[A-Za-z]:/.test(rel) || clean.startsWith('..')) return fail(400, '路径超出记录目录')
    const file = r.files[clean]
    if (!file) return fail(404, '文件不存在')
    const bytes = Buffer.from(file.base64, 'base64')
    req.res.writeHead(200, { ...corsHeaders(req.raw), 'Content-Type': file.mime, 'Content-Length': String(bytes.length) })
    req.res.end(bytes)
    return 'handled'
  }

  // ---- learning ----

  const planSummary = (plan: LearningPlan) => ({
    id: plan.id,
    title: plan.title,
    done_count: plan.items.filter((i) => i.status === 'done').length,
    item_count: plan.items.length,
    has_schedule: !!plan.schedule,
  })
  const planReply = ({ goal_id: _goal, ...plan }: LearningPlan) => plan
  const findGoal = (id: string) => state.goals.find((g) => g.id === id)
  const libraryRoot = () => String(backend().library.library_root ?? '') || join(dataDir, 'library')

  function withPlan(req: Request, change: (plan: LearningPlan) => Answer | undefined): Answer {
    const plan = state.plans[req.params.id!]
    if (!plan) return fail(404, `学习计划不存在：${req.params.id}`)
    return change(plan) ?? ok(planReply(plan))
  }

  function newLearningProject(plan: LearningPlan, goal: Json | undefined): Json {
    const name = plan.title.replace(/计划$/, '') || plan.title
    const refs = Array.isArray(goal?.target_refs) ? (goal!.target_refs as Json[]) : []
    const item = (target: string) => ({ label: target.split(/[/\\]/).filter(Boolean).at(-1) ?? target, target, enabled: true, global_launch: false })
    let id = `learning-${plan.id}`
    while (findProject(id)) id += '-1'
    return {
      id,
      name,
      description: '',
      icon: '',
      pinned: false,
      sort_order: projects().length,
      folders: refs.filter((r) => r.kind === 'library_path').map((r) => item(String(r.value))),
      websites: [],
      applications: [],
      auto_scan_folders: [],
      txt_config_files: refs.filter((r) => r.kind === 'file').map((r) => item(String(r.value))),
      scan_blacklist_ids: [],
      type: 'learning',
      plan_id: plan.id,
      root_path: '',
      tags: ['learning'],
    }
  }

  return {
    get state() {
      return state
    },
    reset(next?: Json) {
      state = { ...seed(), ...(next as Partial<ProjectModeState> | undefined) }
    },
    register(routes: Router, control: Router) {
      routes
        .add('POST', '/api/projects/:id/launch/item', (req) => {
          const ref = itemRef(req)
          if (isAnswer(ref)) return ref
          state.itemLaunches.push({ id: req.params.id!, body: req.body })
          return ok({ ok: true })
        })
        .add('GET', '/api/projects/:id/launch-stats', (req) => launchStats(req.params.id!))
        .add('POST', '/api/projects/:id/launch-stats/record', (req) => {
          const ref = itemRef(req)
          if (isAnswer(ref)) return ref
          const key = `${req.params.id}|${ref.group}|${ref.index}`
          state.launchCounts[key] = (state.launchCounts[key] ?? 0) + 1
          return ok({ ok: true })
        })
        .add('GET', '/api/projects/:p/work-notes', (req) => ok({ notes: recordsOf(req.params.p!).map((r) => r.meta) }))
        .add('POST', '/api/projects/:p/work-notes', (req) => ok(whole(req.params.p!, openDraft(req.params.p!))))
        .add('POST', '/api/projects/:p/work-notes/entries', (req) => {
          const p = req.params.p!
          const b = isObject(req.body) ? req.body : {}
          const kind = String(b.kind ?? '')
          if (!kind) return fail(400, '缺少 kind')
          const record = recordFor(p, b.note_id)
          if (isAnswer(record)) return record
          const entry: WorkNoteEntry = { id: nextId('e'), ts: localTime(), kind, text: String(b.text ?? '') }
          if (Array.isArray(b.attachments) && b.attachments.length) entry.attachments = b.attachments as WorkNoteEntry['attachments']
          if (isObject(b.payload)) entry.payload = b.payload
          record.entries.push(entry)
          return ok({ meta: record.meta, entries: record.entries, package_path: packagePath(p, record.meta.id) })
        })
        .add('POST', '/api/projects/:p/work-notes/attachments', (req) => {
          const b = isObject(req.body) ? req.body : {}
          const content = String(b.content_base64 ?? '')
          if (!content || content.includes(',')) return fail(400, 'content_base64 无效')
          const record = recordFor(req.params.p!, b.note_id)
          if (isAnswer(record)) return record
          const name = String(b.filename || 'paste.png').replace(/[\\/]/g, '_')
          const file = `attachments/${++state.counter}-${name}`
          const mime = String(b.mime || 'image/png')
          record.files[file] = { mime, base64: content }
          return ok({ note_id: record.meta.id, file, mime })
        })
        .add('POST', '/api/projects/:p/work-notes/auto-finalize', (req) => {
          const p = req.params.p!
          state.autoFinalizeBodies.push(req.body ?? null)
          const draft = draftOf(p)
          const worth = draft?.entries.some((e) => e.kind !== 'session_start')
          if (!draft || !worth) {
            return ok({ saved: false, library_path: '', published: false, publish_warning: '', ai_reorganized: false, ...state.autoFinalize })
          }
          const result = finish(p, draft, null)
          return ok({ saved: true, ai_reorganized: false, ...result, ...state.autoFinalize })
        })
        .add('GET', '/api/projects/:p/work-notes/:n', (req) => {
          const record = recordsOf(req.params.p!).find((r) => r.meta.id === req.params.n)
          return record ? ok(whole(req.params.p!, record)) : fail(404, `工作记录不存在：${req.params.n}`)
        })
        .add('GET', '/api/projects/:p/work-notes/:n/file', (req) => {
          const record = recordsOf(req.params.p!).find((r) => r.meta.id === req.params.n)
          return record ? serveFile(req, record) : fail(404, `工作记录不存在：${req.params.n}`)
        })
        .add('POST', '/api/projects/:p/work-notes/:n/:action', (req) => {
          const p = req.params.p!
          const record = recordsOf(p).find((r) => r.meta.id === req.params.n)
          if (!record) return fail(404, `工作记录不存在：${req.params.n}`)
          const b = isObject(req.body) ? req.body : {}
          switch (req.params.action) {
            case 'finalize':
              if (record.meta.status !== 'draft') return fail(400, '该记录已保存')
              return ok(finish(p, record, typeof b.title === 'string' ? b.title : null))
            case 'rename': {
              const title = String(b.title ?? '').trim()
              if (record.meta.status !== 'final') return fail(400, '仅已保存的记录可以重命名')
              if (!title) return fail(400, '标题不能为空')
              record.meta.title = title
              return ok(whole(p, record))
            }
            case 'export': {
              const dest = typeof b.dest_dir === 'string' && b.dest_dir.trim() ? b.dest_dir.trim() : join(dataDir, 'exports')
              if (!isAbsolute(dest)) return fail(400, '导出目录必须是绝对路径')
              mkdirSync(dest, { recursive: true })
              const zipPath = join(dest, `${record.meta.id}.zip`)
              writeFileSync(zipPath, EMPTY_ZIP)
              state.exports.push({ project: p, note: record.meta.id, zip_path: zipPath })
              return ok({ zip_path: zipPath })
            }
            case 'reveal':
              state.reveals.push({ project: p, note: record.meta.id })
              return ok({ ok: true })
            default:
              return fail(404, 'Not Found')
          }
        })
        .add('GET', '/api/learning/goals', (req) => {
          const status = req.query.get('status')
          const goals = state.goals.filter((g) => !status || g.status === status).map(({ status: _s, ...g }) => g)
          return ok({ goals, library_root: libraryRoot() })
        })
        .add('POST', '/api/learning/goals', (req) => {
          const b = isObject(req.body) ? req.body : {}
          const title = String(b.title ?? '').trim()
          if (!title) return fail(400, '请填写学习目标标题')
          const goal = { id: nextId('goal'), title, description: String(b.description ?? ''), plan_ids: [] as string[], status: 'active' }
          if (Array.isArray(b.target_refs)) Object.assign(goal, { target_refs: b.target_refs })
          state.goals.push(goal)
          const { status: _s, ...reply } = goal
          return ok(reply)
        })
        .add('DELETE', '/api/learning/goals/:id', (req) => {
          const goal = findGoal(req.params.id!)
          if (!goal) return fail(404, `学习目标不存在：${req.params.id}`)
          goal.status = 'archived'
          return ok({ ok: true })
        })
        .add('POST', '/api/learning/goals/:id/plans/generate', (req) => {
          const goal = findGoal(req.params.id!)
          if (!goal) return fail(404, `学习目标不存在：${req.params.id}`)
          const b = isObject(req.body) ? req.body : {}
          const hints = typeof b.hints === 'string' ? b.hints.trim() : ''
          const plan: LearningPlan = {
            id: nextId('plan'),
            goal_id: goal.id,
            title: `${String(goal.title)}计划`,
            summary: hints ? `按提示安排：${hints}` : '分三步完成目标。',
            items: ['了解基础', '完成练习', '复盘总结'].map((title) => ({ id: nextId('item'), title, status: 'todo' })),
            schedule: isObject(b.schedule) ? b.schedule : null,
            notebook_rel: b.write_notebook === true ? `学习计划/${String(goal.title)}.md` : '',
            project_id: '',
          }
          state.plans[plan.id] = plan
          goal.plan_ids.push(plan.id)
          return ok({ ...planReply(plan), generated_by: 'ai', ...state.generation })
        })
        .add('GET', '/api/learning/goals/:id/plans', (req) => {
          const goal = findGoal(req.params.id!)
          if (!goal) return fail(404, `学习目标不存在：${req.params.id}`)
          return ok({ plans: goal.plan_ids.map((id) => state.plans[id]).filter((p) => !!p).map((p) => planSummary(p!)) })
        })
        .add('GET', '/api/learning/plans/:id', (req) => withPlan(req, () => undefined))
        .add('PATCH', '/api/learning/plans/:id', (req) =>
          withPlan(req, (plan) => {
            const b = isObject(req.body) ? req.body : {}
            if (!('schedule' in b) || (b.schedule !== null && !isObject(b.schedule))) return fail(400, 'schedule 无效')
            plan.schedule = b.schedule as Json | null
            return undefined
          }),
        )
        .add('PATCH', '/api/learning/plans/:id/items', (req) =>
          withPlan(req, (plan) => {
            const b = isObject(req.body) ? req.body : {}
            if (Array.isArray(b.remove_ids)) {
              const gone = new Set(b.remove_ids.map(String))
              plan.items = plan.items.filter((i) => !gone.has(i.id))
            }
            for (const change of Array.isArray(b.upsert) ? b.upsert : []) {
              if (!isObject(change)) continue
              const item = plan.items.find((i) => i.id === change.id)
              if (item) item.status = String(change.status ?? item.status)
              else if (typeof change.title === 'string' && change.title.trim()) {
                plan.items.push({ id: nextId('item'), title: change.title.trim(), status: String(change.status ?? 'todo') })
              }
            }
            return undefined
          }),
        )
        .add('POST', '/api/learning/plans/:id/create-project', (req) =>
          withPlan(req, (plan) => {
            const b = isObject(req.body) ? req.body : {}
            const bindId = typeof b.bind_existing_project_id === 'string' ? b.bind_existing_project_id : ''
            let project: Json | undefined
            if (bindId) {
              project = findProject(bindId)
              if (!project) return fail(404, `项目不存在：${bindId}`)
              const tags = Array.isArray(project.tags) ? (project.tags as string[]) : []
              Object.assign(project, { type: 'learning', plan_id: plan.id, tags: tags.includes('learning') ? tags : ['learning', ...tags] })
            } else {
              project = newLearningProject(plan, b.seed_launch_from_refs === true ? findGoal(plan.goal_id) : undefined)
              projects().push(project)
            }
            plan.project_id = String(project.id)
            return ok({ plan: planReply(plan), project, ...state.createProject })
          }),
        )
        .add('GET', '/api/projects/:id/learning/checklist', (req) => {
          const project = findProject(req.params.id!)
          const plan = project?.plan_id ? state.plans[String(project.plan_id)] : undefined
          if (!plan) return ok({ plan_id: '', plan_title: '', items: [], count: 0, done_count: 0 })
          const summary = planSummary(plan)
          return ok({ plan_id: plan.id, plan_title: plan.title, items: plan.items, count: summary.item_count, done_count: summary.done_count })
        })
      control
        .add('GET', '/__stub/project-mode', () => ok(state))
        .add('PUT', '/__stub/project-mode', (req) => {
          if (!isObject(req.body)) return fail(400, 'a JSON object is needed')
          Object.assign(state, req.body)
          return ok(state)
        })
    },
  }
}
