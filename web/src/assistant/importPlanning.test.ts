import { describe, expect, it } from 'vitest'
import { newProject, type Project } from '../main-window/projects'
import type { ImportPlanItem } from './library'
import {
  buildCategoryTree,
  buildImportedProject,
  checkTarget,
  clampCategory,
  coveringProject,
  detectApplications,
  detectSubfolders,
  exactFolderProject,
  indexAdvice,
  initialPick,
  isAllowedCategory,
  isZipPath,
  libraryRelative,
  listSlots,
  newProjectBoundary,
  newProjectProposal,
  newProjectTarget,
  packageDirFor,
  pickableProjects,
  resolvePackageDir,
  retargetItems,
  outsideTargetPath,
  zipStem,
} from './importPlanning'
import { baseName } from './useLibraryImport'

const LIB = 'D:\\资料'

function project(id: string, root: string, extra: Partial<Project> = {}): Project {
  return { ...newProject(id), name: id, root_path: root, ...extra }
}

function items(paths: string[]): ImportPlanItem[] {
  return paths.map((p) => ({ source: `C:\\in\\${p}`, category: '', target: p, confidence: 1, suggested_name: '', method: '' }))
}

const succeeded = (...targets: string[]) => ({ succeeded: targets.map((target) => ({ source: '', target, message: '' })) })

describe('category rules', () => {
  it.each([
    ['SDK/foo/bar', '', false, 'SDK/foo'],
    ['SDK/foo', '', true, 'SDK/foo'],
    ['学习/src/x', '', false, '学习'],
    ['文档/pkg', 'pkg', true, '文档/pkg'],
    ['文档/pkg/sub', 'pkg', false, '文档/pkg'],
    ['\\文档//说明/', '', true, '文档/说明'],
    ['', '', false, ''],
  ])('%s (folder %s): allowed %s, clamps to %s', (path, folder, allowed, clamped) => {
    expect(isAllowedCategory(path, folder)).toBe(allowed)
    expect(clampCategory(path, folder)).toBe(clamped)
  })

  it('builds a sorted tree whose values are the paths', () => {
    expect(buildCategoryTree(['周报', '文档/说明', '文档'])).toEqual([
      { label: '文档', value: '文档', children: [{ label: '说明', value: '文档/说明' }] },
      { label: '周报', value: '周报' },
    ])
  })
})

describe('indexAdvice', () => {
  const many = (n: number, ext: string, rest = 0) =>
    items([...Array.from({ length: n }, (_, i) => `a/f${i}.${ext}`), ...Array.from({ length: rest }, (_, i) => `a/d${i}.md`)])
  it.each([
    ['5 dll in 100', many(5, 'dll', 95), 'plain', 'app'],
    ['4 dll in 100', many(4, 'dll', 96), 'plain', null],
    ['799 c files', many(799, 'c'), 'plain', null],
    ['800 c files', many(800, 'c'), 'plain', 'large_code'],
    ['sdk-like name', items(['readme.md']), 'sdk_demo', 'sdk'],
    ['two marker folders', items(['x/bin/a.md', 'x/doc/b.md']), 'plain', 'sdk'],
    ['markers in capitals, one per path', items(['x\\BIN\\a.md', 'y/Doc/b.md']), 'plain', 'sdk'],
    ['markers as file names', items(['x/bin', 'x/doc']), 'plain', 'sdk'],
    ['one marker folder, many times', items(['x/bin/a.md', 'y/bin/b.md', 'binary/docs/c.md']), 'plain', null],
    ['no items', [], 'sdk_demo', null],
  ])('%s', (_name, planItems, folder, kind) => {
    expect(indexAdvice(planItems, folder).kind).toBe(kind)
  })
})

