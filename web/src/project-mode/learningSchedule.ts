// The learning time slot of a plan as the goals dialog edits it: the form, its validation and
// how a schedule reads; plus the status cycle of a checklist item.
export interface LearningSchedule {
  preferred_days: number[]
  time_window?: { start: string; end: string } | null
  timezone?: string
}

export interface ScheduleForm {
  preferred_days: number[]
  start: string
  end: string
}

export type PlanItemStatus = 'todo' | 'doing' | 'done'

export const WEEKDAY_NAMES = ['一', '二', '三', '四', '五', '六', '日'] as const

export const planItemStatusLabels: Readonly<Record<PlanItemStatus, string>> = { todo: '待办', doing: '进行中', done: '已完成' }

export function planItemStatusLabel(status: string): string {
  return planItemStatusLabels[status as PlanItemStatus] ?? '待办'
}

export function weekdayText(day: number): string {
  return `周${WEEKDAY_NAMES[day - 1] ?? ''}`
}

export function emptyScheduleForm(): ScheduleForm {
  return { preferred_days: [], start: '19:00', end: '22:00' }
}

export function scheduleForm(schedule: LearningSchedule | null | undefined): ScheduleForm {
  if (!schedule) return emptyScheduleForm()
  return {
    preferred_days: [...(schedule.preferred_days ?? [])].sort((a, b) => a - b),
    start: schedule.time_window?.start?.trim() || '19:00',
    end: schedule.time_window?.end?.trim() || '22:00',
  }
}

export function toggleDay(days: readonly number[], day: number): number[] {
  if (days.includes(day)) return days.filter((d) => d !== day)
  if (!Number.isInteger(day) || day < 1 || day > 7) return [...days]
  return [...days, day].sort((a, b) => a - b)
}

const TIME = /^([01]\d|2[0-3]):[0-5]\d$/

export type ScheduleCheck = { ok: true; schedule: LearningSchedule } | { ok: false; error: string }

export function validateSchedule(form: ScheduleForm): ScheduleCheck {
  const days = [...new Set(form.preferred_days.filter((d) => Number.isInteger(d) && d >= 1 && d <= 7))].sort((a, b) => a - b)
  if (!days.length) return { ok: false, error: '请至少选择一个学习日' }
  const start = form.start.trim()
  const end = form.end.trim()
  if (!TIME.test(start) || !TIME.test(end)) return { ok: false, error: '时段须为 HH:MM（如 19:00）' }
  if (start >= end) return { ok: false, error: '开始时间须早于结束时间' }
  return { ok: true, schedule: { preferred_days: days, time_window: { start, end }, timezone: 'local' } }
}

export function scheduleText(schedule: LearningSchedule | null | undefined): string {
  const days = [...(schedule?.preferred_days ?? [])].filter((d) => d >= 1 && d <= 7).sort((a, b) => a - b)
  if (!days.length) return ''
  const text = days.map(weekdayText).join('、')
  const w = schedule?.time_window
  return w?.start && w?.end ? `${text} ${w.start}–${w.end}` : text
}

export function sameSchedule(a: LearningSchedule | null | undefined, b: LearningSchedule | null | undefined): boolean {
  if (!a && !b) return true
  if (!a || !b) return false
  const da = [...a.preferred_days].sort((x, y) => x - y).join(',')
  const db = [...b.preferred_days].sort((x, y) => x - y).join(',')
  if (da !== db) return false
  if (!a.time_window && !b.time_window) return true
  if (!a.time_window || !b.time_window) return false
  return a.time_window.start === b.time_window.start && a.time_window.end === b.time_window.end
}

export function nextItemStatus(status: string): PlanItemStatus {
  if (status === 'todo') return 'doing'
  if (status === 'doing') return 'done'
  return 'todo'
}
