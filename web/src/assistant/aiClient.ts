// The client of the back end's AI endpoints: settings, knowledge bases, the model test, chat
// sessions per mode and the streamed chat answer. Failures are plain errors carrying the back
// end's `detail` text.
import { apiUrl, plainRequestError } from '../shell/api/api'
import { readEventStream } from '../shell/api/eventStream'
import type { AiSettings, ChatMode } from './aiSettings'

export interface AiSettingsReply {
  settings: AiSettings
  config_path: string
}

export interface KnowledgeBase {
  id: string
  name: string
  description: string
}

export interface ChatSource {
  source_kind?: 'glossary' | 'knowledge' | 'library' | string
  title?: string
  path?: string
  doc_id?: string
  highlight?: string
}

export interface ChatTurn {
  role: string
  content: string
}

export interface ChatSession {
  id: string
  title: string
  mode: ChatMode
  messages: ChatTurn[]
  llm_history: ChatTurn[]
  updated_at: string
  /** Set by the main view when it hands over a session from a finished work record. */
  message_count?: number
}

export interface ChatSessionList {
  sessions: ChatSession[]
  active_id: string
  config_path: string
}

export interface ChatStreamRequest {
  question: string
  mode: ChatMode
  history?: ChatTurn[]
  include_projects: true
  category?: string
}

export interface DesktopClassifyPayload {
  mode?: 'pending_confirm' | 'applied' | 'cancelled'
  by_category?: Record<string, number>
  preview?: {
    summary?: { by_category?: Record<string, number> }
    entries?: Array<{ action?: string; path?: string; name?: string; category_name?: string }>
  }
  success_count?: number
  failure_count?: number
  undone?: boolean
}

export type ChatStreamFrame =
  | { type: 'meta'; sources?: ChatSource[]; phase?: string }
  | { type: 'delta'; delta?: string }
  | { type: 'tool_start'; name?: string; display_name?: string }
  | { type: 'tool_end'; name?: string; display_name?: string; ok?: boolean }
  | {
      type: 'done'
      answer?: string
      question?: string
      mode?: string
      sources?: ChatSource[]
      desktop_classify?: DesktopClassifyPayload | null
      refresh_projects?: boolean
      project_mode_id?: string | null
    }
  | { type: 'error'; message?: string }

export interface ChatSessionChanges {
  messages: ChatTurn[]
  llm_history?: ChatTurn[]
  title: string
}

type AiRequestInit = Omit<RequestInit, 'headers'> & { headers?: Record<string, string> }

export async function aiRequest<T = unknown>(path: string, init: AiRequestInit = {}): Promise<T> {
  const { headers, ...rest } = init
  const response = await fetch(apiUrl(path), { ...rest, headers: { 'Content-Type': 'application/json', ...headers } })
  if (!response.ok) throw await plainRequestError(response)
  return (await response.json()) as T
}

const jsonBody = (method: string, body: unknown): AiRequestInit => ({ method, body: JSON.stringify(body) })
const modeQuery = (mode: ChatMode) => new URLSearchParams({ mode }).toString()

export const fetchAiSettings = () => aiRequest<AiSettingsReply>('/api/ai/settings')
export const saveAiSettings = (settings: AiSettings) => aiRequest<AiSettingsReply>('/api/ai/settings', jsonBody('PUT', settings))
export const listKnowledgeBases = (clientId: string, apiKey: string) =>
  aiRequest<{ items?: KnowledgeBase[] }>('/api/ai/knowledge-bases', jsonBody('POST', { ima_client_id: clientId, ima_api_key: apiKey }))
export const testLlmConnection = (s: Pick<AiSettings, 'llm_base_url' | 'llm_api_key' | 'llm_model'>) =>
  aiRequest<{ message?: string }>(
    '/api/ai/llm/test',
    jsonBody('POST', { llm_base_url: s.llm_base_url, llm_api_key: s.llm_api_key, llm_model: s.llm_model }),
  )
export const listChatSessions = (mode: ChatMode) => aiRequest<ChatSessionList>(`/api/ai/sessions?${modeQuery(mode)}`)
export const getActiveChatSession = (mode: ChatMode) =>
  aiRequest<{ session: ChatSession }>(`/api/ai/sessions/active?${modeQuery(mode)}`)
export const activateChatSession = (id: string) =>
  aiRequest<{ session: ChatSession; mode: ChatMode }>('/api/ai/sessions/active', jsonBody('PUT', { session_id: id }))
export const createChatSession = (mode: ChatMode) => aiRequest<{ session: ChatSession }>('/api/ai/sessions', jsonBody('POST', { mode }))
export const updateChatSession = (id: string, changes: ChatSessionChanges) =>
  aiRequest<{ session: ChatSession }>(`/api/ai/sessions/${encodeURIComponent(id)}`, jsonBody('PUT', changes))

/** The streamed answer, frame by frame; an abort ends the sequence with an "AbortError". */
export async function* streamChat(request: ChatStreamRequest, signal?: AbortSignal): AsyncGenerator<ChatStreamFrame> {
  const response = await fetch(apiUrl('/api/ai/chat/stream'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(request),
    signal,
  })
  if (!response.ok) throw await plainRequestError(response)
  for await (const frame of readEventStream(response, signal)) yield frame as ChatStreamFrame
}
