// After an import: turns the imported package folder into a project card, unless the user filed
// it into a category or into a project chosen in the preview, or a project already owns it.
import { createProject, fetchProjects, setProjectPinned, type LaunchItem, type Project } from '../main-window/projects'
import { errorText, notify, toast } from '../shell/widgets/feedback'
import {
  DEFAULT_APP_EXTENSIONS,
  effectiveLibraryRoot,
  getImportTarget,
  getLibrarySettings,
  rescanProjectFolders,
  type ImportApplyResult,
} from './library'
import {
  buildImportedProject,
  checkTarget,
  coveringProject,
  exactFolderProject,
  isPlausiblePackageDir,
  leafOf,
  mayCreateProject,
  newProjectRootFolder,
  pathKey,
  projectRoot,
  resolvePackageDir,
  slashForm,
  type AppliedImportInfo,
  type ImportPreviewPayload,
} from './importPlanning'

export interface ProjectAfterImportHost {
  projects: () => Project[]
  replaceProjectList: (projects: Project[], configPath?: string) => void
  setStatus: (text: string) => void
  /** Opens the detail of a new project at its auto-scan folders tab. */
  openDetail: (project: Project) => void
  refreshProjectWindow: (projectId: string) => void
}

export const AUTO_CREATE_FAILED = '资料库导入成功，但自动创建项目失败'
const NO_PACKAGE_DIR = '资料库导入成功，但无法确定包目录，未自动创建项目。请在项目详情中手动指定 SDK 文件夹路径。'
const NO_NEW_ROOT = '资料库导入成功，但无法确定新项目根目录，未创建项目卡片。'

function asLaunchItems(value: unknown): LaunchItem[] {
  if (!Array.isArray(value)) return []
  return value
    .filter((v): v is Record<string, unknown> => !!v && typeof v === 'object')
    .map((v) => ({ label: String(v.label ?? ''), target: String(v.target ?? ''), enabled: false, global_launch: false }))
}

export async function createProjectAfterImport(
  host: ProjectAfterImportHost,
  payload: ImportPreviewPayload,
  result: ImportApplyResult,
  info: AppliedImportInfo,
): Promise<void> {
  try {
    await createProjectStep(host, payload, result, info)
  } catch (error) {
    notify({ type: 'warning', title: '提示', message: errorText(error, AUTO_CREATE_FAILED) })
  }
}

