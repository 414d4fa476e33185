import { beforeEach, describe, expect, it, vi } from 'vitest'
import { newProject, type Project } from '../main-window/projects'

const LIB = 'D:\\资料'
const settings: Record<string, unknown> = {}
const created: Project[] = []
let fresh: Project[] = []
let targetExists = false
const notices: string[] = []
const rescans: unknown[] = []

vi.mock('./library', async (original) => ({
  DEFAULT_APP_EXTENSIONS: (await original<typeof import('./library')>()).DEFAULT_APP_EXTENSIONS,
  effectiveLibraryRoot: () => LIB,
  getLibrarySettings: async () => ({ settings, config_path: '' }),
  getImportTarget: async (category: string, folder: string) => ({ exists: targetExists, file_count: 1, path: `${LIB}\\${category}\\${folder}` }),
  rescanProjectFolders: async (body: unknown) => {
    rescans.push(body)
    return { applications: [], folders: [] }
  },
}))
vi.mock('../main-window/projects', async (original) => ({
  ...(await original<typeof import('../main-window/projects')>()),
  fetchProjects: async () => ({ projects: fresh }),
  createProject: async (p: Project) => {
    created.push(p)
    return { project: p, projects: [...fresh, p] }
  },
  setProjectPinned: vi.fn(async (id: string) => ({ project: { ...created.at(-1)!, id, pinned: true }, projects: [] })),
}))
vi.mock('../shell/widgets/feedback', () => {
  const push = (message: string) => void notices.push(message)
  return {
    toast: { success: push, info: push, warning: push, error: push },
    notify: ({ message }: { message: string }) => push(message),
    errorText: (e: unknown, f: string) => (e instanceof Error && e.message) || f,
  }
})

const { createProjectAfterImport } = await import('./projectAfterImport')

function host(projects: Project[] = []) {
  return {
    projects: () => projects,
    replaceProjectList: vi.fn(),
    setStatus: vi.fn(),
    openDetail: vi.fn(),
    refreshProjectWindow: vi.fn(),
  }
}
const project = (id: string, root: string): Project => ({ ...newProject(id), name: id, root_path: root })
const payload = { folderPath: 'C:\\in\\pkg', folderName: 'pkg', importKind: 'folder' as const, plan: { batch_id: 'b', items: [], stats: {}, scan_errors: [] } }
const result = (message = '已导入') => ({
  batch_id: 'b',
  success_count: 1,
  failure_count: 0,
  succeeded: [{ source: 'C:\\in\\pkg\\a.md', target: '学习/pkg/a.md', message }],
  failed: [],
  destination_dir: '',
})
const info = (extra = {}) => ({ category: '学习', scanBlacklistIds: [], pickKind: 'project' as const, ...extra })

beforeEach(() => {
  for (const key of Object.keys(settings)) delete settings[key]
  created.length = 0
  notices.length = 0
  rescans.length = 0
  fresh = []
  targetExists = false
})

describe('createProjectAfterImport', () => {
  it('files into a category without a card', async () => {
    const h = host()
    await createProjectAfterImport(h, payload, result(), info({ pickKind: 'category' }))
    expect(created).toEqual([])
    expect(notices).toEqual(['已整理到「学习」'])
  })

  it('names the covering project instead of creating a card', async () => {
    const h = host([project('outer', `${LIB}\\学习`)])
    await createProjectAfterImport(h, payload, result(), info())
    expect(created).toEqual([])
    expect(notices).toEqual(['项目「outer」已关联该目录，未重复创建'])
    expect(h.refreshProjectWindow).toHaveBeenCalledWith('outer')
  })

  it('creates a card with an id unique against a fresh read, unpinned and closed by default', async () => {
    fresh = [project('pkg', 'E:\\elsewhere\\pkg2')]
    const h = host()
    await createProjectAfterImport(h, payload, result(), info())
    expect(created.map((p) => [p.id, p.root_path])).toEqual([['pkg-1', `${LIB}\\学习\\pkg`]])
    // Without settings for it, the programs looked for are this desktop's (and files the user may run).
    expect(rescans).toEqual([{ scan_roots: [`${LIB}\\学习\\pkg`], blacklist_ids: [], app_extensions: ['.appimage', '.desktop'], folder_names: [] }])
    expect(h.openDetail).not.toHaveBeenCalled()
    expect(notices).toEqual(['已同步创建项目「pkg」'])
  })

  it('links an existing folder whose files were all skipped, pinning and opening it when set', async () => {
    targetExists = true
    settings.import_auto_pin_project = true
    settings.import_auto_open_detail = true
    const h = host()
    await createProjectAfterImport(h, payload, result('跳过：已存在相同文件'), info())
    expect(notices).toEqual(['资料库中已有该目录，已创建项目「pkg」'])
    expect(h.openDetail).toHaveBeenCalledTimes(1)
    expect(h.replaceProjectList).toHaveBeenCalled()
  })

  it('finds the project a first import of the same new project made', async () => {
    const h = host([project('BLE', `${LIB}\\Projects\\BLE`)])
    const newInfo = info({ pickKind: 'new', createNewProject: { name: 'BLE', parentRelative: 'Projects', projectRelativeRoot: 'Projects/BLE' } })
    await createProjectAfterImport(h, { ...payload, folderName: 'BLE' }, result(), newInfo)
    expect(created).toEqual([])
    expect(notices).toEqual(['项目「BLE」已关联该目录，未重复创建'])
  })
})
