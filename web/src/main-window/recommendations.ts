// Recommendations of the back end: the pending signal with its boosted projects, the launch
// pre-check, acknowledgements, and the rules the main view and the sidebar apply to them.
import { apiRequest, ApiRequestError } from '../shell/api/api'
import type { LaunchGroupKey } from './projects'

export interface RecommendAction {
  id: string
  label: string
  payload?: Record<string, unknown>
}

export interface RecommendSignal {
  id: string
  scene_key: string
  display_text?: string
  template_text?: string
  reason_label?: string
  project_ids: string[]
  actions: RecommendAction[]
}

export interface PendingRecommendation {
  signal: RecommendSignal | null
  boost_project_ids: unknown
}

export interface RecommendAck {
  scene_key: string
  signal_id: string
  kind: 'shown' | 'dismiss' | 'action'
  action_id?: string
}

export interface LaunchSuggestion {
  group_key: LaunchGroupKey
  item_index: number
  scene_key: string
  stat_key: string
  reason_label: string
}

export interface LaunchPrecheck {
  items: LaunchSuggestion[]
}

/** The record the sidebar keeps with a recommendation message. */
export interface LirnRecommendRecord {
  signalId: string
  sceneKey: string
  reasonLabel?: string
  projectIds: string[]
  actions: RecommendAction[]
}

export const BOOST_NEW_TITLE = '刚创建，临时置顶'
export const BOOST_DEFAULT_TITLE = 'Lirn推荐'

export function fetchPendingRecommendation(): Promise<PendingRecommendation> {
  return apiRequest('/api/recommend/pending')
}

export function ackRecommendation(ack: RecommendAck): Promise<unknown> {
  return apiRequest('/api/recommend/ack', { method: 'POST', body: JSON.stringify(ack) })
}

/** Suggestions for a launch; a 403 (recommendations switched off) means none. */
export async function fetchLaunchPrecheck(projectId: string): Promise<LaunchPrecheck | null> {
  try {
    return await apiRequest<LaunchPrecheck>(`/api/recommend/launch-precheck/${encodeURIComponent(projectId)}`)
  } catch (error) {
    if (error instanceof ApiRequestError && error.status === 403) return null
    throw error
  }
}

/** Ids of a reply as they were sent, without the ones that are blank as trimmed text. */
export function boostIdsFromReply(value: unknown): string[] {
  if (!Array.isArray(value)) return []
  return value.filter((id) => id !== null && id !== undefined && String(id).trim() !== '') as string[]
}

export function mergeBoostIds(temporary: readonly unknown[], recommended: readonly unknown[]): string[] {
  const ids: string[] = []
  for (const raw of [...temporary, ...recommended]) {
    const id = raw === null || raw === undefined ? '' : String(raw).trim()
    if (id && !ids.includes(id)) ids.push(id)
  }
  return ids
}

export function buildBoostReasons(
  temporary: readonly string[],
  recommended: readonly unknown[],
  signal: RecommendSignal | null,
): Record<string, string> {
  const reasons: Record<string, string> = {}
  for (const raw of temporary) {
    const id = raw.trim()
    if (id) reasons[id] = BOOST_NEW_TITLE
  }
  const label = signal?.reason_label?.trim() || BOOST_DEFAULT_TITLE
  for (const raw of recommended) {
    const id = raw === null || raw === undefined ? '' : String(raw).trim()
    if (id && !(id in reasons)) reasons[id] = label
  }
  return reasons
}

export type RecommendActionKind =
  | 'dismiss'
  | 'open_project'
  | 'update_weekly_index'
  | 'confirm_roster'
  | 'quiz_option'
  | 'unknown'

export function recommendActionKind(actionId: string | null | undefined): RecommendActionKind {
  const id = (actionId ?? '').trim()
  if (id === 'dismiss' || id === 'open_project' || id === 'update_weekly_index' || id === 'confirm_roster') return id
  if (id.startsWith('quiz_opt_')) return 'quiz_option'
  return 'unknown'
}

function actionOf(record: LirnRecommendRecord, actionId: string): RecommendAction | undefined {
  return record.actions.find((a) => a.id === actionId)
}

function trimmedString(value: unknown): string {
  return typeof value === 'string' ? value.trim() : ''
}

export function recommendActionProjectId(record: LirnRecommendRecord, actionId: string): string {
  const payload = actionOf(record, actionId)?.payload ?? {}
  const fromPayload = trimmedString(payload.project_id) || trimmedString(payload.projectId)
  if (fromPayload) return fromPayload
  for (const id of record.projectIds) {
    const text = trimmedString(id)
    if (text) return text
  }
  return ''
}

export interface QuizAnswer {
  label: string
  correct: boolean | null
  message: string
}

function quizCorrectness(value: unknown): boolean | null {
  if (typeof value === 'boolean') return value
  if (typeof value === 'number') return value !== 0
  if (typeof value === 'string') {
    const text = value.trim().toLowerCase()
    if (['1', 'true', 'yes', 'y'].includes(text)) return true
    if (['0', 'false', 'no', 'n'].includes(text)) return false
  }
  return null
}

export function quizAnswer(record: LirnRecommendRecord, actionId: string): QuizAnswer {
  const action = actionOf(record, actionId)
  const correct = quizCorrectness(action?.payload?.correct)
  const message = correct === true ? '答对了，不错' : correct === false ? '这次先记下，下次再巩固' : '已记录你的选择'
  return { label: action?.label?.trim() || actionId, correct, message }
}

export function recommendAckText(actionId: string | null | undefined): string {
  const id = (actionId ?? '').trim()
  return !id || id === 'unknown' ? '已收到' : '已记下，这项稍后再说'
}

export const ROSTER_CONFIRM_TEXT = '已记下排班意向，到点再提醒你'