describe('retargetItems', () => {
  const plan = [
    { source: 'C:\\In\\Pkg\\doc\\a.md', category: 'old', target: 'old/a.md', confidence: 1, suggested_name: 'A.md', method: 'rule' },
    { source: 'c:/in/pkg/b.md', category: 'old', target: 'old/b.md', confidence: 1, suggested_name: '', method: 'rule' },
    { source: 'D:\\elsewhere\\c.md', category: 'old', target: 'old/c.md', confidence: 1, suggested_name: '', method: 'rule' },
  ]

  it.each([
    [false, ['文档/pkg/doc/a.md', '文档/pkg/b.md', '文档/pkg/c.md']],
    [true, ['文档/A.md', '文档/b.md', '文档/c.md']],
  ])('file mode %s: every item moves, keeping its place inside the folder', (fileMode, targets) => {
    const moved = retargetItems(plan, '文档', { folderPath: 'C:\\in\\pkg', folderName: 'pkg', fileMode })
    expect(moved.map((i) => i.target)).toEqual(targets)
    expect(moved.every((i) => i.category === '文档' && i.method === 'rule')).toBe(true)
    expect(plan[0]!.target).toBe('old/a.md')
  })

  it('lands the package right below a project root outside the library (no category)', () => {
    const moved = retargetItems(plan, '', { folderPath: 'C:\\in\\pkg', folderName: 'pkg', fileMode: false })
    expect(moved.map((i) => [i.category, i.target])).toEqual([
      ['', 'pkg/doc/a.md'],
      ['', 'pkg/b.md'],
      ['', 'pkg/c.md'],
    ])
    expect(retargetItems(plan, '', { folderPath: 'C:\\in\\pkg', folderName: 'pkg', fileMode: true })[0]!.target).toBe('A.md')
  })
})

describe('path helpers', () => {
  it.each([
    // path, baseName, isZipPath, zipStem
    ['C:\\in\\pkg.zip', 'pkg.zip', true, 'pkg'],
    ['/home/u/下载/Pkg.ZIP', 'Pkg.ZIP', true, 'Pkg'],
    ['/home/u/pkg.zip/', 'pkg.zip', true, 'pkg'],
    ['C:\\in\\pkg.zip\\', 'pkg.zip', true, 'pkg'],
    ['.zip', '.zip', true, '.zip'],
    ['/a/.zip', '.zip', true, '.zip'],
    ['/a/b.zipx', 'b.zipx', false, 'b.zipx'],
    ['/', '/', false, '/'],
    ['\\\\', '\\\\', false, '\\\\'],
    ['', '', false, ''],
  ])('%j: base name %j, zip %s, stem %j', (path, base, zip, stem) => {
    expect(baseName(path)).toBe(base)
    expect(isZipPath(path)).toBe(zip)
    expect(zipStem(path)).toBe(stem)
  })

  it.each([
    ['E:\\work\\other', '', 'pkg', false, 'E:\\work\\other\\pkg\\'],
    ['E:\\work\\other', '文档中心/笔记本', 'pkg', false, 'E:\\work\\other\\文档中心\\笔记本\\pkg\\'],
    ['E:\\work\\other', '文档中心', 'a.md', true, 'E:\\work\\other\\文档中心'],
    ['/home/u/work/other', '', 'pkg', false, '/home/u/work/other/pkg/'],
    ['/home/u/work/other', '文档中心/笔记本', 'pkg', false, '/home/u/work/other/文档中心/笔记本/pkg/'],
    ['/home/u/work/other', '', 'a.md', true, '/home/u/work/other'],
  ])('the target path outside the library: root %s, slot %j', (root, slot, name, fileMode, shown) => {
    expect(outsideTargetPath(root, slot, name, fileMode)).toBe(shown)
  })
})

