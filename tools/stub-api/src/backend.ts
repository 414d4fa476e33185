// The stand-in for the companion back end `lirn-api`: the endpoints the front end's shell and
// the host use, stateful in memory, with the broad switches tests turn on.
import { isAbsolute, join } from 'node:path'
import { applySwitches, type Switches } from './config'
import { fail, ok, Router, sleep, type Answer, type FaultRule, type Request } from './http'
import { addProjectRoutes } from './projects'
import { addCommonControl, type Service } from './service'
import type { StubProject } from './docCenter'
import { createDownloadWatchExtras } from './downloadWatch'
import { createLibraryImport } from './libraryImport'
import { createNotebookFeatures } from './notebookFeatures'
import { createProjectModeFeatures } from './projectMode'
import { createSnipFeatures, parseCaptureMode } from './snip'
import { deepMerge, localTime, seedBackend, type BackendState } from './state'
import { EventStream } from './streams'
import { createToolbox } from './toolbox'
import { createAssistant } from './assistant'
import { registerLibraryCommands } from './libraryCommands'

export interface BackendOptions {
  dataDir: string
  switches: Switches
  faults: FaultRule[]
  requestLog: string | null
  /** Called by the control route that ends the process. */
  exit: (afterMs: number, code: number) => void
  /** Re-applies the scenario's state over a fresh seed (reset). */
  reseed: (state: BackendState) => void
}

/** The paths the host probes with bare HTTP (no Origin header). */
const HOST_PROBES = new Set(['/api/health', '/api/version', '/api/library/settings', '/api/library/scan-blacklists'])
/** Paths the broad switches never touch. */
const ALWAYS_OPEN = new Set(['/api/health', '/api/version', '/api/cloud/session', '/api/client-log'])

const LIBRARY_WRITABLE = [
  'library_root',
  'import_mode',
  'taxonomy_mode',
  'auto_apply',
  'custom_categories',
  'llm_classify_batch',
  'import_auto_open_detail',
  'import_auto_pin_project',
  'import_detect_app_extensions',
  'import_detect_folder_names',
  'import_sdk_feedback_template',
  'download_watch_enabled',
  'download_watch_paths',
  'download_watch_extensions',
  'download_watch_ignore_suffixes',
  'download_watch_ignore_names',
  'download_watch_stable_ms',
  'download_watch_cooldown_ms',
  'download_watch_background_notify',
  'download_watch_extract_zip',
  'download_watch_keep_zip',
  'download_watch_zip_create_project',
  'qa_enabled',
  'qa_top_k',
  'qa_snippet_bytes',
  'qa_prompt_max_chars',
  'qa_include_pdf',
  'qa_include_office',
  'qa_embedding_enabled',
]

const THEMES = new Set(['light', 'dark', 'system'])

