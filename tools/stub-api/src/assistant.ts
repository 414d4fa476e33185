// The stand-in's AI assistant: the AI settings record, knowledge bases, the model test, chat
// sessions per mode with one active session each, and the chat stream, whose frames tests script
// (with delays, an error frame, or a close without a final frame).
import { fail, ok, sleep, type Router } from './http'
import { localTime } from './state'
import { EventStream } from './streams'
import type { StreamChunking } from './config'

type Json = Record<string, unknown>
const MODES = ['daily', 'knowledge', 'library'] as const
type Mode = (typeof MODES)[number]

/** The front end's built-in default model address; the record starts with it. */
export const DEFAULT_LLM_BASE_URL = 'https://api.deepseek.com'

export interface ChatScriptStep {
  /** Wait this long before the frame. */
  delayMs?: number
  /** The frame as sent; without one the step only waits. */
  frame?: Json
}

export interface ChatScript {
  steps: ChatScriptStep[]
  /** After the last step: close the stream (default) or keep it open until the page leaves. */
  end?: 'close' | 'hold'
  /** Answer this status with a `detail` text instead of a stream. */
  failStatus?: number
  failDetail?: string
}

export interface ChatSessionRecord {
  id: string
  title: string
  mode: Mode
  messages: Array<{ role: string; content: string }>
  llm_history: Array<{ role: string; content: string }>
  updated_at: string
}

export interface AssistantState {
  settings: Json
  /** `llm_ready` of the settings reply: "auto" is false for the hosted provider until a session was pushed. */
  llmReady: boolean | 'auto'
  knowledgeBases: Array<{ id: string; name: string; description: string }> | { failStatus: number; detail: string }
  llmTest: { message?: string } | { failStatus: number; detail: string }
  sessions: ChatSessionRecord[]
  activeIds: Partial<Record<Mode, string>>
  nextSessionId: number
  /** PUT of the active session answers this mode instead of the session's. */
  mismatchMode: Mode | null
  /** Scripts for the next chat streams, first in first out; without one the default answer runs. */
  chatScripts: ChatScript[]
  /** Every chat request body, in order. */
  chatRequests: Json[]
  /** Every settings PUT body, in order. */
  settingsWrites: Json[]
}

export function defaultAiSettings(): Json {
  return {
    ima_client_id: '',
    ima_api_key: '',
    knowledge_base_id: '',
    knowledge_base_name: '',
    llm_base_url: DEFAULT_LLM_BASE_URL,
    llm_api_key: '',
    llm_model: 'deepseek-chat',
    embedding_base_url: '',
    embedding_api_key: '',
    embedding_model: 'BAAI/bge-m3',
    vision_base_url: '',
    vision_api_key: '',
    vision_model: 'deepseek-ai/DeepSeek-OCR',
    ai_provider_mode: 'byok',
    sidebar_collapsed: false,
    sidebar_width: 420,
    chat_mode: 'daily',
    top_k: 5,
  }
}

export function seedAssistant(): AssistantState {
  return {
    settings: defaultAiSettings(),
    llmReady: 'auto',
    knowledgeBases: [
      { id: 'kb-1', name: '产品文档', description: '' },
      { id: 'kb-2', name: '技术笔记', description: '' },
    ],
    llmTest: { message: '连接成功：deepseek-chat' },
    sessions: [],
    activeIds: {},
    nextSessionId: 1,
    mismatchMode: null,
    chatScripts: [],
    chatRequests: [],
    settingsWrites: [],
  }
}

