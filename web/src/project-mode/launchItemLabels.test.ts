import { describe, expect, it } from 'vitest'
import { launchItemLabelParts, projectFolderRoots } from './launchItemLabels'
import { newProject } from '../main-window/projects'
import { parseProjectModeLabel, projectModeLabel } from '../main-window/projectWindows'

describe('launch-item labels', () => {
  it.each([
    ['资料/课件', '', [], { primary: '课件', parent: '资料', tooltip: '课件--资料' }],
    ['a/b/c', '', [], { primary: 'b', parent: 'a', tooltip: 'b--a' }],
    ['tool', 'D:\\sdk\\bin\\tool', ['D:\\sdk'], { primary: 'tool', parent: 'bin', tooltip: 'tool--bin' }],
    ['', 'D:\\sdk\\bin', ['d:/SDK/'], { primary: 'bin', parent: null, tooltip: 'bin' }],
    ['x', 'D:\\sdkx\\a\\b', ['D:\\sdk'], { primary: 'x', parent: null, tooltip: 'x' }],
  ])('%j at %j below %j', (label, target, roots, expected) => {
    expect(launchItemLabelParts(label, target, roots)).toEqual(expected)
  })

  it('takes scan folders, then folders, without repeats, shortest first', () => {
    const item = (target: string) => ({ label: '', target, enabled: true, global_launch: false })
    const project = { ...newProject('p'), auto_scan_folders: [item('/a/long/x'), item(' ')], folders: [item('/A/LONG/X/'), item('/b')] }
    expect(projectFolderRoots(project)).toEqual(['/b', '/a/long/x'])
  })
})

describe('project window labels', () => {
  it.each([
    ['abc', 'project-mode-616263'],
    ['项目', 'project-mode-e9a1b9e79bae'],
    ['\uFEFFabc', 'project-mode-efbbbf616263'],
    ['\uFEFF', 'project-mode-efbbbf'],
    ['😀', 'project-mode-f09f9880'],
  ])('%j is labelled %s and read back', (id, label) => {
    expect(projectModeLabel(id)).toBe(label)
    expect(parseProjectModeLabel(label)).toBe(id)
  })

  it.each(['project-mode-', 'project-mode-616', 'project-mode-zz', 'notebook-616263', 'project-mode-ff'])('%s is no project window', (label) => {
    expect(parseProjectModeLabel(label)).toBeNull()
  })

  it.each(['a\uD800', 'a\uDC00', '\uDE00\uD83D', 'x\uD800y'])('refuses the id %j, which has no UTF-8 form', (id) => {
    expect(() => projectModeLabel(id)).toThrow('项目 ID 含不成对的代理字符，无法打开项目窗口')
  })

  it('reads upper-case digits', () => {
    expect(parseProjectModeLabel('project-mode-4A')).toBe('J')
  })
})