function isObject(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

export function createBackend(options: BackendOptions) {
  const { dataDir, switches } = options
  const startupSwitches: Switches = { ...switches }
  let state = seedBackend(dataDir)
  const streams = new Set<EventStream>()
  const configPath = join(dataDir, 'settings.json')
  const libraryConfigPath = join(dataDir, 'library.json')
  const blacklistPath = join(dataDir, 'scan-blacklists.json')
  const defaultLibraryRoot = join(dataDir, 'library')

  const routes = new Router()
  const control = new Router()
  const service: Service = {
    name: 'api',
    routes,
    control,
    faults: options.faults,
    calls: [],
    requestLog: options.requestLog,
    before: broadSwitches,
  }

  function resolvedRoot(): string {
    const root = String(state.library.library_root ?? '').trim()
    return root && isAbsolute(root) ? root : defaultLibraryRoot
  }

  function libraryReply(): Answer {
    return ok({ settings: { ...state.library, resolved_library_root: resolvedRoot() }, config_path: libraryConfigPath })
  }

  function hasSession(): boolean {
    return !!state.cloudSession?.account_id
  }

  async function broadSwitches(req: Request): Promise<Answer | undefined> {
    if (!req.path.startsWith('/api/')) return undefined
    const hostProbe = HOST_PROBES.has(req.path) && req.method === 'GET' && req.headers.origin === undefined
    if (switches.delayMs > 0 && req.path !== '/api/health') await sleep(switches.delayMs)
    if (switches.outdated !== 'off') {
      const probe = req.path === '/api/library/settings' || req.path === '/api/library/scan-blacklists'
      if (probe || (switches.outdated === 'all' && req.path.startsWith('/api/library/'))) {
        return fail(404, 'Not Found')
      }
    }
    if (ALWAYS_OPEN.has(req.path) || hostProbe) return undefined
    if (switches.configBroken) {
      return fail(503, `配置文件无法读取：${configPath}`, { config_path: configPath })
    }
    const required = switches.sessionRequired
    let refuse = required === 'always' || (required === 'until-pushed' && !hasSession())
    if (typeof required === 'number') {
      refuse = true
      switches.sessionRequired = required > 1 ? required - 1 : 'off'
    }
    if (refuse) return fail(401, '请先登录 Lirn 账号', { code: 'account_required' })
    return undefined
  }

  // ---- settings and shell ----

  routes
    .add('GET', '/api/health', (req) => {
      const mode = switches.health
      if (mode === 'ok') return ok({ status: 'ok' })
      if (typeof mode === 'number') return fail(mode, '后台服务尚未就绪')
      if (mode === 'keep-open') {
        req.res.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' })
        req.res.write('{"status":"ok"}')
        return 'handled'
      }
      return 'handled' // hang: accepted, never answered
    })
    .add('GET', '/api/version', () => ok({ version: switches.version, changelog: state.changelog }))
    .add('GET', '/api/settings', () => ok({ settings: state.settings, config_path: configPath }))
    .add('PATCH', '/api/settings', (req) => {
      if (!isObject(req.body)) return fail(400, '请求体必须是 JSON 对象')
      const patch = { ...req.body }
      if (switches.normalizeSettings && 'ui_theme' in patch && !THEMES.has(String(patch.ui_theme))) {
        patch.ui_theme = 'system'
      }
      Object.assign(state.settings, patch)
      return ok({ settings: state.settings, config_path: configPath })
    })
    .add('GET', '/api/autostart', () => ok(autostartReply()))
    .add('PUT', '/api/autostart', (req) => {
      if (!isObject(req.body) || typeof req.body.enabled !== 'boolean') return fail(400, '缺少 enabled')
      if (!autostartReply().supported) return fail(400, '当前系统不支持开机自启动')
      const enabled = req.body.enabled
      state.autostart.enabled = enabled
      state.autostart.configured = enabled
      state.autostart.launch_command = enabled ? `"${join(dataDir, 'lirn')}"` : ''
      state.settings.run_at_startup = enabled
      return ok(autostartReply())
    })
    .add('POST', '/api/cloud/session', (req) => {
      if (!isObject(req.body)) return fail(400, '请求体必须是 JSON 对象')
      state.cloudSessionPushes.push(req.body)
      const accountId = String(req.body.account_id ?? '')
      state.cloudSession = accountId ? { ...(req.body as BackendState['cloudSession'] & object), account_id: accountId } : null
      return ok()
    })
    .add('POST', '/api/client-log', (req) => {
      state.clientLogs.push(req.body ?? req.rawBody)
      return ok()
    })

  function autostartReply(): BackendState['autostart'] {
    return { ...state.autostart, supported: state.autostart.supported && switches.autostartSupported }
  }

  // ---- recommendations ----

  routes
    .add('GET', '/api/recommend/prefs', () => ok({ prefs: state.recommendPrefs }))
    .add('PATCH', '/api/recommend/prefs', (req) => {
      if (!isObject(req.body)) return fail(400, '请求体必须是 JSON 对象')
      for (const key of ['enabled', 'weekly_enabled'] as const) {
        if (typeof req.body[key] === 'boolean') state.recommendPrefs[key] = req.body[key] as boolean
      }
      return ok({ prefs: state.recommendPrefs })
    })

  // ---- library ----

  routes
    .add('GET', '/api/library/settings', () => libraryReply())
    .add('PUT', '/api/library/settings', (req) => {
      if (!isObject(req.body)) return fail(400, '请求体必须是 JSON 对象')
      const wasWatching = state.library.download_watch_enabled === true
      for (const key of LIBRARY_WRITABLE) if (key in req.body) state.library[key] = req.body[key]
      const watching = state.library.download_watch_enabled === true
      if (wasWatching && !watching) for (const s of streams) void s.send({ type: 'disabled' })
      return libraryReply()
    })
    .add('POST', '/api/library/reveal', (req) => {
      const path = isObject(req.body) ? String(req.body.path ?? '').trim() : ''
      const shown = path || resolvedRoot()
      state.reveals.push(shown)
      return ok({ path: shown })
    })
    .add('GET', '/api/library/search/status', () => ok(state.searchIndex))
    .add('POST', '/api/library/search/reindex', () => {
      state.searchIndex = { ...state.searchIndex, ready: state.searchIndex.doc_count > 0, updated_at: localTime() }
      return ok({ ...state.searchIndex, ok: true, ...state.reindex })
    })
    .add('POST', '/api/library/search/sync-weekly', () => ok(state.weeklySync))
    .add('GET', '/api/library/scan-blacklists', () => ok({ blacklists: state.blacklists, config_path: blacklistPath }))
    .add('PUT', '/api/library/scan-blacklists', (req) => {
      const list = isObject(req.body) ? req.body.blacklists : undefined
      if (!Array.isArray(list)) return fail(400, '缺少 blacklists')
      state.blacklists = list.filter(isObject).map((b) => ({
        id: String(b.id ?? ''),
        name: String(b.name ?? ''),
        app_names: Array.isArray(b.app_names) ? b.app_names.map(String) : [],
        folder_names: Array.isArray(b.folder_names) ? b.folder_names.map(String) : [],
      }))
      return ok({ blacklists: state.blacklists, config_path: blacklistPath })
    })
    .add('DELETE', '/api/library/scan-blacklists/:id', (req) => {
      state.blacklists = state.blacklists.filter((b) => b.id !== req.params.id)
      return ok()
    })

  // ---- download watch ----

  function watchStatus() {
    const enabled = state.library.download_watch_enabled === true
    const paths = (state.library.download_watch_paths as string[] | undefined) ?? []
    const dw = state.downloadWatch
    return {
      running: dw.running ?? (enabled && !dw.last_error),
      last_error: dw.last_error,
      pending_count: dw.pending_count,
      watch_paths: dw.watch_paths ?? (enabled ? (paths.length ? paths : [join(dataDir, 'Downloads')]) : []),
    }
  }

  routes
    .add('GET', '/api/library/download-watch/status', () => ok(watchStatus()))
    .add('GET', '/api/library/download-watch/stream', (req) => {
      const stream = new EventStream(req.raw, req.res, () => switches.streamChunking, switches.keepaliveMs, () =>
        streams.delete(stream),
      )
      streams.add(stream)
      if (state.library.download_watch_enabled !== true) void stream.send({ type: 'disabled' })
      return 'handled'
    })

  const watchExtras = createDownloadWatchExtras(dataDir, streams)
  watchExtras.register(routes, control, () => state.library)

  addProjectRoutes(routes, () => state, join(dataDir, 'projects.json'))
  const notebookFeatures = createNotebookFeatures(dataDir, () => state.projectStore.projects as unknown as StubProject[])
  notebookFeatures.register(routes, control)
  const projectMode = createProjectModeFeatures(dataDir, () => state)
  projectMode.register(routes, control)
  const libraryImport = createLibraryImport(resolvedRoot, () => switches.streamChunking, () => switches.keepaliveMs)
  libraryImport.register(routes, control, () => state.library)
  const toolbox = createToolbox()
  toolbox.register(routes, control)
  const snips = createSnipFeatures(
    dataDir,
    parseCaptureMode(process.env.LIRN_STUB_SNIP_CAPTURE, Boolean(process.env.DISPLAY)),
    process.env.LIRN_STUB_CAPTURE_HELPER || undefined,
  )
  snips.register(routes, control)
  const assistant = createAssistant({
    hasSession,
    configPath: join(dataDir, 'ai-settings.json'),
    chunking: () => switches.streamChunking,
  })
  assistant.register(routes, control)
  registerLibraryCommands(routes, () => state.library, () => state.weeklySync)

  // ---- control ----

  addCommonControl(service)
  control
    .add('GET', '/__stub/state', () => ok({ state, switches, streams: streams.size }))
    .add('PATCH', '/__stub/state', (req) => {
      if (!isObject(req.body)) return fail(400, 'a JSON object is needed')
      deepMerge(state as unknown as Record<string, unknown>, req.body)
      return ok({ state })
    })
    .add('POST', '/__stub/reset', () => {
      state = seedBackend(dataDir)
      notebookFeatures.reset()
      projectMode.reset()
      libraryImport.reset()
      toolbox.reset()
      snips.reset()
      assistant.reset()
      watchExtras.reset()
      options.reseed(state)
      Object.assign(switches, startupSwitches)
      service.faults.length = 0
      service.calls.length = 0
      return ok()
    })
    .add('POST', '/__stub/switches', (req) => {
      if (!isObject(req.body)) return fail(400, 'a JSON object is needed')
      try {
        applySwitches(switches, req.body)
      } catch (error) {
        return fail(400, (error as Error).message)
      }
      return ok({ switches })
    })
    .add('POST', '/__stub/download-watch/emit', async (req) => {
      const body = isObject(req.body) ? req.body : {}
      const frame = isObject(body.frame)
        ? body.frame
        : { type: 'detected', path: body.path, name: body.name, size_bytes: body.size_bytes ?? 0 }
      const to = body.to === 'page' || body.to === 'host' ? body.to : 'all'
      // A dismissed path is not reported again until its cool-down has passed.
      if (typeof frame.path === 'string' && watchExtras.coolingDown(frame.path)) return ok({ sent: 0, suppressed: true })
      const sentAt = Date.now()
      let sent = 0
      for (const s of streams) {
        if (to === 'page' && !s.hasOrigin) continue
        if (to === 'host' && s.hasOrigin) continue
        await s.send(frame)
        sent += 1
      }
      return ok({ sent, sentAt })
    })
    .add('POST', '/__stub/exit', (req) => {
      const body = isObject(req.body) ? req.body : {}
      options.exit(Number(body.afterMs) || 0, Number(body.code) || 0)
      return ok()
    })

  return {
    service,
    get state() {
      return state
    },
  }
}
