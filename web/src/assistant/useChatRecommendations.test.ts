import { beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, ref } from 'vue'
import type { RecommendSignal } from '../main-window/recommendations'
import type { ChatPanelContext } from './chatPanelContext'
import type { ChatMessage } from './chatMessage'
import { useChatRecommendations } from './useChatRecommendations'

const { ack, toast } = vi.hoisted(() => ({
  ack: vi.fn(),
  toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() },
}))
vi.mock('../main-window/recommendations', async (original) => ({
  ...(await original<typeof import('../main-window/recommendations')>()),
  ackRecommendation: (body: unknown) => ack(body),
}))
vi.mock('./library', () => ({ syncWeeklyIndex: vi.fn(async () => ({ reply: '' })) }))
vi.mock('../shell/widgets/feedback', () => ({ toast, errorText: (e: unknown, f: string) => (e instanceof Error && e.message) || f }))

function setup() {
  const events: unknown[][] = []
  const messages = ref<ChatMessage[]>([])
  const ctx = {
    messages,
    busy: ref(false),
    draft: ref(''),
    categories: ref([]),
    append: (...added: ChatMessage[]) => void messages.value.push(...added),
    scrollToEnd: () => undefined,
    saveConversation: async () => undefined,
    emit: (...args: unknown[]) => void events.push(args),
  } as unknown as ChatPanelContext
  const importBusy = ref(false)
  const sessionPending = ref(false)
  return { ctx, importBusy, sessionPending, events, rec: useChatRecommendations(ctx, importBusy, sessionPending) }
}

const signal = (over: Partial<RecommendSignal> = {}): RecommendSignal => ({
  id: ' s1 ',
  scene_key: 'weekly',
  display_text: '  ',
  template_text: '该写周报了',
  reason_label: ' 周五 ',
  project_ids: [' p1 ', '', null as unknown as string],
  actions: [
    { id: 'dismiss', label: '稍后' },
    { id: 'open_project', label: '打开' },
  ],
  ...over,
})

beforeEach(() => {
  ack.mockReset().mockResolvedValue({})
  Object.values(toast).forEach((f) => f.mockReset())
})

describe('recommendations in the chat', () => {
  it('shows a signal once, with its record, and tells the back end it was shown', async () => {
    const { ctx, rec } = setup()
    expect(await rec.tryInjectLirnRecommend(signal())).toBe(true)
    expect(await rec.tryInjectLirnRecommend(signal())).toBe(true)
    expect(ctx.messages.value).toHaveLength(1)
    expect(ctx.messages.value[0]).toMatchObject({
      role: 'assistant',
      content: '该写周报了',
      lirnRecommend: { signalId: 's1', sceneKey: 'weekly', reasonLabel: '周五', projectIds: ['p1'] },
    })
    expect(ack).toHaveBeenCalledTimes(1)
    expect(ack).toHaveBeenCalledWith({ scene_key: 'weekly', signal_id: 's1', kind: 'shown' })
  })

  it('refuses a signal without id or scene', async () => {
    const { ctx, rec } = setup()
    expect(await rec.tryInjectLirnRecommend(signal({ scene_key: ' ' }))).toBe(false)
    expect(await rec.tryInjectLirnRecommend(signal({ id: '' }))).toBe(false)
    expect(ctx.messages.value).toHaveLength(0)
  })

  type Setup = ReturnType<typeof setup>
  it.each<[string, (s: Setup) => unknown, (s: Setup) => unknown]>([
    ['the user types', (s) => (s.ctx.draft.value = '写到一半'), (s) => (s.ctx.draft.value = ' ')],
    ['an import runs', (s) => (s.importBusy.value = true), (s) => (s.importBusy.value = false)],
    ['a session loads', (s) => (s.sessionPending.value = true), (s) => (s.sessionPending.value = false)],
    [
      'an answer streams',
      (s) => s.ctx.messages.value.push({ role: 'assistant', content: '', streaming: true }),
      (s) => (s.ctx.messages.value[0]!.streaming = false),
    ],
  ])('waits while %s and shows the newest waiting signal once the chat is idle', async (_, busyUp, busyDown) => {
    const s = setup()
    busyUp(s)
    expect(s.rec.isChatIdleForRecommend()).toBe(false)
    expect(await s.rec.tryInjectLirnRecommend(signal({ id: 'old' }))).toBe(false)
    expect(await s.rec.tryInjectLirnRecommend(signal({ id: 'new' }))).toBe(false)
    expect(s.ctx.messages.value.filter((m) => m.lirnRecommend)).toHaveLength(0)
    busyDown(s)
    await nextTick()
    await nextTick()
    expect(s.ctx.messages.value.filter((m) => m.lirnRecommend).map((m) => m.lirnRecommend!.signalId)).toEqual(['new'])
  })

  it('disables the buttons after one use, whatever the outcome', async () => {
    const { ctx, rec, events } = setup()
    await rec.tryInjectLirnRecommend(signal({ project_ids: [] }))
    await rec.onRecommendAction(0, 'open_project')
    expect(toast.warning).toHaveBeenCalledWith('未找到可打开的项目')
    expect(rec.isUsed(0)).toBe(true)
    expect(ack).toHaveBeenCalledTimes(1) // only "shown"
    await rec.onRecommendAction(0, 'dismiss')
    expect(ack).toHaveBeenCalledTimes(1)
    expect(events).toEqual([])
    rec.reset()
    ctx.messages.value = []
    expect(rec.isUsed(0)).toBe(false)
  })

  it.each([
    ['open_project', { kind: 'action', action_id: 'open_project' }, [['recommend-open-project', 'p1'], ['recommend-acked']]],
    ['dismiss', { kind: 'dismiss' }, [['recommend-acked']]],
    ['quiz_opt_a', { kind: 'action', action_id: 'quiz_opt_a' }, [['recommend-acked']]],
    ['   ', { kind: 'action', action_id: '' }, [['recommend-acked']]],
  ])('action %j is acknowledged and reported', async (id, body, expected) => {
    const { rec, events } = setup()
    await rec.tryInjectLirnRecommend(signal({ actions: [{ id, label: 'x', payload: { correct: 'Yes' } }] }))
    await rec.onRecommendAction(0, id)
    expect(ack).toHaveBeenLastCalledWith({ scene_key: 'weekly', signal_id: 's1', ...body })
    expect(events).toEqual(expected)
  })

  it('reports a failed acknowledgement and does not tell the main view', async () => {
    const { rec, events } = setup()
    await rec.tryInjectLirnRecommend(signal())
    ack.mockRejectedValueOnce(new Error('后台不可用'))
    await rec.onRecommendAction(0, 'dismiss')
    expect(toast.error).toHaveBeenCalledWith('后台不可用')
    expect(events).toEqual([])
    expect(rec.isUsed(0)).toBe(true)
  })
})
