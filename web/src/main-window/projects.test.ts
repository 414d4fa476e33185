import { describe, expect, it } from 'vitest'
import {
  boostProjectsToTop,
  effectiveProjectTags,
  finalizeLaunchItem,
  isItemEnabled,
  labelFromTarget,
  newProject,
  normalizeProjectTags,
  normalizeWebsiteUrl,
  projectFromWire,
  projectIdFromName,
  projectSummary,
  reorderProjects,
  sortProjects,
  validateLaunchItem,
  type Project,
} from './projects'

function project(id: string, fields: Partial<Project> = {}): Project {
  return { ...newProject(id), name: id, ...fields }
}

const ids = (list: Project[]) => list.map((p) => p.id)

describe('project ids from names', () => {
  it.each([
    ['My Tool', ['my-tool', 'my-tool-1'], 'my-tool-2'],
    ['..--A.B--..', [], 'a-b'],
    ['  Rust_SDK 2 ', [], 'rust_sdk-2'],
    ['Order', [], 'order-1'],
    ['order', ['order-1'], 'order-2'],
    ['Tool', [], 'tool'],
  ])('%j with %j taken gives %s', (name, taken, expected) => {
    expect(projectIdFromName(name, taken)).toBe(expected)
  })

  it.each(['新项目', '学习计划', '', '  ', 'debug-test-1', 'Debug Test 7'])('%j gives a random project id', (name) => {
    const a = projectIdFromName(name, [])
    expect(a).toMatch(/^project-[0-9a-f]{8}$/)
    expect(projectIdFromName(name, [a])).not.toBe(a)
  })
})

describe('order of projects', () => {
  it('puts pinned first, then sort_order, then the name at base sensitivity', () => {
    const list = [
      project('u1', { sort_order: 0 }),
      project('p2', { pinned: true, sort_order: 1 }),
      project('b', { pinned: true, sort_order: 0, name: 'b' }),
      project('A', { pinned: true, sort_order: 0, name: 'A' }),
      project('a', { pinned: true, sort_order: 0, name: 'a' }),
    ]
    // "a" and "A" tie and keep their relative order.
    expect(ids(sortProjects(list))).toEqual(['A', 'a', 'b', 'p2', 'u1'])
    expect(ids(list)).toEqual(['u1', 'p2', 'b', 'A', 'a'])
  })

  it('orders Chinese names by the zh-CN collation', () => {
    const list = [project('x', { name: '周报' }), project('y', { name: '阿里' }), project('z', { name: '北京' })]
    expect(sortProjects(list).map((p) => p.name)).toEqual(['阿里', '北京', '周报'])
  })

  it.each([
    { given: ['A', 'B'], expected: ['B', 'A', 'C'], orders: { B: 0, A: 1, C: 2 } },
    { given: ['C', 'A'], expected: ['B', 'C', 'A'], orders: { B: 0, C: 1, A: 2 } },
    { given: ['missing', 'C', 'C'], expected: ['B', 'A', 'C'], orders: { B: 0, A: 1, C: 2 } },
  ])('reorders $given among pinned B and unpinned A, C', ({ given, expected, orders }) => {
    const list = [project('A', { sort_order: 0 }), project('B', { pinned: true, sort_order: 5 }), project('C', { sort_order: 1 })]
    const result = reorderProjects(list, given)
    expect(ids(result)).toEqual(expected)
    for (const p of result) expect(p.sort_order).toBe(orders[p.id as keyof typeof orders])
    expect(list[1]!.sort_order).toBe(5)
  })

  it.each([
    { boost: [], expected: ['a', 'b', 'c'] },
    { boost: ['c', 'x', 'b', 'c'], expected: ['c', 'b', 'a'] },
    { boost: ['x'], expected: ['a', 'b', 'c'] },
  ])('boosts $boost to the top', ({ boost, expected }) => {
    expect(ids(boostProjectsToTop([project('a'), project('b'), project('c')], boost))).toEqual(expected)
  })
})

