// The learning goals, their AI-made plans with checklists and time slots, and the learning
// project a plan becomes.
import { apiRequest } from '../shell/api/api'
import type { Project } from '../main-window/projects'
import type { LearningSchedule, PlanItemStatus } from './learningSchedule'

export type TargetRefKind = 'project_id' | 'file' | 'library_path' | 'notebook_page'

export interface TargetRef {
  kind: TargetRefKind | string
  value: string
  label: string
}

export interface LearningGoal {
  id: string
  title: string
  description: string
  plan_ids: string[]
  target_refs?: TargetRef[]
}

export interface PlanSummary {
  id: string
  title: string
  done_count: number
  item_count: number
  has_schedule: boolean
}

export interface PlanItem {
  id: string
  title: string
  status: PlanItemStatus | string
}

export interface LearningPlan {
  id: string
  title: string
  summary: string
  items: PlanItem[]
  schedule: LearningSchedule | null
  notebook_rel: string
  project_id: string
}

export interface GeneratedPlan extends LearningPlan {
  warning?: string
  generated_by?: string
  proposed_schedule?: LearningSchedule
}

export interface LearningChecklist {
  plan_id: string
  plan_title: string
  items: PlanItem[]
  count: number
  done_count: number
}

export type PlanItemChanges = { upsert: Array<{ id: string; status: string } | { title: string; status: string }> } | { remove_ids: string[] }

export const targetRefKindLabels: Readonly<Record<string, string>> = {
  library_path: '资料库路径',
  project_id: '项目',
  file: '文件',
  notebook_page: '笔记本页',
}

export function targetRefText(ref: TargetRef): string {
  return `${targetRefKindLabels[ref.kind] ?? ref.kind}：${ref.label.trim() ? ref.label : ref.value}`
}

/** The last non-empty segment of a path (backslashes count as "/"), else the whole path. */
export function pathLabel(path: string): string {
  return path.replace(/\\/g, '/').split('/').filter(Boolean).at(-1) ?? path
}

const id = encodeURIComponent
const json = (method: string, body: unknown) => ({ method, body: JSON.stringify(body) })

export function fetchLearningGoals(status?: string): Promise<{ goals: LearningGoal[]; library_root: string }> {
  return apiRequest(`/api/learning/goals${status ? `?status=${id(status)}` : ''}`)
}

export function createLearningGoal(goal: { title: string; description: string; target_refs?: TargetRef[] }): Promise<LearningGoal> {
  const body = { title: goal.title, description: goal.description, ...(goal.target_refs?.length ? { target_refs: goal.target_refs } : {}) }
  return apiRequest('/api/learning/goals', json('POST', body))
}

export const archiveLearningGoal = (goalId: string) => apiRequest<unknown>(`/api/learning/goals/${id(goalId)}`, { method: 'DELETE' })

export function generateLearningPlan(goalId: string, options: { hints?: string; schedule?: LearningSchedule } = {}): Promise<GeneratedPlan> {
  const body = {
    ...(options.hints?.trim() ? { hints: options.hints.trim() } : {}),
    ...(options.schedule ? { schedule: options.schedule } : {}),
    write_notebook: true,
  }
  return apiRequest(`/api/learning/goals/${id(goalId)}/plans/generate`, json('POST', body))
}

export const fetchGoalPlans = (goalId: string) => apiRequest<{ plans: PlanSummary[] }>(`/api/learning/goals/${id(goalId)}/plans`)
export const fetchLearningPlan = (planId: string) => apiRequest<LearningPlan>(`/api/learning/plans/${id(planId)}`)
export const updateLearningPlan = (planId: string, changes: { schedule: LearningSchedule | null }) =>
  apiRequest<LearningPlan>(`/api/learning/plans/${id(planId)}`, json('PATCH', changes))
export const updatePlanItems = (planId: string, changes: PlanItemChanges) =>
  apiRequest<LearningPlan>(`/api/learning/plans/${id(planId)}/items`, json('PATCH', changes))

export function createPlanProject(
  planId: string,
  options: { bindExistingProjectId?: string } = {},
): Promise<{ plan: LearningPlan; project: Project; warning?: string }> {
  const body = { seed_launch_from_refs: true, ...(options.bindExistingProjectId ? { bind_existing_project_id: options.bindExistingProjectId } : {}) }
  return apiRequest(`/api/learning/plans/${id(planId)}/create-project`, json('POST', body))
}

export const fetchLearningChecklist = (projectId: string) =>
  apiRequest<LearningChecklist>(`/api/projects/${id(projectId)}/learning/checklist`)
