import { describe, expect, it } from 'vitest'
import { editSimilarity, filterLaunchStats, launchMatchScore, matchKey, matchLaunchItems, parseNoteInput } from './commandLine'
import { newProject } from '../main-window/projects'
import type { LaunchStatItem } from './projectLaunch'

describe('note input', () => {
  it.each([
    ['?问 为什么慢', false, { kind: 'issue', text: '为什么慢' }],
    ['为什么慢', true, { kind: 'issue', text: '为什么慢' }],
    ['  写完第一章 ', false, { kind: 'note', text: '写完第一章' }],
    ['?问', false, null],
    ['?问   ', true, null],
    ['', false, null],
    ['？问 全角', false, { kind: 'note', text: '？问 全角' }],
  ])('%j (forced %s)', (text, force, expected) => {
    expect(parseNoteInput(text, force)).toEqual(expected)
  })
})

describe('launch matching', () => {
  it.each([
    ['My_Doc-v1.0/x\\y z', 'mydocv10xyz'],
    ['Chrome', 'chrome'],
  ])('key of %j', (text, key) => expect(matchKey(text)).toBe(key))

  it.each([
    ['kitten', 'sitting', 1 - 3 / 7],
    ['', 'a', 0],
    ['abc', 'abc', 1],
    ['项目', '项目甲', 1 - 1 / 3],
  ])('similarity of %j and %j', (a, b, expected) => expect(editSimilarity(a, b)).toBeCloseTo(expected, 10))

  it.each([
    ['chrom', { label: 'Chrome', target: 'C:\\chrome.exe' }, 0.92],
    ['chrome.exe', { label: 'Browser', target: 'C:\\apps\\chrome.exe' }, 1],
    ['vscode', { label: 'VS Code', target: '' }, 1],
    ['  ', { label: 'x', target: 'x' }, 0],
  ])('score of %j', (query, item, expected) => expect(launchMatchScore(query, item)).toBeCloseTo(expected, 10))

  it('ranks project items by score, in list order on ties, dropping weak ones and blank targets', () => {
    const item = (label: string, target: string) => ({ label, target, enabled: true, global_launch: false })
    const project = {
      ...newProject('p'),
      folders: [item('docs', 'D:\\docs'), item('Code', '')],
      applications: [item('Code', 'C:\\code.exe'), item('Paint', 'C:\\paint.exe')],
      websites: [item('Codex', 'https://x')],
    }
    expect(matchLaunchItems(project, 'code').map((m) => [m.group_key, m.item_index, m.score])).toEqual([
      ['applications', 0, 1],
      ['websites', 0, 0.92],
    ])
    expect(matchLaunchItems(project, ' ')).toEqual([])
  })

  it('filters statistics by score, then by count; blank text keeps the order', () => {
    const row = (label: string, count: number): LaunchStatItem => ({ group_key: 'applications', item_index: 0, stat_key: label, label, target: '', count })
    const rows = [row('Chrome', 1), row('Chromium', 9), row('Code', 5)]
    expect(filterLaunchStats(rows, 'chrom').map((r) => r.label)).toEqual(['Chromium', 'Chrome'])
    expect(filterLaunchStats(rows, '')).toEqual(rows)
    expect(filterLaunchStats(rows, 'zzzz')).toEqual([])
  })
})
