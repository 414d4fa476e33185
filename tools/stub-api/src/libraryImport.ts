// The stand-in's library import: scanning and classifying a real folder, the import stream,
// applying a plan into the library (or a project folder outside it), duplicate checks, undo of a
// batch, the library tree and categories. Every path a request names is confined to its root.
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs'
import { basename, dirname, extname, isAbsolute, join, relative, resolve, sep } from 'node:path'
import type { StreamChunking } from './config'
import { fail, ok, sleep, type Answer, type Router } from './http'
import { EventStream } from './streams'

type Json = Record<string, unknown>

interface PlanItem {
  source: string
  category: string
  target: string
  confidence: number
  suggested_name: string
  method: string
}

interface Batch {
  items: PlanItem[]
  /** Absolute paths this batch wrote, removed again by undo. */
  written: string[]
  undone: boolean
}

export interface ImportStreamScript {
  /** Frames sent instead of the computed ones. */
  frames?: Json[]
  /** Wait between frames. */
  delayMs?: number
  /** Close the connection after this many frames, without an end. */
  closeAfter?: number
}

export interface LibraryImportState {
  batches: Record<string, Batch>
  nextBatch: number
  /** Extra categories beside the settings' list. */
  categories: string[]
  script: ImportStreamScript | null
  applies: Json[]
  /** Entries per folder the tree lists before it reports truncation. */
  treeLimit: number
}

export function seedLibraryImport(): LibraryImportState {
  return { batches: {}, nextBatch: 1, categories: ['Projects', '学习'], script: null, applies: [], treeLimit: 200 }
}

const EXT_CATEGORY: Record<string, string> = { '.md': '文档', '.txt': '文档', '.pdf': '文档', '.docx': '文档' }

