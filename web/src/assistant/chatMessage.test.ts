import { computed, reactive } from 'vue'
import { describe, expect, it } from 'vitest'
import type { ChatStreamFrame } from './aiClient'
import {
  applyProgressFrame,
  busyHintText,
  finishEarly,
  persistableTurns,
  sessionTitleFrom,
  streamStatusText,
  type ChatMessage,
} from './chatMessage'

const answering = (over: Partial<ChatMessage> = {}): ChatMessage => ({ role: 'assistant', content: '', streaming: true, sources: [], ...over })

describe('frames on a streaming answer', () => {
  it('meta, tool and delta frames set the status, sources and text', () => {
    const m = answering()
    const steps: Array<[ChatStreamFrame, string]> = [
      [{ type: 'meta', phase: 'searching_files', sources: [] }, '正在检索本地资料…'],
      [{ type: 'meta', phase: 'files', sources: [{ source_kind: 'glossary' }, { source_kind: 'glossary' }] }, '正在根据本地资料补充…'],
      [{ type: 'meta', phase: 'files', sources: [{ source_kind: 'library', path: 'a' }, { path: 'b' }, { source_kind: 'glossary' }] }, '已找到 2 条本地资料，正在补充…'],
      [{ type: 'meta', phase: 'ranking', sources: [] }, '已找到 2 条本地资料，正在补充…'],
      [{ type: 'tool_start', name: 'launch', display_name: '' }, '正在执行：launch'],
      [{ type: 'tool_end', name: 'launch', display_name: '启动项目', ok: false }, '执行未成功：启动项目'],
    ]
    for (const [frame, status] of steps) {
      applyProgressFrame(m, frame)
      expect(m.toolStatus).toBe(status)
    }
    expect(m.sources).toHaveLength(3) // the empty list of the last meta frame kept them
    expect(m.libraryPhase).toBe('ranking')
    applyProgressFrame(m, { type: 'delta', delta: '答' })
    expect([m.content, m.toolStatus]).toEqual(['答', '执行未成功：启动项目'])
    m.libraryPhase = 'files'
    applyProgressFrame(m, { type: 'delta', delta: '案' })
    expect([m.content, m.toolStatus]).toEqual(['答案', ''])
  })

  it('a reader of the text and its version follows every piece; one of the text alone, the first', () => {
    const m = reactive(answering())
    const following = computed(() => {
      void m.textVersion
      return m.content
    })
    const hasText = computed(() => m.content !== '')
    let asked = 0
    const status = computed(() => {
      asked++
      return streamStatusText(m, 'daily')
    })
    expect([following.value, hasText.value, status.value]).toEqual(['', false, ''])
    for (const delta of ['第一', '', '段', '文字']) {
      applyProgressFrame(m, { type: 'delta', delta })
      expect([following.value, status.value]).toEqual([m.content, ''])
    }
    expect([m.content, hasText.value]).toEqual(['第一段文字', true])
    expect(asked).toBe(2)
    finishEarly(m, '（已停止回答）')
    expect([following.value, status.value]).toEqual(['第一段文字\n\n（已停止回答）', ''])
  })

  it.each([
    [answering({ content: '有字', toolStatus: '' }), 'daily', ''],
    [answering({ sources: [{}, {}, {}] }), 'knowledge', '已找到 3 条资料，生成中…'],
    [answering(), 'library', '检索中…'],
    [answering(), 'daily', ''],
    [answering({ toolStatus: '正在执行：x' }), 'daily', '正在执行：x'],
    [answering({ streaming: false, toolStatus: 'x' }), 'daily', ''],
  ] as const)('status line %#', (message, mode, expected) => {
    expect(streamStatusText(message, mode)).toBe(expected)
  })

  it('the busy hint falls back to the mode', () => {
    expect(busyHintText([], 'daily')).toBe('思考中…')
    expect(busyHintText([answering({ content: '有字' })], 'library')).toBe('检索中…')
    expect(busyHintText([answering({ sources: [{}] })], 'knowledge')).toBe('已找到 1 条资料，生成中…')
  })
})

describe('conversation rules', () => {
  it('an answer ended early keeps what arrived', () => {
    const m = answering({ content: '半句 \n', toolStatus: 's', libraryPhase: 'files' })
    finishEarly(m, '（已停止回答）')
    expect(m).toMatchObject({ content: '半句\n\n（已停止回答）', streaming: false, toolStatus: '', libraryPhase: '' })
    const empty = answering()
    finishEarly(empty, '（已停止回答）')
    expect(empty.content).toBe('（已停止回答）')
  })

  it('only finished plain messages are stored, as role and text', () => {
    const list: ChatMessage[] = [
      { role: 'user', content: 'q', sources: [] },
      { role: 'assistant', content: 'a', sources: [{ path: 'x' }], librarySyncOffer: { topic: 't', hasHits: true, kind: 'weekly', buttonLabel: 'b', hint: 'h' } },
      { role: 'assistant', content: '', libraryImportUser: { folderName: 'f', folderPath: '', fileCount: 1, kind: 'folder' } },
      { role: 'assistant', content: 'r', lirnRecommend: { signalId: 's', sceneKey: 'k', projectIds: [], actions: [] } },
      answering({ content: 'streaming' }),
    ]
    expect(persistableTurns(list)).toEqual([
      { role: 'user', content: 'q' },
      { role: 'assistant', content: 'a' },
    ])
  })

  it.each([
    ['短问题', '短问题'],
    ['第一行\n第二行', '第一行 第二行'],
    ['一二三四五六七八九十一二三四五六七八九十一二三四', '一二三四五六七八九十一二三四五六七八九十一二三四'],
    ['一二三四五六七八九十一二三四五六七八九十一二三四五', '一二三四五六七八九十一二三四五六七八九十一二三…'],
  ])('sessionTitleFrom(%j)', (input, title) => {
    expect(sessionTitleFrom(input)).toBe(title)
  })
})
