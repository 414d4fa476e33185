import { describe, expect, it } from 'vitest'
import { nextItemStatus, planItemStatusLabel, sameSchedule, scheduleForm, scheduleText, toggleDay, validateSchedule } from './learningSchedule'

describe('learning schedule', () => {
  it.each([
    [{ preferred_days: [3, 1, 3], start: '19:00', end: '22:00' }, { ok: true, schedule: { preferred_days: [1, 3], time_window: { start: '19:00', end: '22:00' }, timezone: 'local' } }],
    [{ preferred_days: [], start: '9:00', end: '1' }, { ok: false, error: '请至少选择一个学习日' }],
    [{ preferred_days: [1], start: '9:00', end: '22:00' }, { ok: false, error: '时段须为 HH:MM（如 19:00）' }],
    [{ preferred_days: [1], start: '24:00', end: '23:00' }, { ok: false, error: '时段须为 HH:MM（如 19:00）' }],
    [{ preferred_days: [1], start: '22:00', end: '19:00' }, { ok: false, error: '开始时间须早于结束时间' }],
    [{ preferred_days: [8, 0], start: '19:00', end: '22:00' }, { ok: false, error: '请至少选择一个学习日' }],
  ])('%j', (form, expected) => expect(validateSchedule(form)).toEqual(expected))

  it.each([
    [{ preferred_days: [3, 1], time_window: { start: '19:00', end: '22:00' } }, '周一、周三 19:00–22:00'],
    [{ preferred_days: [7] }, '周日'],
    [{ preferred_days: [] }, ''],
    [null, ''],
  ])('reads %j as %j', (schedule, text) => expect(scheduleText(schedule)).toBe(text))

  it('fills the form with defaults and toggles days in order', () => {
    expect(scheduleForm(null)).toEqual({ preferred_days: [], start: '19:00', end: '22:00' })
    expect(scheduleForm({ preferred_days: [5, 2], time_window: { start: ' ', end: '21:00 ' } })).toEqual({ preferred_days: [2, 5], start: '19:00', end: '21:00' })
    expect(toggleDay([1, 5], 3)).toEqual([1, 3, 5])
    expect(toggleDay([1, 5], 5)).toEqual([1])
    expect(toggleDay([1], 9)).toEqual([1])
  })

  it.each([
    [null, null, true],
    [null, { preferred_days: [1] }, false],
    [{ preferred_days: [2, 1] }, { preferred_days: [1, 2] }, true],
    [{ preferred_days: [1], time_window: { start: '19:00', end: '22:00' } }, { preferred_days: [1] }, false],
    [{ preferred_days: [1], time_window: { start: '19:00', end: '22:00' } }, { preferred_days: [1], time_window: { start: '19:00', end: '21:00' } }, false],
  ])('same %j %j', (a, b, same) => expect(sameSchedule(a, b)).toBe(same))

  it('cycles an item through its statuses', () => {
    expect(['todo', 'doing', 'done', 'odd'].map(nextItemStatus)).toEqual(['doing', 'done', 'todo', 'todo'])
    expect(['doing', 'odd'].map(planItemStatusLabel)).toEqual(['进行中', '待办'])
  })
})