async function createProjectStep(
  host: ProjectAfterImportHost,
  payload: ImportPreviewPayload,
  result: ImportApplyResult,
  info: AppliedImportInfo,
): Promise<void> {
  const { settings } = await getLibrarySettings()
  const libraryRoot = effectiveLibraryRoot(settings)
  const newProject = info.createNewProject?.name ? info.createNewProject : undefined
  const folderName = payload.folderName.trim() || newProject?.name || ''
  if (!folderName && !newProject?.projectRelativeRoot) return

  const resolved = resolvePackageDir(libraryRoot, { ...payload, folderName }, result, info)
  let { folder, category, importPrefix } = resolved
  const name = resolved.folderName || folderName
  const applyCategory = info.category || payload.plan.items[0]?.category || ''

  if (name && (!folder || !isPlausiblePackageDir(folder, name, libraryRoot)) && applyCategory) {
    try {
      const target = await getImportTarget(applyCategory, name)
      if (target.exists && target.path) {
        folder = target.path
        category = slashForm(applyCategory)
        importPrefix = `${category}/${name}`
      }
    } catch {
      // The folder is looked for again below; a failed check changes nothing.
    }
  }
  if (!folder || !isPlausiblePackageDir(folder, name, libraryRoot, true)) {
    if (!newProject?.projectRelativeRoot) {
      notify({ type: 'warning', title: '提示', message: NO_PACKAGE_DIR })
      return
    }
    folder = newProjectRootFolder(libraryRoot, newProject.projectRelativeRoot, folder)
    if (!folder) {
      notify({ type: 'warning', title: '提示', message: NO_NEW_ROOT })
      return
    }
  }

  if (info.pickKind === 'category') {
    const shown = info.category || '资料库大类'
    host.setStatus(`已整理到：${shown}`)
    toast.success(`已整理到「${shown}」`)
    return
  }
  const projects = host.projects()
  if (info.projectId && !newProject) {
    const chosen = projects.find((p) => p.id === info.projectId)
    const shown = chosen?.name || '所选项目'
    host.setStatus(`已导入到项目：${shown}`)
    toast.success(`已导入到项目「${shown}」`)
    host.refreshProjectWindow(info.projectId)
    return
  }

  let projectName = name
  let rootFolder = folder
  if (newProject) {
    rootFolder = newProjectRootFolder(libraryRoot, newProject.projectRelativeRoot || info.projectRelativeRoot, folder)
    if (!rootFolder) {
      notify({ type: 'warning', title: '提示', message: NO_NEW_ROOT })
      return
    }
    projectName = newProject.name
    const same = projects.find(
      (p) =>
        pathKey(projectRoot(p)) === pathKey(rootFolder) &&
        (p.name.trim().toLowerCase() === projectName.toLowerCase() || leafOf(projectRoot(p)).toLowerCase() === projectName.toLowerCase()),
    )
    if (same) return alreadyLinked(host, same)
  } else {
    const exact = exactFolderProject(projects, folder, name, libraryRoot)
    const covering = coveringProject(projects, folder, libraryRoot)
    if (!mayCreateProject({ selectedProject: info.projectId, exactFolderProject: exact, coveringProject: covering })) {
      const owner = exact ?? covering
      if (owner) return alreadyLinked(host, owner)
      return
    }
  }

  const checked = checkTarget({
    category,
    folderName: name,
    newProjectRelativeRoot: newProject?.projectRelativeRoot || (newProject ? info.projectRelativeRoot : undefined),
    chosenCategory: applyCategory,
  })
  let folderExisted = result.success_count > 0
  if (checked.folderName) {
    try {
      folderExisted = (await getImportTarget(checked.category, checked.folderName)).exists === true
    } catch {
      folderExisted = result.success_count > 0
    }
  }
  if (result.success_count <= 0 && !folderExisted) return

  const appExtensions = settings.import_detect_app_extensions ?? [...DEFAULT_APP_EXTENSIONS]
  const folderNames = settings.import_detect_folder_names ?? []
  const rescan = await rescanProjectFolders({
    scan_roots: [rootFolder],
    blacklist_ids: info.scanBlacklistIds,
    app_extensions: appExtensions,
    folder_names: folderNames,
  })
  // Ids are made unique against a fresh read, so two imports finishing together never share one.
  const fresh = await fetchProjects().catch(() => ({ projects: [] as Project[] }))
  const ids = new Set([...projects, ...(fresh.projects ?? [])].map((p) => p.id))
  const record = buildImportedProject(
    projectName,
    rootFolder,
    ids,
    result,
    libraryRoot,
    { appExtensions, folderNames, scanBlacklistIds: info.scanBlacklistIds, importPrefix, projectRoot: rootFolder },
    { applications: asLaunchItems(rescan.applications), folders: asLaunchItems(rescan.folders) },
  )
  let reply = await createProject(record)
  if (settings.import_auto_pin_project === true) reply = await setProjectPinned(reply.project.id, true)
  host.replaceProjectList(reply.projects, reply.config_path)
  const created = reply.projects.find((p) => p.id === record.id) ?? reply.project

  const allSkipped = (result.succeeded ?? []).every((e) => (e.message ?? '').includes('跳过'))
  if (newProject) {
    host.setStatus(`已导入并创建项目：${projectName}`)
    toast.success(`已导入并创建项目「${projectName}」`)
  } else if (folderExisted && allSkipped) {
    host.setStatus(`已关联已有资料库目录并创建项目：${projectName}`)
    toast.success(`资料库中已有该目录，已创建项目「${projectName}」`)
  } else {
    const found: string[] = []
    if (record.applications.length) found.push(`${record.applications.length} 个程序（默认未启用）`)
    if (record.folders.length > 1) found.push(`${record.folders.length - 1} 个子文件夹（默认未启用）`)
    host.setStatus(`已同步创建项目：${projectName}`)
    toast.success(`已同步创建项目「${projectName}」${found.length ? `，已识别 ${found.join('、')}` : ''}`)
  }
  host.refreshProjectWindow(created.id)
  if (settings.import_auto_open_detail === true) host.openDetail(created)
}

function alreadyLinked(host: ProjectAfterImportHost, project: Project): void {
  toast.info(`项目「${project.name}」已关联该目录，未重复创建`)
  host.refreshProjectWindow(project.id)
}