describe('launch items', () => {
  it.each([
    ['website', { label: ' ', target: 'x' }, '描述不能为空。'],
    ['website', { label: 'a', target: '  ' }, '网址不能为空。'],
    ['folder', { label: 'a', target: '' }, '文件夹路径不能为空。'],
    ['txt', { label: 'a', target: '' }, '文本路径不能为空。'],
    ['app', { label: 'a', target: 'b' }, null],
  ] as const)('validates a %s item %j', (kind, fields, expected) => {
    expect(validateLaunchItem(kind, { enabled: true, global_launch: false, ...fields })).toBe(expected)
  })

  it.each([
    ['example.com', 'https://example.com'],
    ['HTTP://A.B', 'HTTP://A.B'],
    ['  https://x.y ', 'https://x.y'],
    ['', ''],
  ])('normalises the website %j to %j', (input, expected) => {
    expect(normalizeWebsiteUrl(input)).toBe(expected)
  })

  it.each([
    ['https://www.example.com/a', 'example.com'],
    ['D:\\work\\tool\\', 'tool'],
    ['   ', '未命名'],
    ['/opt/app', 'app'],
  ])('labels the target %j as %j', (target, label) => {
    expect(labelFromTarget(target)).toBe(label)
  })

  it('finalises an edited item: trimmed, website normalised, the previous icon kept', () => {
    const edited = { label: ' Docs ', target: 'docs.rs', icon: 'new', enabled: false, global_launch: true }
    expect(finalizeLaunchItem('website', edited, { label: 'x', target: 'y', icon: 'old', enabled: true, global_launch: false })).toEqual({
      label: 'Docs',
      target: 'https://docs.rs',
      icon: 'old',
      enabled: false,
      global_launch: true,
    })
    expect(finalizeLaunchItem('folder', edited).icon).toBe('new')
  })

  it('counts only an explicit false as disabled', () => {
    expect([{}, { enabled: true }, { enabled: 0 }, { enabled: false }].map(isItemEnabled)).toEqual([true, true, true, false])
  })
})

describe('records from the back end', () => {
  it('fills defaults, normalises tags and items, trims the root', () => {
    const p = projectFromWire({ id: 'p', name: 'P', sort_order: 3, root_path: ' /r ', tags: ['Daily', 'work', 'x', 'work'], folders: [{ target: '/a' }], scan_blacklist_ids: ['a', null, ''] })
    expect(p).toMatchObject({ description: '', icon: 'folder', pinned: false, type: 'work', plan_id: null, root_path: '/r', tags: ['work', 'daily'], scan_blacklist_ids: ['a'] })
    expect(p.folders).toEqual([{ label: '', target: '/a', enabled: true, global_launch: false }])
    expect(p.websites).toEqual([])
  })

  it.each([
    [1, true],
    ['yes', true],
    [true, true],
    [0, false],
    ['', false],
    [null, false],
    [undefined, false],
  ])('reads pinned %j as %s: a truthy value is pinned', (pinned, expected) => {
    expect(projectFromWire({ id: 'p', name: 'P', pinned }).pinned).toBe(expected)
  })

  it('gives a learning project the learning tag first', () => {
    expect(effectiveProjectTags({ type: 'learning', tags: ['daily'] })).toEqual(['learning', 'daily'])
    expect(normalizeProjectTags('work')).toEqual([])
  })

  it.each([
    [{}, '点击启动项目环境'],
    [{ pinned: true, tags: ['work'], websites: [1, 2, 3], auto_scan_folders: [1] }, '工作 · 置顶 · 3 个网站 · 1 个自动扫描目录'],
    [{ type: 'learning', txt_config_files: [1] }, '学习 · 1 个文本配置'],
  ])('summarises %j as %j', (fields, summary) => {
    const wire = { id: 'p', name: 'p', sort_order: 0, ...fields } as Record<string, unknown>
    for (const key of ['websites', 'auto_scan_folders', 'txt_config_files']) {
      if (Array.isArray(wire[key])) wire[key] = (wire[key] as unknown[]).map((_, i) => ({ label: `${i}`, target: `${i}` }))
    }
    expect(projectSummary(projectFromWire(wire))).toBe(summary)
  })
})