describe('picks', () => {
  const projects = [project('bt', `${LIB}\\Projects\\BT`), project('ext', 'E:\\work\\other'), project('none', '')]
  const pickable = pickableProjects(projects, LIB)

  it('makes pickable only projects with a root, inside or outside the library', () => {
    expect(pickable.map((p) => [p.projectId, p.insideLibrary, p.projectRelativeRoot])).toEqual([
      ['bt', true, 'Projects/BT'],
      ['ext', false, ''],
    ])
  })

  it.each([
    ['Projects/BT-BLE/文档/规格', { kind: 'new', name: 'BT-BLE', parentRelative: 'Projects', slot: '文档/规格' }, 'new_draft'],
    ['Projects/sdk', { kind: 'category', categoryPath: 'Projects/sdk' }, 'category'],
    ['Projects/BT/文档', { kind: 'project', projectId: 'bt', projectRelativeRoot: 'Projects/BT', slot: '文档' }, 'project'],
    ['周报', { kind: 'category', categoryPath: '周报' }, 'category'],
  ])('initialPick of %s', (category, pick, source) => {
    const answer = initialPick(category, pickable, 'pkg')
    expect(answer.pick).toEqual(pick)
    expect(answer.source).toBe(source)
  })

  it.each([
    ['Projects/A/B', { name: 'B', parentRelative: 'Projects/A' }],
    ['Projects/文档', undefined],
    ['Projects', undefined],
    ['学习/A', undefined],
  ])('newProjectProposal of %s', (category, proposal) => {
    expect(newProjectProposal(category)).toEqual(proposal)
  })

  it('lands a new project named like the imported folder at its parent', () => {
    expect(newProjectTarget({ name: 'PKG', parentRelative: 'Projects' }, 'pkg')).toBe('Projects')
    expect(newProjectTarget({ name: 'Other', parentRelative: 'Projects' }, 'pkg')).toBe('Projects/Other')
    expect(newProjectTarget({ name: 'PKG', parentRelative: 'Projects', slot: '文档' }, 'pkg')).toBe('Projects/PKG/文档')
  })

  it('offers only the root and the document centre outside the library', () => {
    const { slots } = listSlots({ projectRelativeRoot: 'E:\\x', outsideLibrary: true, categories: ['Projects/BT/硬件'] })
    expect(slots.map((s) => s.slot)).toEqual(['', '文档中心', '文档中心/笔记本', '文档中心/项目信息', ...slots.slice(4).map((s) => s.slot)])
    expect(slots).toHaveLength(7)
    const inside = listSlots({ projectRelativeRoot: 'Projects/BT', outsideLibrary: false, categories: ['Projects/BT/硬件/src'] })
    expect(inside.slots.map((s) => s.slot)).toContain('硬件')
    expect(inside.slots.map((s) => s.slot)).not.toContain('硬件/src')
    expect(listSlots({ projectRelativeRoot: '', outsideLibrary: false, categories: [] }).reason).toBe('no_project_root')
  })

  it('reports an existing project or an existing folder at the new root', () => {
    const base = { parentRelative: 'Projects', projects, libraryRoot: LIB }
    expect(newProjectBoundary({ ...base, name: 'bt', targetExists: false })?.kind).toBe('existing_project')
    expect(newProjectBoundary({ ...base, name: 'New', targetExists: true })?.message).toBe(
      '资料库已有目录「Projects/New」。确认导入将关联该目录并创建项目卡片。',
    )
    expect(newProjectBoundary({ ...base, name: 'New', targetExists: false })).toBeUndefined()
  })
})

describe('after applying', () => {
  it.each([
    ['D:\\资料\\文档\\Pkg', '文档/pkg'],
    ['d:/资料', ''],
    ['文档/a.md', '文档/a.md'],
    ['E:\\other\\a', 'other/a'],
  ])('libraryRelative of %s', (path, relative) => {
    expect(libraryRelative(LIB, path)).toBe(relative)
  })

  it.each([
    [{ category: 'c', folderName: 'f', newProjectRelativeRoot: 'Projects/New' }, { category: 'Projects', folderName: 'New' }],
    [{ category: 'c', folderName: 'f' }, { category: 'c', folderName: 'f' }],
    [{ category: '', folderName: 'f', chosenCategory: 'k' }, { category: 'k', folderName: 'f' }],
    [{ category: '', folderName: '', chosenCategory: 'a/b' }, { category: 'a', folderName: 'b' }],
  ])('checkTarget %#', (request, target) => {
    expect(checkTarget(request)).toEqual(target)
  })
})

