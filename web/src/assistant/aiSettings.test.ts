import { describe, expect, it } from 'vitest'
import {
  DEFAULT_AI_SETTINGS,
  DEFAULT_LLM_BASE_URL,
  chatSetupHint,
  chatSetupWarning,
  missingChatFields,
  missingLlmFields,
  missingTestFields,
  normalizeAiSettingsForSave,
  settingsFromReply,
  type AiSettings,
} from './aiSettings'

const record = (over: Partial<AiSettings>): AiSettings => ({ ...DEFAULT_AI_SETTINGS, ...over })
const byokReady = record({ ai_provider_mode: 'byok', llm_api_key: 'sk-1' })
const hosted = record({ ai_provider_mode: 'hosted' })

describe('what the chat still needs', () => {
  it.each([
    ['byok, all set', byokReady, {}, []],
    ['byok, blank address, key and model', record({ ai_provider_mode: 'byok', llm_base_url: ' ', llm_model: '' }), {}, ['LLM 接口地址', 'LLM API Key', 'LLM 模型']],
    ['hosted, logged in and ready', hosted, { cloudLoggedIn: true }, []],
    ['hosted, signed out', hosted, { cloudLoggedIn: false }, ['Lirn 账号登录']],
    ['hosted, no context and no llm_ready (counts as ready)', hosted, {}, []],
    ['hosted, session not at the back end', record({ ai_provider_mode: 'hosted', llm_ready: false, llm_model: ' ' }), { cloudLoggedIn: true }, ['LLM 模型', 'Lirn 账号登录']],
  ])('missingLlmFields: %s', (_name, settings, context, expected) => {
    expect(missingLlmFields(settings, context)).toEqual(expected)
  })

  it('the knowledge mode asks for the IMA fields first, then the model', () => {
    const s = record({ ai_provider_mode: 'hosted', chat_mode: 'knowledge', llm_model: '', llm_ready: false })
    expect(missingChatFields(s, { cloudLoggedIn: true })).toEqual(['IMA Client ID', 'IMA API Key', '知识库', 'LLM 模型', 'Lirn 账号登录'])
    expect(missingChatFields({ ...s, chat_mode: 'library' }, { cloudLoggedIn: true })).toEqual(['LLM 模型', 'Lirn 账号登录'])
  })

  it('the connection test needs nothing with the hosted provider', () => {
    expect(missingTestFields(record({ ai_provider_mode: 'hosted', llm_model: '' }))).toEqual([])
    expect(missingTestFields(record({ ai_provider_mode: 'byok' }))).toEqual(['LLM API Key'])
  })
})

describe('setup texts', () => {
  const dailyTail = '资料库类目管理无需 LLM，可直接输入「新增周报类」。'
  const libraryTail = '也可直接输入「新增周报类」管理资料库类目。'
  it.each([
    ['ready', byokReady, true, false, ''],
    ['hosted, signed out', hosted, false, false, `请先登录 Lirn 账号后再使用 AI；${dailyTail}`],
    ['hosted, not synced', record({ ai_provider_mode: 'hosted', llm_ready: false }), true, true, `登录会话尚未同步到本地服务，请稍候重试或重新打开设置；${libraryTail}`],
    ['hosted, model missing', record({ ai_provider_mode: 'hosted', llm_model: '' }), true, false, `请先完成 Lirn 助手配置（LLM 模型）；${dailyTail}`],
    ['byok in the library mode', record({ ai_provider_mode: 'byok' }), true, true, `请先完成 LLM 配置；${libraryTail}`],
    ['byok elsewhere', record({ ai_provider_mode: 'byok' }), true, false, `请先完成 Lirn 助手配置；${dailyTail}`],
  ])('chatSetupHint: %s', (_name, settings, cloudLoggedIn, libraryMode, expected) => {
    expect(chatSetupHint(settings, { cloudLoggedIn, libraryMode })).toBe(expected)
  })

  it.each([
    [byokReady, true, ''],
    [hosted, false, '请先登录 Lirn 账号后再使用 AI'],
    [record({ ai_provider_mode: 'hosted', llm_ready: false }), true, '登录会话尚未同步，请稍候再试或打开设置刷新'],
    [record({ ai_provider_mode: 'byok', chat_mode: 'knowledge', llm_api_key: 'k' }), true, '请先完成助手配置：IMA Client ID、IMA API Key、知识库'],
  ])('chatSetupWarning %#', (settings, cloudLoggedIn, expected) => {
    expect(chatSetupWarning(settings, { cloudLoggedIn })).toBe(expected)
  })
})

describe('normalizeAiSettingsForSave', () => {
  const layout = { sidebar_collapsed: true, sidebar_width: 512, chat_mode: 'library' as const }

  it('cleans the addresses and models, keeps keys as typed, and takes the layout of the last load', () => {
    const form = record({
      ai_provider_mode: 'mystery' as AiSettings['ai_provider_mode'],
      llm_base_url: '  ',
      llm_model: ' ',
      llm_api_key: ' sk key ',
      ima_api_key: ' ima ',
      embedding_base_url: '  https://emb.example/v1 ',
      embedding_model: '',
      vision_model: ' ',
      sidebar_width: 999,
      chat_mode: 'daily',
      llm_ready: false,
    })
    const saved = normalizeAiSettingsForSave(form, layout)
    expect(saved).toMatchObject({
      ai_provider_mode: 'byok', // the beta channel's default
      llm_base_url: DEFAULT_LLM_BASE_URL,
      llm_model: 'deepseek-chat',
      llm_api_key: ' sk key ',
      ima_api_key: ' ima ',
      embedding_base_url: 'https://emb.example/v1',
      embedding_model: 'BAAI/bge-m3',
      vision_model: 'deepseek-ai/DeepSeek-OCR',
      ...layout,
    })
    expect(saved).not.toHaveProperty('llm_ready')
  })

  it('a reply without a provider gets the build default; one without llm_ready stays without', () => {
    const { ai_provider_mode: _p, ...rest } = record({ ai_provider_mode: 'hosted' })
    const s = settingsFromReply(rest)
    expect(s.ai_provider_mode).toBe('byok')
    expect(s.llm_ready).toBeUndefined()
  })
})