function isObject(value: unknown): value is Json {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

/** A path below `root` named by a request, or undefined when it is absolute or climbs out. */
export function confined(root: string, relativePath: string): string | undefined {
  const rel = relativePath.replace(/\\/g, '/').trim()
  if (!rel) return root
  if (isAbsolute(rel) || /^[A-Za-z]:/.test(rel) || rel.split('/').includes('..')) return undefined
  const full = resolve(root, rel)
  return full === root || full.startsWith(root + sep) ? full : undefined
}

function walk(root: string, skipHidden: boolean, files: string[], errors: string[]): void {
  let entries
  try {
    entries = readdirSync(root, { withFileTypes: true })
  } catch (error) {
    errors.push(`${root}: ${(error as Error).message}`)
    return
  }
  for (const entry of entries) {
    if (skipHidden && entry.name.startsWith('.')) continue
    const full = join(root, entry.name)
    if (entry.isDirectory()) walk(full, skipHidden, files, errors)
    else if (entry.isFile()) files.push(full)
  }
}

/** A 404 under /api/library/ means an outdated back end to the front end: a missing batch is a 400. */
const unknownBatch = (batchId: string) => fail(400, `未找到导入批次：${batchId}`)

function sameContent(a: string, b: string): boolean {
  try {
    return readFileSync(a).equals(readFileSync(b))
  } catch {
    return false
  }
}

function freeName(path: string): string {
  const ext = extname(path)
  const stem = path.slice(0, path.length - ext.length)
  for (let n = 2; ; n++) if (!existsSync(`${stem} (${n})${ext}`)) return `${stem} (${n})${ext}`
}

export function createLibraryImport(libraryRoot: () => string, chunking: () => StreamChunking, keepaliveMs: () => number) {
  let state = seedLibraryImport()

  function classify(paths: string[], skipHidden: boolean, folderName?: string) {
    const items: PlanItem[] = []
    const errors: string[] = []
    for (const raw of paths) {
      const path = String(raw ?? '').trim()
      if (!path || !isAbsolute(path) || !existsSync(path)) {
        errors.push(`路径不存在：${path}`)
        continue
      }
      const isDir = statSync(path).isDirectory()
      const files: string[] = []
      if (isDir) walk(path, skipHidden, files, errors)
      else files.push(path)
      const name = folderName?.trim() || basename(path)
      for (const file of files.sort()) {
        const category = EXT_CATEGORY[extname(file).toLowerCase()] ?? '资料'
        const inner = isDir ? relative(path, file).split(sep).join('/') : basename(file)
        items.push({
          source: file,
          category,
          target: isDir ? `${category}/${name}/${inner}` : `${category}/${inner}`,
          confidence: 0.9,
          suggested_name: basename(file),
          method: 'rule',
        })
      }
    }
    const batchId = `batch-${state.nextBatch++}`
    state.batches[batchId] = { items, written: [], undone: false }
    return { batch_id: batchId, items, stats: { total: items.length }, scan_errors: errors }
  }

  function destination(body: Json): { root: string } | { error: string } {
    const given = String(body.destination_root ?? '').trim()
    if (!given) return { root: libraryRoot() }
    if (!isAbsolute(given)) return { error: '目标根目录必须是绝对路径' }
    return { root: resolve(given) }
  }

  function apply(body: Json, onProgress?: (current: number, total: number, file: string) => Promise<void>) {
    return (async () => {
      const batchId = String(body.batch_id ?? '')
      const batch = state.batches[batchId]
      if (!batch) return unknownBatch(batchId)
      const items = Array.isArray(body.items) ? body.items.filter(isObject) : batch.items
      const dest = destination(body)
      if ('error' in dest) return fail(400, dest.error)
      state.applies.push(body)
      const succeeded: Json[] = []
      const failed: Json[] = []
      const rename = body.on_conflict === 'rename'
      for (let i = 0; i < items.length; i++) {
        const item = items[i]!
        const source = String(item.source ?? '')
        const target = String(item.target ?? '')
        await onProgress?.(i + 1, items.length, source)
        let full = confined(dest.root, target)
        if (!full || full === dest.root) {
          failed.push({ source, target, message: '目标路径无效' })
          continue
        }
        if (!existsSync(source)) {
          failed.push({ source, target, message: '源文件不存在' })
          continue
        }
        let message = '已导入'
        if (existsSync(full)) {
          if (sameContent(source, full)) {
            succeeded.push({ source, target: full, message: '跳过：已存在相同文件' })
            continue
          }
          if (!rename) {
            succeeded.push({ source, target: full, message: '跳过：同名文件已存在' })
            continue
          }
          full = freeName(full)
          message = '重命名导入'
        }
        mkdirSync(dirname(full), { recursive: true })
        copyFileSync(source, full)
        batch.written.push(full)
        succeeded.push({ source, target: full, message })
      }
      batch.undone = false
      const packageDir = confined(dest.root, String(body.package_relative ?? '')) ?? dest.root
      return ok({
        batch_id: batchId,
        success_count: succeeded.length,
        failure_count: failed.length,
        succeeded,
        failed,
        destination_dir: packageDir,
      })
    })()
  }

  function treeNodes(folder: string): { nodes: Json[]; truncated: boolean } {
    const root = libraryRoot()
    const entries = existsSync(folder) ? readdirSync(folder, { withFileTypes: true }) : []
    entries.sort((a, b) => Number(b.isDirectory()) - Number(a.isDirectory()) || a.name.localeCompare(b.name, 'zh-CN'))
    const nodes = entries.slice(0, state.treeLimit).map((entry) => {
      const full = join(folder, entry.name)
      const dir = entry.isDirectory()
      return {
        name: entry.name,
        path: relative(root, full).split(sep).join('/'),
        kind: dir ? 'dir' : 'file',
        size_bytes: dir ? 0 : statSync(full).size,
        child_count: dir ? readdirSync(full).length : 0,
      }
    })
    return { nodes, truncated: entries.length > state.treeLimit }
  }

  async function runStream(req: { raw: import('node:http').IncomingMessage; res: import('node:http').ServerResponse; body: unknown }) {
    const body = isObject(req.body) ? req.body : {}
    const stream = new EventStream(req.raw, req.res, chunking, keepaliveMs(), () => undefined)
    const script = state.script
    const delay = script?.delayMs ?? 0
    let sent = 0
    const send = async (frame: Json) => {
      if (stream.isClosed) return false
      if (script?.closeAfter !== undefined && sent >= script.closeAfter) {
        req.res.destroy()
        return false
      }
      if (delay > 0) await sleep(delay)
      await stream.send(frame)
      sent += 1
      return !stream.isClosed
    }
    if (script?.frames) {
      for (const frame of script.frames) if (!(await send(frame))) return
      await stream.end()
      return
    }
    const paths = Array.isArray(body.paths) ? body.paths.map(String) : []
    const plan = classify(paths, true, typeof body.import_folder_name === 'string' ? body.import_folder_name : undefined)
    if (!(await send({ type: 'scan', total: plan.items.length, errors: plan.scan_errors }))) return
    for (let i = 1; i <= plan.items.length; i++) {
      if (!(await send({ type: 'classify', status: 'progress', completed: i, total: plan.items.length }))) return
    }
    if (plan.items.length === 0 && plan.scan_errors.length > 0) {
      await send({ type: 'error', message: plan.scan_errors[0]! })
      await stream.end()
      return
    }
    if (body.apply === true) {
      const answer = await apply({ batch_id: plan.batch_id }, async (current, total, file) => {
        await send({ type: 'progress', current, total, file })
      })
      if (answer !== 'handled' && (answer.status ?? 200) < 300) {
        await send({ type: 'done', applied: true, ...plan, ...(answer.body as Json) })
      } else if (answer !== 'handled') {
        await send({ type: 'error', message: String((answer.body as Json).detail ?? '导入失败') })
      }
    } else {
      await send({ type: 'done', applied: false, ...plan })
    }
    await stream.end()
  }

  function settingsCategories(settings: Json): string[] {
    const listed = Array.isArray(settings.categories) ? settings.categories.map(String) : []
    const custom = Array.isArray(settings.custom_categories) ? settings.custom_categories.map(String) : []
    return [...new Set([...listed, ...custom, ...state.categories])]
  }

  return {
    get state() {
      return state
    },
    register(routes: Router, control: Router, settings: () => Json) {
      routes
        .add('GET', '/api/library/categories', () => ok({ categories: settingsCategories(settings()) }))
        .add('POST', '/api/library/import-stream', (req) => {
          void runStream(req)
          return 'handled'
        })
        .add('POST', '/api/library/classify', (req) => {
          const body = isObject(req.body) ? req.body : {}
          if (!Array.isArray(body.paths)) return fail(400, '缺少 paths')
          return ok(classify(body.paths.map(String), body.skip_hidden !== false))
        })
        .add('POST', '/api/library/apply', (req) => (isObject(req.body) ? apply(req.body) : fail(400, '请求体必须是 JSON 对象')))
        .add('POST', '/api/library/check-duplicates', (req) => {
          const items = isObject(req.body) && Array.isArray(req.body.items) ? req.body.items.filter(isObject) : []
          let identical = 0
          let conflict = 0
          for (const item of items) {
            const full = confined(libraryRoot(), String(item.target ?? ''))
            if (!full || !existsSync(full)) continue
            if (sameContent(String(item.source ?? ''), full)) identical++
            else conflict++
          }
          return ok({ identical_count: identical, conflict_count: conflict })
        })
        .add('GET', '/api/library/import-target', (req) => {
          const dest = destination({ destination_root: req.query.get('destination_root') ?? '' })
          if ('error' in dest) return fail(400, dest.error)
          const rel = [req.query.get('category') ?? '', req.query.get('folder_name') ?? ''].filter((p) => p.trim()).join('/')
          const full = confined(dest.root, rel)
          if (!full) return fail(400, '路径超出资料库范围')
          const files: string[] = []
          if (existsSync(full) && statSync(full).isDirectory()) walk(full, false, files, [])
          return ok({ exists: existsSync(full), file_count: files.length, path: full })
        })
        .add('GET', '/api/library/tree', (req) => {
          const folder = confined(libraryRoot(), req.query.get('path') ?? '')
          if (!folder) return fail(400, '路径超出资料库范围')
          return ok({ library_root: libraryRoot(), ...treeNodes(folder) })
        })
        .add('POST', '/api/library/undo', (req): Answer => {
          const batchId = isObject(req.body) ? String(req.body.batch_id ?? '') : ''
          const batch = state.batches[batchId]
          if (!batch) return unknownBatch(batchId)
          if (batch.undone) {
            return ok({ batch_id: batchId, undone: false, already_undone: true, failure_count: 0, message: '该批次已撤销' })
          }
          let failures = 0
          for (const file of batch.written) {
            try {
              rmSync(file, { force: true })
            } catch {
              failures++
            }
          }
          const count = batch.written.length
          batch.written = []
          batch.undone = true
          return ok({ batch_id: batchId, undone: true, already_undone: false, failure_count: failures, message: `已撤销 ${count} 个文件` })
        })
      control
        .add('GET', '/__stub/library-import', () => ok(state))
        .add('PUT', '/__stub/library-import', (req) => {
          if (!isObject(req.body)) return fail(400, 'a JSON object is needed')
          Object.assign(state, req.body)
          return ok(state)
        })
    },
    reset() {
      state = seedLibraryImport()
    },
  }
}
