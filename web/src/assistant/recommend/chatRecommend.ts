// The rules for showing a recommendation of the back end in the chat: when the chat counts as
// idle, and what message a signal becomes.
import type { LirnRecommendRecord, RecommendSignal } from '../../main-window/recommendations'

export interface RecommendIdleState {
  chatBusy: boolean
  importBusy: boolean
  streaming: boolean
  draft: string
}

export function isChatIdle(state: RecommendIdleState): boolean {
  return !state.chatBusy && !state.importBusy && !state.streaming && state.draft.trim() === ''
}

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '')

export const RECOMMEND_FALLBACK_TEXT = '有一条 Lirn 提醒'

/** The assistant message a signal becomes, or null when it lacks its id or scene. */
export function recommendMessageOf(signal: RecommendSignal): { content: string; lirnRecommend: LirnRecommendRecord } | null {
  const signalId = text(signal.id)
  const sceneKey = text(signal.scene_key)
  if (!signalId || !sceneKey) return null
  const reasonLabel = text(signal.reason_label)
  const projectIds = (Array.isArray(signal.project_ids) ? signal.project_ids : [])
    .map((id) => (id === null || id === undefined ? '' : String(id).trim()))
    .filter(Boolean)
  const actions = (Array.isArray(signal.actions) ? signal.actions : []).map((a) => ({
    id: a.id,
    label: a.label,
    payload: a.payload,
  }))
  return {
    content: text(signal.display_text) || text(signal.template_text) || RECOMMEND_FALLBACK_TEXT,
    lirnRecommend: { signalId, sceneKey, ...(reasonLabel ? { reasonLabel } : {}), projectIds, actions },
  }
}
