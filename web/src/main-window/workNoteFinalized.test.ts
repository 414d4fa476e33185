import { describe, expect, it } from 'vitest'
import { workNoteFinalized } from './workNoteFinalized'

const chat = { id: 's1', title: '记录', mode: 'daily', messages: [{ role: 'user', content: 'a' }, { role: 'assistant', content: 'b' }], llm_history: [], updated_at: '' }

describe('a finished work record reaching the main window', () => {
  it.each([
    [{ saved: true, chat_session: chat, library_path: ' ', published: false }, 'warning', '工作记录已保存到本地；因无资料库路径，未写入笔记本。可从「文档中心」找回。'],
    [{ saved: true, chat_session: chat, publish_warning: ' 笔记本不可写 ' }, 'warning', '笔记本不可写'],
    [{ saved: true, chat_session: chat, library_path: '/lib', publish_warning: 'x', ai_reorganized: true }, 'success', '已生成工作笔记并写入「笔记本」'],
    [{ saved: true, chat_session: chat, ai_reorganized: true }, 'success', '已生成工作笔记'],
    [{ saved: true, chat_session: chat, library_path: '/lib' }, 'success', '工作记录已保存，并写入「笔记本」'],
    [{ saved: true, chat_session: chat }, 'success', '工作记录已保存'],
  ])('%j', (payload, type, message) => {
    const outcome = workNoteFinalized(payload)!
    expect(outcome.notice).toEqual({ type, message })
    expect(outcome.chat).toMatchObject({ id: 's1', message_count: 2 })
  })

  it.each([[null], [{ saved: false, chat_session: chat }], [{ saved: true }]])('ignores %j', (payload) => {
    expect(workNoteFinalized(payload)).toBeNull()
  })
})
