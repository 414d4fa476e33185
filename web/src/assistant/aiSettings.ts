// The AI settings record every AI view shares, the chat modes, and the rules that say whether the
// chat can send yet and which texts say what is missing.
import { releaseChannel } from '../shell/release/releaseChannel'

export type ChatMode = 'daily' | 'knowledge' | 'library'
export type AiProviderMode = 'hosted' | 'byok'

export interface AiSettings {
  ima_client_id: string
  ima_api_key: string
  knowledge_base_id: string
  knowledge_base_name: string
  llm_base_url: string
  llm_api_key: string
  llm_model: string
  embedding_base_url: string
  embedding_api_key: string
  embedding_model: string
  vision_base_url: string
  vision_api_key: string
  vision_model: string
  ai_provider_mode: AiProviderMode
  sidebar_collapsed: boolean
  sidebar_width: number
  chat_mode: ChatMode
  top_k: number
  /** Reply only: false while the back end cannot reach the model yet. */
  llm_ready?: boolean
}

export type AiLayout = Pick<AiSettings, 'sidebar_collapsed' | 'sidebar_width' | 'chat_mode'>

/** Addresses shown as defaults and placeholders; build settings. */
export const DEFAULT_LLM_BASE_URL: string = import.meta.env.VITE_LIRN_DEFAULT_LLM_BASE_URL ?? 'https://api.deepseek.com'
export const RECOMMENDED_EMBEDDING_BASE_URL: string =
  import.meta.env.VITE_LIRN_EMBEDDING_BASE_URL ?? 'https://api.siliconflow.cn/v1'
export const IMA_CONSOLE_URL: string = import.meta.env.VITE_LIRN_IMA_CONSOLE_URL ?? 'https://ima.qq.com'

export const DEFAULT_LLM_MODEL = 'deepseek-chat'
export const DEFAULT_EMBEDDING_MODEL = 'BAAI/bge-m3'
export const DEFAULT_VISION_MODEL = 'deepseek-ai/DeepSeek-OCR'

export function defaultProviderMode(): AiProviderMode {
  return releaseChannel().toLowerCase() === 'stable' ? 'hosted' : 'byok'
}

export const DEFAULT_AI_SETTINGS: Readonly<AiSettings> = Object.freeze({
  ima_client_id: '',
  ima_api_key: '',
  knowledge_base_id: '',
  knowledge_base_name: '',
  llm_base_url: DEFAULT_LLM_BASE_URL,
  llm_api_key: '',
  llm_model: DEFAULT_LLM_MODEL,
  embedding_base_url: '',
  embedding_api_key: '',
  embedding_model: DEFAULT_EMBEDDING_MODEL,
  vision_base_url: '',
  vision_api_key: '',
  vision_model: DEFAULT_VISION_MODEL,
  ai_provider_mode: defaultProviderMode(),
  sidebar_collapsed: false,
  sidebar_width: 420,
  chat_mode: 'daily',
  top_k: 5,
})

export const CHAT_MODE_LABELS: Record<ChatMode, string> = { knowledge: '知识库', daily: '日常', library: '资料库' }
export const CHAT_MODE_OPTIONS: Array<{ value: ChatMode; label: string }> = (['daily', 'knowledge', 'library'] as const).map(
  (value) => ({ value, label: CHAT_MODE_LABELS[value] }),
)

export function parseChatMode(value: unknown): ChatMode | undefined {
  return value === 'knowledge' || value === 'daily' || value === 'library' ? value : undefined
}
export const isKnowledgeMode = (mode: unknown) => mode === 'knowledge'
export const isLibraryMode = (mode: unknown) => mode === 'library'
export const isRetrievalMode = (mode: unknown) => isKnowledgeMode(mode) || isLibraryMode(mode)
export const isHostedProvider = (mode: unknown) => mode === 'hosted'

export interface ChatReadinessContext {
  cloudLoggedIn?: boolean
}

const blank = (value: unknown) => typeof value !== 'string' || value.trim() === ''