function isObject(value: unknown): value is Json {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

const isMode = (value: unknown): value is Mode => MODES.includes(value as Mode)

/** The answer of an unscripted question: progress frames, the text in pieces, then "done". */
export function defaultChatScript(request: Json): ChatScript {
  const question = String(request.question ?? '')
  const mode = isMode(request.mode) ? request.mode : 'daily'
  const sources =
    mode === 'library'
      ? [
          { source_kind: 'library', title: 'readme.md', path: '文档/说明/readme.md', highlight: '# 说明' },
          { source_kind: 'glossary', title: '周报', path: '名词库/周报' },
        ]
      : mode === 'knowledge'
        ? [{ source_kind: 'knowledge', title: '产品文档 · 概览', doc_id: 'kb-doc-1' }]
        : []
  const answer = `关于「${question}」：这是一个示例回答。\n\n- 第一点\n- 第二点`
  const steps: ChatScriptStep[] = []
  if (mode !== 'daily') {
    steps.push({ frame: { type: 'meta', phase: 'searching_files', sources: [] } })
    steps.push({ delayMs: 20, frame: { type: 'meta', phase: 'files', sources } })
  }
  for (const piece of answer.match(/[\s\S]{1,6}/g) ?? []) steps.push({ delayMs: 10, frame: { type: 'delta', delta: piece } })
  steps.push({ frame: { type: 'done', answer, question, mode, sources, refresh_projects: false } })
  return { steps }
}

export function createAssistant(options: {
  hasSession: () => boolean
  configPath: string
  chunking: () => StreamChunking
}) {
  let state = seedAssistant()

  function settingsReply() {
    const settings: Json = { ...state.settings }
    const ready = state.llmReady === 'auto' ? settings.ai_provider_mode !== 'hosted' || options.hasSession() : state.llmReady
    settings.llm_ready = ready
    return ok({ settings, config_path: options.configPath })
  }

  function newSession(mode: Mode): ChatSessionRecord {
    const session: ChatSessionRecord = {
      id: `s${state.nextSessionId++}`,
      title: '',
      mode,
      messages: [],
      llm_history: [],
      updated_at: localTime(),
    }
    state.sessions.push(session)
    state.activeIds[mode] = session.id
    return session
  }

  function activeSession(mode: Mode): ChatSessionRecord {
    const id = state.activeIds[mode]
    return state.sessions.find((s) => s.id === id && s.mode === mode) ?? newSession(mode)
  }

  const sessionsPath = options.configPath.replace(/[^/\\]+$/, 'ai-sessions.json')

  return {
    get state() {
      return state
    },
    reset() {
      state = seedAssistant()
    },
    register(routes: Router, control: Router) {
      routes
        .add('GET', '/api/ai/settings', () => settingsReply())
        .add('PUT', '/api/ai/settings', (req) => {
          if (!isObject(req.body)) return fail(400, '请求体必须是 JSON 对象')
          state.settingsWrites.push(req.body)
          const { llm_ready: _ready, ...fields } = req.body
          state.settings = { ...defaultAiSettings(), ...fields }
          return settingsReply()
        })
        .add('POST', '/api/ai/knowledge-bases', () => {
          const kb = state.knowledgeBases
          if (!Array.isArray(kb)) return fail(kb.failStatus, kb.detail)
          return ok({ items: kb })
        })
        .add('POST', '/api/ai/llm/test', () => {
          const t = state.llmTest
          if ('failStatus' in t) return fail(t.failStatus, t.detail)
          return ok(t)
        })
        .add('GET', '/api/ai/sessions', (req) => {
          const mode = req.query.get('mode')
          const sessions = isMode(mode) ? state.sessions.filter((s) => s.mode === mode) : state.sessions
          const ordered = [...sessions].sort((a, b) => b.updated_at.localeCompare(a.updated_at))
          return ok({ sessions: ordered, active_id: isMode(mode) ? (state.activeIds[mode] ?? '') : '', config_path: sessionsPath })
        })
        .add('GET', '/api/ai/sessions/active', (req) => {
          const mode = req.query.get('mode')
          if (!isMode(mode)) return fail(400, `未知模式：${mode ?? ''}`)
          return ok({ session: activeSession(mode) })
        })
        .add('PUT', '/api/ai/sessions/active', (req) => {
          const id = isObject(req.body) ? String(req.body.session_id ?? '') : ''
          const session = state.sessions.find((s) => s.id === id)
          if (!session) return fail(404, `会话不存在：${id}`)
          state.activeIds[session.mode] = session.id
          return ok({ session, mode: state.mismatchMode ?? session.mode })
        })
        .add('POST', '/api/ai/sessions', (req) => {
          const mode = isObject(req.body) ? req.body.mode : undefined
          if (!isMode(mode)) return fail(400, `未知模式：${String(mode ?? '')}`)
          return ok({ session: newSession(mode) })
        })
        .add('PUT', '/api/ai/sessions/:id', (req) => {
          const session = state.sessions.find((s) => s.id === req.params.id)
          if (!session) return fail(404, `会话不存在：${req.params.id}`)
          if (!isObject(req.body) || !Array.isArray(req.body.messages)) return fail(400, '缺少 messages')
          session.messages = req.body.messages as ChatSessionRecord['messages']
          if (Array.isArray(req.body.llm_history)) session.llm_history = req.body.llm_history as ChatSessionRecord['llm_history']
          session.title = typeof req.body.title === 'string' ? req.body.title.trim() : session.title
          session.updated_at = localTime()
          return ok({ session })
        })
        .add('POST', '/api/ai/chat/stream', async (req) => {
          const body = isObject(req.body) ? req.body : {}
          state.chatRequests.push(body)
          const script = state.chatScripts.shift() ?? defaultChatScript(body)
          if (script.failStatus) return fail(script.failStatus, script.failDetail ?? '请求失败')
          const stream = new EventStream(req.raw, req.res, options.chunking, 0, () => undefined)
          for (const step of script.steps) {
            if (step.delayMs) await sleep(step.delayMs)
            if (stream.isClosed) return 'handled'
            if (step.frame) await stream.send(step.frame)
          }
          if (script.end !== 'hold') await stream.end()
          return 'handled'
        })

      control
        .add('GET', '/__stub/ai', () => ok({ state }))
        .add('PATCH', '/__stub/ai', (req) => {
          if (!isObject(req.body)) return fail(400, 'a JSON object is needed')
          Object.assign(state, req.body)
          return ok({ state })
        })
        .add('POST', '/__stub/ai/chat-scripts', (req) => {
          const list = Array.isArray(req.body) ? req.body : [req.body]
          for (const script of list) if (isObject(script)) state.chatScripts.push(script as unknown as ChatScript)
          return ok({ queued: state.chatScripts.length })
        })
    },
  }
}
