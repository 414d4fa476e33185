// One entry of the assistant's conversation and the pure rules around it: which entries are
// stored, the session title, how stream frames change the answer, and the status texts.
import { toRaw } from 'vue'
import type { ChatSource, ChatStreamFrame, ChatTurn, DesktopClassifyPayload } from './aiClient'
import { isRetrievalMode, type ChatMode } from './aiSettings'
import type { LirnRecommendRecord, RecommendAction } from '../main-window/recommendations'

/** A recommendation shown in the conversation: the record of the main window's recommendation rules. */
export type { LirnRecommendRecord, RecommendAction } from '../main-window/recommendations'

/** A user's request to sort a folder, file or download into the library. */
export interface LibraryImportUserCard {
  folderName: string
  folderPath: string
  fileCount: number
  kind: 'folder' | 'file' | 'download'
}

export interface LibraryImportFailedRow {
  name: string
  category: string
  target: string
  success: false
  message: string
}

/** The outcome of an applied import. */
export interface LibraryImportResultCard {
  folderName: string
  successCount: number
  failureCount: number
  batchId: string
  targetPath: string
  failedRows: LibraryImportFailedRow[]
  undone?: boolean
}

/** An offer under a library answer to update part of the library index. */
export interface LibrarySyncOffer {
  topic: string
  hasHits: boolean
  kind: 'weekly' | 'prefix'
  pathPrefix?: string
  buttonLabel: string
  hint: string
}

export interface ChatMessage {
  role: 'user' | 'assistant'
  content: string
  /** Counts the pieces added to a streaming answer that has text already: those grow `content`
   *  without telling its readers, so a reader that follows every piece reads this too. */
  textVersion?: number
  streaming?: boolean
  sources?: ChatSource[]
  toolStatus?: string
  libraryPhase?: string
  libraryImportUser?: LibraryImportUserCard
  libraryImportResult?: LibraryImportResultCard
  desktopClassify?: DesktopClassifyPayload
  librarySyncOffer?: LibrarySyncOffer
  lirnRecommend?: LirnRecommendRecord
}

/** What a message's bubble is drawn from (the row adds its speaker and status line). */
export interface ChatBubbleProps {
  role: 'user' | 'assistant'
  /** The text, or a function that reads it: a streaming answer hands on a reader, so that only the
   *  answer's Markdown view follows each new piece and the bubble around it stays as it is. */
  content: string | (() => string)
  streaming?: boolean
  sources?: ChatSource[]
  libraryImportUser?: LibraryImportUserCard
  libraryImportResult?: LibraryImportResultCard
  desktopClassify?: DesktopClassifyPayload
  librarySyncOffer?: LibrarySyncOffer
  librarySyncBusy?: boolean
  recommendActions?: RecommendAction[]
  recommendReasonLabel?: string
  recommendActionsDisabled?: boolean
}

/** The events a bubble passes up from its cards and answer body. */
export interface ChatBubbleEvents {
  'import-undone': [batchId: string]
  'desktop-classify-updated': [payload: DesktopClassifyPayload]
  'library-sync': []
  'recommend-action': [id: string]
}

export const NEW_CHAT_TITLE = '新对话'
export const STOPPED_TEXT = '（已停止回答）'
/** Shown when an answer's stream closed before it said it was finished. */
export const INTERRUPTED_TEXT = '（回答中断，连接已关闭）'

export function isPersistable(message: ChatMessage): boolean {
  return (
    !message.streaming &&
    !message.libraryImportUser &&
    !message.libraryImportResult &&
    !message.desktopClassify &&
    !message.lirnRecommend
  )
}

export function persistableTurns(messages: readonly ChatMessage[]): ChatTurn[] {
  return messages.filter(isPersistable).map(({ role, content }) => ({ role, content }))
}

export function sessionTitleFrom(input: string): string {
  const flat = input.replace(/\r?\n/g, ' ')
  const chars = Array.from(flat)
  return chars.length <= 24 ? flat : `${chars.slice(0, 23).join('')}…`
}

const notGlossary = (s: ChatSource) => s.source_kind !== 'glossary'
const toolLabel = (f: { name?: string; display_name?: string }) => f.display_name || f.name || ''

/** Applies one progress frame (meta, tool_start, tool_end, delta) to the streaming answer. */
export function applyProgressFrame(message: ChatMessage, frame: ChatStreamFrame): void {
  switch (frame.type) {
    case 'meta': {
      const sources = Array.isArray(frame.sources) ? frame.sources : []
      if (frame.phase === 'searching_files') message.toolStatus = '正在检索本地资料…'
      else if (frame.phase === 'files') {
        const n = sources.filter(notGlossary).length
        message.toolStatus = n > 0 ? `已找到 ${n} 条本地资料，正在补充…` : '正在根据本地资料补充…'
      }
      if (sources.length > 0) message.sources = sources
      if (frame.phase) message.libraryPhase = frame.phase
      break
    }
    case 'tool_start':
      message.toolStatus = `正在执行：${toolLabel(frame)}`
      break
    case 'tool_end':
      message.toolStatus = `${frame.ok ? '已完成' : '执行未成功'}：${toolLabel(frame)}`
      break
    case 'delta': {
      const piece = typeof frame.delta === 'string' ? frame.delta : ''
      if (piece && message.content) {
        // Only the answer's Markdown follows every piece; the status lines and the typing dots
        // ask only whether there is text yet, and are not woken many times a second to find out.
        toRaw(message).content += piece
        message.textVersion = (message.textVersion ?? 0) + 1
      } else {
        message.content += piece
      }
      if (message.libraryPhase === 'files') message.toolStatus = ''
      break
    }
  }
}

/** Ends an answer that stopped early: what arrived stays, followed by the given note. */
export function finishEarly(message: ChatMessage, note: string): void {
  const text = message.content.trim()
  message.content = text ? `${text}\n\n${note}` : note
  message.streaming = false
  message.toolStatus = ''
  message.libraryPhase = ''
}

/** The line under a streaming answer. */
export function streamStatusText(message: ChatMessage, mode: ChatMode): string {
  if (!message.streaming) return ''
  if (message.content) return message.toolStatus ?? ''
  return retrievalStatus(message, mode)
}

function retrievalStatus(message: ChatMessage, mode: ChatMode): string {
  if (message.toolStatus) return message.toolStatus
  if (!isRetrievalMode(mode)) return ''
  const n = message.sources?.length ?? 0
  return n > 0 ? `已找到 ${n} 条资料，生成中…` : '检索中…'
}

/** The hint above the input while the chat is busy. */
export function busyHintText(messages: readonly ChatMessage[], mode: ChatMode): string {
  // From the end without copying: the hint is asked again on every piece of a streaming answer.
  let last: ChatMessage | undefined
  for (let i = messages.length - 1; i >= 0 && !last; i--) if (messages[i]!.role === 'assistant' && messages[i]!.streaming) last = messages[i]
  const text = last ? streamStatusText(last, mode) || retrievalStatus(last, mode) : ''
  return text || (isRetrievalMode(mode) ? '检索中…' : '思考中…')
}