export function missingLlmFields(settings: AiSettings, context: ChatReadinessContext = {}): string[] {
  const missing: string[] = []
  if (isHostedProvider(settings.ai_provider_mode)) {
    if (blank(settings.llm_model)) missing.push('LLM 模型')
    if (context.cloudLoggedIn === false || settings.llm_ready === false) missing.push('Lirn 账号登录')
    return missing
  }
  if (blank(settings.llm_base_url)) missing.push('LLM 接口地址')
  if (blank(settings.llm_api_key)) missing.push('LLM API Key')
  if (blank(settings.llm_model)) missing.push('LLM 模型')
  return missing
}

export function missingChatFields(settings: AiSettings, context: ChatReadinessContext = {}): string[] {
  const missing: string[] = []
  if (isKnowledgeMode(settings.chat_mode)) {
    if (blank(settings.ima_client_id)) missing.push('IMA Client ID')
    if (blank(settings.ima_api_key)) missing.push('IMA API Key')
    if (blank(settings.knowledge_base_id)) missing.push('知识库')
  }
  return missing.concat(missingLlmFields(settings, context))
}

export function missingTestFields(settings: AiSettings): string[] {
  return isHostedProvider(settings.ai_provider_mode) ? [] : missingLlmFields(settings)
}

export function chatSetupHint(settings: AiSettings, context: { cloudLoggedIn: boolean; libraryMode: boolean }): string {
  const missing = missingChatFields(settings, context)
  if (missing.length === 0) return ''
  const tail = context.libraryMode
    ? '也可直接输入「新增周报类」管理资料库类目。'
    : '资料库类目管理无需 LLM，可直接输入「新增周报类」。'
  const hosted = isHostedProvider(settings.ai_provider_mode)
  if (hosted && !context.cloudLoggedIn) return `请先登录 Lirn 账号后再使用 AI；${tail}`
  if (hosted && settings.llm_ready === false) return `登录会话尚未同步到本地服务，请稍候重试或重新打开设置；${tail}`
  if (hosted) return `请先完成 Lirn 助手配置（${missing.join('、')}）；${tail}`
  if (context.libraryMode) return `请先完成 LLM 配置；${tail}`
  return `请先完成 Lirn 助手配置；${tail}`
}

export function chatSetupWarning(settings: AiSettings, context: { cloudLoggedIn: boolean }): string {
  const missing = missingChatFields(settings, context)
  if (missing.length === 0) return ''
  const hosted = isHostedProvider(settings.ai_provider_mode)
  if (hosted && !context.cloudLoggedIn) return '请先登录 Lirn 账号后再使用 AI'
  if (hosted && settings.llm_ready === false) return '登录会话尚未同步，请稍候再试或打开设置刷新'
  return `请先完成助手配置：${missing.join('、')}`
}

const trimmedOr = (value: unknown, fallback: string) => {
  const text = typeof value === 'string' ? value.trim() : ''
  return text || fallback
}
const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '')

/** The record the settings dialog saves: its form, cleaned, with the layout of the last load. */
export function normalizeAiSettingsForSave(form: AiSettings, layout: AiLayout): AiSettings {
  const provider = form.ai_provider_mode === 'hosted' || form.ai_provider_mode === 'byok' ? form.ai_provider_mode : defaultProviderMode()
  const { llm_ready: _ready, ...fields } = form
  return {
    ...fields,
    llm_base_url: trimmedOr(form.llm_base_url, DEFAULT_LLM_BASE_URL),
    llm_model: trimmedOr(form.llm_model, DEFAULT_LLM_MODEL),
    embedding_base_url: trimmed(form.embedding_base_url),
    embedding_api_key: trimmed(form.embedding_api_key),
    embedding_model: trimmedOr(form.embedding_model, DEFAULT_EMBEDDING_MODEL),
    vision_base_url: trimmed(form.vision_base_url),
    vision_api_key: trimmed(form.vision_api_key),
    vision_model: trimmedOr(form.vision_model, DEFAULT_VISION_MODEL),
    ai_provider_mode: provider,
    sidebar_collapsed: layout.sidebar_collapsed,
    sidebar_width: layout.sidebar_width,
    chat_mode: layout.chat_mode,
  }
}

/** The defaults overlaid with a stored record (a missing provider gives the build's default). */
export function settingsFromReply(reply: Partial<AiSettings> | undefined): AiSettings {
  const merged = { ...DEFAULT_AI_SETTINGS, ...(reply ?? {}) } as AiSettings
  if (reply?.ai_provider_mode === undefined) merged.ai_provider_mode = defaultProviderMode()
  return merged
}
