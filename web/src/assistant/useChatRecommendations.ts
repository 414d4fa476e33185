// Recommendations of the main window shown in the conversation: a signal becomes an assistant
// message with action buttons, shown only while the user is not in the middle of something; a
// signal that arrives meanwhile waits and is shown as soon as the chat is idle.
import { computed, reactive, watch, type Ref } from 'vue'
import { errorText, toast } from '../shell/widgets/feedback'
import {
  ackRecommendation,
  quizAnswer,
  recommendAckText,
  recommendActionKind,
  recommendActionProjectId,
  ROSTER_CONFIRM_TEXT,
  type RecommendAck,
  type RecommendSignal,
} from '../main-window/recommendations'
import { syncWeeklyIndex } from './library'
import type { ChatPanelContext } from './chatPanelContext'
import { isChatIdle, recommendMessageOf } from './recommend/chatRecommend'

/**
 * `sessionPending`: a session is being loaded or created; its arrival resets the conversation, so
 * a message shown meanwhile would vanish right after it was acknowledged as shown.
 */
export function useChatRecommendations(ctx: ChatPanelContext, importBusy: Ref<boolean>, sessionPending: Readonly<Ref<boolean>>) {
  let pending: RecommendSignal | null = null
  /** Message indexes whose recommendation buttons were used. */
  const used = reactive(new Set<number>())

  const streaming = computed(() => ctx.messages.value.some((m) => m.streaming))
  const isChatIdleForRecommend = () =>
    !sessionPending.value &&
    isChatIdle({ chatBusy: ctx.busy.value, importBusy: importBusy.value, streaming: streaming.value, draft: ctx.draft.value })

  function inject(signal: RecommendSignal): boolean {
    const message = recommendMessageOf(signal)
    if (!message) return false
    ctx.append({ role: 'assistant', ...message })
    ctx.scrollToEnd()
    const { signalId, sceneKey } = message.lirnRecommend
    ackRecommendation({ scene_key: sceneKey, signal_id: signalId, kind: 'shown' }).catch(() => undefined)
    return true
  }

  async function tryInjectLirnRecommend(signal: RecommendSignal): Promise<boolean> {
    const message = recommendMessageOf(signal)
    if (!message) return false
    if (ctx.messages.value.some((m) => m.lirnRecommend?.signalId === message.lirnRecommend.signalId)) return true
    if (!isChatIdleForRecommend()) {
      pending = signal
      return false
    }
    return inject(signal)
  }

  watch([ctx.busy, importBusy, ctx.draft, streaming, sessionPending], () => {
    if (!pending || !isChatIdleForRecommend()) return
    const signal = pending
    pending = null
    void tryInjectLirnRecommend(signal)
  })

  async function onRecommendAction(index: number, actionId: string): Promise<void> {
    const record = ctx.messages.value[index]?.lirnRecommend
    if (!record || used.has(index)) return
    used.add(index)
    const base = { scene_key: record.sceneKey, signal_id: record.signalId }
    const ack = (extra: Pick<RecommendAck, 'kind' | 'action_id'>) => ackRecommendation({ ...base, ...extra })
    const id = actionId.trim()
    try {
      switch (recommendActionKind(id)) {
        case 'dismiss':
          await ack({ kind: 'dismiss' })
          toast.info('好的，先不打扰你')
          break
        case 'open_project': {
          const projectId = recommendActionProjectId(record, actionId)
          if (!projectId) {
            toast.warning('未找到可打开的项目')
            return
          }
          await ack({ kind: 'action', action_id: 'open_project' })
          ctx.emit('recommend-open-project', projectId)
          break
        }
        case 'update_weekly_index':
          await ack({ kind: 'action', action_id: 'update_weekly_index' })
          try {
            const reply = await syncWeeklyIndex()
            toast.success(reply.reply || '已更新周报相关索引')
          } catch (error) {
            toast.error(errorText(error, '更新周报索引失败'))
          }
          break
        case 'confirm_roster':
          await ack({ kind: 'action', action_id: 'confirm_roster' })
          toast.success(ROSTER_CONFIRM_TEXT)
          break
        case 'quiz_option': {
          await ack({ kind: 'action', action_id: id })
          const answer = quizAnswer(record, actionId)
          if (answer.correct === false) toast.info(answer.message)
          else toast.success(answer.message)
          break
        }
        default:
          await ack({ kind: 'action', action_id: id })
          toast.info(recommendAckText(id))
      }
      ctx.emit('recommend-acked')
    } catch (error) {
      toast.error(errorText(error, '操作失败'))
    }
  }

  return {
    tryInjectLirnRecommend,
    isChatIdleForRecommend,
    onRecommendAction,
    isUsed: (index: number) => used.has(index),
    /** The conversation was reset: the used flags go with its messages. */
    reset: () => used.clear(),
  }
}
