// What the main window does when a project window has finished a work record: the record's chat
// goes to the assistant's sidebar, and a notice tells where the record went.
import type { ChatSession } from '../assistant/aiClient'

export interface WorkNoteFinalized {
  chat: ChatSession
  notice: { type: 'warning' | 'success'; message: string }
}

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '')

export function workNoteFinalized(payload: unknown): WorkNoteFinalized | null {
  if (!payload || typeof payload !== 'object') return null
  const p = payload as Record<string, unknown>
  const session = p.chat_session
  if (p.saved !== true || !session || typeof session !== 'object') return null
  const stored = session as ChatSession
  const chat = { ...stored, message_count: Array.isArray(stored.messages) ? stored.messages.length : 0 }
  const withLibrary = text(p.library_path) !== ''
  const warning = text(p.publish_warning)
  if (!withLibrary && (warning || p.published === false)) {
    return {
      chat,
      notice: { type: 'warning', message: warning || '工作记录已保存到本地；因无资料库路径，未写入笔记本。可从「文档中心」找回。' },
    }
  }
  if (p.ai_reorganized === true) {
    return { chat, notice: { type: 'success', message: withLibrary ? '已生成工作笔记并写入「笔记本」' : '已生成工作笔记' } }
  }
  return { chat, notice: { type: 'success', message: withLibrary ? '工作记录已保存，并写入「笔记本」' : '工作记录已保存' } }
}
