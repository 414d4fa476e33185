import { describe, expect, it } from 'vitest'
import { cardLaunchScope, launchFailureSummary } from './launching'
import { newProject, type LaunchItem, type Project } from './projects'
import { itemsBelowRoots, mergeScannedItems, rootChangeConfirmText, rootChangeMessage, rootChanged } from './rootChange'
import type { RootChangePreview } from './projects'

const item = (target: string, enabled = true): LaunchItem => ({ label: target, target, enabled, global_launch: false })

function withGroups(fields: Partial<Project>): Project {
  return { ...newProject('p'), ...fields }
}

describe('the launch scope of a card', () => {
  const project = withGroups({ folders: [item('a')], websites: [item('b', false)], applications: [item('c')] })
  it.each([
    ['an explicit scope wins', { explicit: ['websites'], unfolded: false }, ['websites']],
    ['folded: the whole project', { unfolded: false }, null],
    ['unfolded: the fully enabled groups', { unfolded: true }, ['folders', 'applications']],
    ['every non-empty group ticked: the whole project', { unfolded: true, selected: ['applications', 'folders', 'websites'] }, null],
    ['nothing ticked: an empty scope', { unfolded: true, selected: [] }, []],
  ] as const)('%s', (_, options, expected) => {
    expect(cardLaunchScope(project, options as Parameters<typeof cardLaunchScope>[1])).toEqual(expected)
  })
})

describe('launch failure summary', () => {
  const failures = (n: number) => Array.from({ length: n }, (_, i) => `失败 ${i + 1}`)
  it.each([
    [0, ''],
    [2, '失败 1\n失败 2'],
    [8, failures(8).join('\n')],
    [10, [...failures(8), '… 另有 2 项失败'].join('\n')],
  ])('%i failures', (n, expected) => {
    expect(launchFailureSummary({ failed: failures(n) })).toBe(expected)
  })
})

describe('root change', () => {
  const base: RootChangePreview = {
    message: '将更换项目根',
    old_root: '',
    new_root: '/new',
    needs_migration: false,
    source_doc_center: { file_count: 3 },
    dest_doc_center: { exists: false, file_count: 0 },
    conflict_count: 0,
    conflicts: [],
  }

  it.each([
    ['/a/B', '/a/b/', false],
    ['D:\\a\\b', 'd:/a/b', false],
    ['/a', '', false],
    ['', '/a', true],
    ['/a', '/b', true],
  ])('from %j to %j changes: %s', (from, to, changed) => {
    expect(rootChanged(from, to)).toBe(changed)
  })

  it('tells a plain change', () => {
    expect(rootChangeMessage(base, 'move')).toBe('将更换项目根\n\n旧根：（未绑定）\n新根：/new')
    expect(rootChangeConfirmText(base, 'move')).toBe('确认更新项目根')
  })

  it('tells warnings, the migration and at most five conflicts', () => {
    const preview: RootChangePreview = {
      ...base,
      old_root: '/old',
      warnings: ['新根不存在'],
      needs_migration: true,
      dest_doc_center: { exists: true, file_count: 2 },
      conflict_count: 7,
      conflicts: Array.from({ length: 7 }, (_, i) => ({ rel_path: `f${i}.md` })),
    }
    expect(rootChangeMessage(preview, 'copy').split('\n')).toEqual([
      '将更换项目根',
      '',
      '旧根：/old',
      '新根：/new',
      '',
      '注意：',
      '· 新根不存在',
      '',
      '原文档中心：3 个文件',
      '目标文档中心：2 个文件',
      '',
      '冲突 7 处（示意）：',
      '· f0.md',
      '· f1.md',
      '· f2.md',
      '· f3.md',
      '· f4.md',
      '…',
      '',
      '确认后将复制文档中心到新根（旧根文档中心保留）；同名文件跳过不覆盖，并更新项目根。',
    ])
    expect(rootChangeMessage({ ...preview, dest_doc_center: { exists: false, file_count: 0 } }, 'move')).toContain(
      '目标文档中心：不存在',
    )
    expect(rootChangeConfirmText(preview, 'copy')).toBe('确认复制并保存')
    expect(rootChangeConfirmText(preview, 'move')).toBe('确认迁移并保存')
  })

  it('keeps only rescanned items below a root and merges them without repeats', () => {
    const found = itemsBelowRoots(
      [
        { label: 'tool', target: 'D:\\SDK\\bin\\tool.exe', enabled: true },
        { label: 'out', target: 'D:\\Other\\x.exe' },
        { label: 'sdk', target: 'd:/sdk/' },
        { label: 'near', target: 'D:\\SDKs\\y.exe' },
      ],
      ['D:\\SDK\\'],
    )
    expect(found.map((f) => f.label)).toEqual(['tool', 'sdk'])
    const merged = mergeScannedItems([item('d:/SDK/BIN/tool.exe')], [...found, item('D:\\SDK')])
    expect(merged.added).toBe(1)
    expect(merged.items.map((i) => i.target)).toEqual(['d:/SDK/BIN/tool.exe', 'd:/sdk/'])
  })

  it.each([
    ['/home/u/sdk/bin/../tool', true],
    ['/home/u/sdk/../other/tool', false],
    ['/home/u/sdk/bin/../../sdk2/x', false],
    ['D:\\SDK\\..\\Other\\x.exe', false],
    ['/home/u/sdk/./bin', true],
  ])('judges a rescanned %s where it really points: below a root %s', (target, kept) => {
    const found = itemsBelowRoots([{ label: 'x', target }], ['/home/u/sdk', 'D:\\SDK'])
    expect(found.length === 1).toBe(kept)
  })
})