// The same rules over a library on a Windows drive and one on this desktop's own disk: paths are
// built in the library root's own form, and names keep their case (a POSIX disk tells case apart).
describe.each([
  { system: 'Windows', lib: LIB, sep: '\\' },
  { system: 'POSIX', lib: '/home/u/资料', sep: '/' },
])('after applying, library on $system', ({ lib, sep }) => {
  const at = (...parts: string[]) => [lib, ...parts].join(sep)

  it.each([
    ['', ['pkg']],
    ['文档', ['文档', 'pkg']],
    ['文档/pkg', ['文档', 'pkg']],
    ['Projects/Demo', ['Projects', 'Demo', 'pkg']],
  ])('packageDirFor with category %j', (category, parts) => {
    expect(packageDirFor(lib, 'pkg', category)).toBe(at(...parts))
  })

  it('resolves the package folder from the chosen category, else a succeeded target, keeping its case', () => {
    const plan = { batch_id: 'b', items: items(['x']), stats: {}, scan_errors: [] }
    const payload = { folderName: 'Pkg', plan }
    expect(resolvePackageDir(lib, payload, succeeded(), { category: '文档' }).folder).toBe(at('文档', 'Pkg'))
    const fromTarget = resolvePackageDir(lib, payload, succeeded('Projects/Demo/Pkg/a.md'), { category: '' })
    expect(fromTarget).toMatchObject({ folder: at('Projects', 'Demo', 'Pkg'), category: 'Projects/Demo', importPrefix: 'Projects/Demo/Pkg' })
    const absolute = resolvePackageDir(lib, payload, succeeded(`${at('Projects', 'Demo', 'Pkg')}${sep}a.md`), { category: '' })
    expect(absolute.folder).toBe(at('Projects', 'Demo', 'Pkg'))
    expect(resolvePackageDir(lib, { ...payload, folderName: '' }, succeeded(), null).folder).toBe('')
  })

  it('never takes the library root as the exact or covering project', () => {
    const projects = [project('lib', lib), project('outer', at('A')), project('inner', at('A', 'pkg'))]
    expect(coveringProject(projects, at('A', 'pkg', 'x'), lib)?.id).toBe('inner')
    expect(coveringProject(projects, at('B'), lib)).toBeUndefined()
    expect(exactFolderProject(projects, at('A', 'pkg'), 'PKG', lib)?.id).toBe('inner')
    expect(exactFolderProject(projects, lib, '资料', lib)).toBeUndefined()
  })

  it('detects applications below the prefix and inside the project, disabled; a ".." target counts where it points', () => {
    const result = succeeded('a/pkg/b.exe', 'a/pkg/c.AppImage', 'a/pkg/d.txt', 'a/other/e.exe', 'a/pkg/../other/f.exe', 'a/pkg/x/../g.exe')
    const apps = detectApplications(lib, result, ['EXE', 'appimage'], 'a/pkg', at('a', 'pkg'))
    expect(apps).toEqual([
      { label: 'b.exe', target: at('a', 'pkg', 'b.exe'), enabled: false, global_launch: false },
      { label: 'c.AppImage', target: at('a', 'pkg', 'c.AppImage'), enabled: false, global_launch: false },
      { label: 'g.exe', target: at('a', 'pkg', 'g.exe'), enabled: false, global_launch: false },
    ])
    const absolute = succeeded(`${at('a', 'pkg')}${sep}..${sep}..${sep}h.exe`, `${at('a', 'pkg', 'i.exe')}`)
    expect(detectApplications(lib, absolute, ['.exe'], '', at('a', 'pkg')).map((a) => a.label)).toEqual(['i.exe'])
  })

  it('finds each named folder once, however many files it holds, below the prefix only', () => {
    const result = succeeded('a/pkg/src/x.c', 'a/pkg/src/y.c', 'a/pkg/src/lib/z.c', 'a/pkg/Tool/src/v.c', 'a/pkg/src2/w.c', 'a/other/src/u.c')
    const folders = detectSubfolders(lib, result, ['SRC', 'tool'], 'a/pkg', at('a', 'pkg'))
    expect(folders.map((f) => [f.label, f.target])).toEqual([
      ['src', at('a', 'pkg', 'src')],
      ['Tool', at('a', 'pkg', 'Tool')],
      ['src', at('a', 'pkg', 'Tool', 'src')],
    ])
  })

  it('finds named folders only inside the project, never the library’s own folders above it', () => {
    // The library lies in a folder named like a wanted one ("Tools" above, "资料" itself).
    const nested = [lib, 'Tools', 'lib'].join(sep)
    const under = (...parts: string[]) => [nested, ...parts].join(sep)
    const result = succeeded('Projects/pkg/tools/run.sh', 'Projects/pkg/a.md')
    const folders = detectSubfolders(nested, result, ['tools', 'lib', 'pkg'], 'Projects/pkg', under('Projects', 'pkg'))
    expect(folders.map((f) => f.target)).toEqual([under('Projects', 'pkg', 'tools')])
    const record = buildImportedProject('pkg', under('Projects', 'pkg'), [], result, nested, {
      folderNames: ['tools', 'Tools', 'lib'],
      importPrefix: 'Projects/pkg',
    })
    expect(record.folders.map((f) => f.target)).toEqual([under('Projects', 'pkg'), under('Projects', 'pkg', 'tools')])
  })

  it('builds the imported project with a unique id, or refuses a folder of another name', () => {
    const record = buildImportedProject('pkg', at('a', 'pkg'), ['pkg'], succeeded('a/pkg/tool/x.exe'), lib, {
      appExtensions: ['.exe'],
      folderNames: ['tool'],
      importPrefix: 'a/pkg',
      scanBlacklistIds: ['bl'],
    })
    expect(record).toMatchObject({ id: 'pkg-1', name: 'pkg', description: '由资料库导入自动创建', root_path: at('a', 'pkg') })
    expect(record.folders.map((f) => [f.label, f.target, f.enabled])).toEqual([
      ['pkg', at('a', 'pkg'), true],
      ['tool', at('a', 'pkg', 'tool'), false],
    ])
    expect(record.applications.map((a) => a.label)).toEqual(['x.exe'])
    expect(record.scan_blacklist_ids).toEqual(['bl'])
    expect(() => buildImportedProject('pkg', at('a', 'other'), [], succeeded(), lib, {})).toThrow(`导入目录无效：${at('a', 'other')}`)
  })

  it('keeps only the rescanned items that really lie inside the package folder', () => {
    const item = (label: string, target: string) => ({ label, target, enabled: false, global_launch: false })
    const rescan = {
      applications: [item('run', at('a', 'pkg', 'run')), item('up', `${at('a', 'pkg')}${sep}..${sep}up`), item('near', at('a', 'pkg2', 'x'))],
      folders: [item('bin', at('a', 'pkg', 'bin')), item('back', `${at('a', 'pkg', 'bin')}${sep}..${sep}..${sep}other`)],
    }
    const record = buildImportedProject('pkg', at('a', 'pkg'), [], succeeded(), lib, {}, rescan)
    expect(record.applications.map((a) => a.label)).toEqual(['run'])
    expect(record.folders.map((f) => f.label)).toEqual(['pkg', 'bin'])
  })
})

describe('after applying, a POSIX library', () => {
  it('never turns a succeeded target outside the library into a package folder inside it', () => {
    const plan = { batch_id: 'b', items: items(['x']), stats: {}, scan_errors: [] }
    const answer = resolvePackageDir('/home/u/资料', { folderName: 'Pkg', plan }, succeeded('/srv/work/Pkg/a.md'), { category: '' })
    expect(answer).toMatchObject({ folder: '', importPrefix: '/srv/work/Pkg' })
  })
})
