// State and actions of the import preview: where the package goes (a category, a slot of an
// existing project, or a new project), duplicate and target checks, and applying the plan.
import { computed, ref, shallowRef, type Ref } from 'vue'
import { fetchProjects, type Project } from '../main-window/projects'
import { ElMessageBox, errorText, toast } from '../shell/widgets/feedback'
import {
  applyImport,
  checkDuplicates,
  classifyImport,
  cleanupDownloadImport,
  effectiveLibraryRoot,
  getImportTarget,
  getLibraryCategories,
  getLibrarySettings,
  getScanBlacklists,
  prepareDownloadImport,
  type DuplicateReport,
  type ImportApplyResult,
  type ImportPlanItem,
  type ScanBlacklist,
} from './library'
import {
  PREVIEW_DUPLICATE_SCAN_LIMIT,
  adviceOffersProjectInfo,
  clampCategory,
  destinationLabel,
  fitSlot,
  indexAdvice,
  initialPick,
  isZipPath,
  joinRelative,
  leafOf,
  listSlots,
  newProjectBoundary,
  newProjectConflict,
  newProjectRelativeRoot,
  newProjectTarget,
  offersProjectInfo,
  outsideTargetPath,
  pathInside,
  pickableProjects,
  relativePath,
  retargetItems,
  zipStem,
  type AppliedImportInfo,
  type ImportPick,
  type ImportPreviewPayload,
} from './importPlanning'

export type PickKind = 'category' | 'project' | 'new'
const DISABLED_REASON = '未绑定文件夹路径，无法导入'

export function useImportPreview(payload: Ref<ImportPreviewPayload | null>, finish: (result: ImportApplyResult, info: AppliedImportInfo) => void) {
  const loading = ref(false)
  const applying = ref(false)
  const checking = ref(false)
  const libraryCategories = ref<string[]>([])
  const blacklists = ref<ScanBlacklist[]>([])
  const category = ref('')
  const blacklistId = ref('')
  // Replaced whole on every retarget, never changed in place: no deep tracking of thousands of items.
  const items = shallowRef<ImportPlanItem[]>([])
  const targetExists = ref(false)
  const targetFileCount = ref(0)
  const keepZip = ref(false)
  const extractZip = ref(true)
  let extractionFolder = ''
  const progressLine = ref('')
  const skipIndex = ref(false)
  const createProjectInfo = ref(true)
  const conflictPolicy = ref<'skip' | 'rename'>('skip')
  const report = ref<DuplicateReport | null>(null)
  const projects = shallowRef<Project[]>([])
  const libraryRoot = ref('')
  const pickKind = ref<PickKind>('project')
  const selectedId = ref<string | null>(null)
  const newName = ref('')
  const newParent = ref('Projects')
  const slot = ref('')
  const recommendedIds = ref<string[]>([])
  const advanced = ref(false)
  let zipCreatesProject = false

  const fileMode = computed(() => payload.value?.importKind === 'file')
  const folderPath = computed(() => payload.value?.folderPath ?? '')
  const folderName = computed(() => payload.value?.folderName ?? '')
  const zipFile = computed(() => fileMode.value && isZipPath(folderPath.value) && !payload.value?.downloadZip)
  const stem = computed(() => zipStem(folderPath.value) || zipStem(folderName.value))
  const downloadZipKept = computed(() => !!payload.value?.downloadZip && keepZip.value)
  const shownCount = computed(() => items.value.length + (downloadZipKept.value ? 1 : 0))
  const tooMany = computed(() => items.value.length > PREVIEW_DUPLICATE_SCAN_LIMIT)
  const hasDuplicates = computed(() => (report.value?.identical_count ?? 0) > 0 || (report.value?.conflict_count ?? 0) > 0)
  const showConflictPolicy = computed(() => (report.value?.conflict_count ?? 0) > 0 || (tooMany.value && targetExists.value))
  /** The folder name the category rules see: none for a single file. */
  const clampFolderName = computed(() => (fileMode.value ? '' : folderName.value))
  /** The folder name used for new-project targets. */
  const importFolderName = computed(() => (zipFile.value && extractZip.value ? stem.value : fileMode.value ? '' : folderName.value))
  const advice = computed(() => indexAdvice(items.value, folderName.value))
  const showProjectInfo = computed(() => {
    if (pickKind.value === 'category' || (fileMode.value && !(zipFile.value && extractZip.value))) return false
    const name = zipFile.value && extractZip.value ? stem.value : folderName.value
    return name === folderName.value ? adviceOffersProjectInfo(advice.value) : offersProjectInfo(items.value, name)
  })

  const pickable = computed(() => pickableProjects(projects.value, libraryRoot.value))
  const pickableById = computed(() => new Map(pickable.value.map((p) => [p.projectId, p])))
  const disabledIds = computed(() => projects.value.filter((p) => !pickableById.value.has(p.id)).map((p) => p.id))
  const disabledReasons = computed(() => Object.fromEntries(disabledIds.value.map((id) => [id, DISABLED_REASON])))
  const selected = computed(() => (selectedId.value ? pickableById.value.get(selectedId.value) : undefined))
  const selectedProject = computed(() => projects.value.find((p) => p.id === selectedId.value))
  const outsideLibrary = computed(() => pickKind.value === 'project' && !!selected.value && !selected.value.insideLibrary)

  const allCategories = computed(() => {
    const seen = new Set<string>()
    const out: string[] = []
    for (const c of [...libraryCategories.value, ...(payload.value?.plan.items ?? []).map((i) => i.category)]) {
      const key = relativePath(c)
      if (key && !seen.has(key)) {
        seen.add(key)
        out.push(key)
      }
    }
    return out
  })

  const slotList = computed(() => {
    if (pickKind.value === 'new') {
      const root = newProjectRelativeRoot({ name: newName.value, parentRelative: newParent.value })
      if (!root) return { slots: [], message: '请先填写新项目名称' }
      return listSlots({ projectRelativeRoot: root, outsideLibrary: false, importFolderName: clampFolderName.value, categories: allCategories.value })
    }
    if (pickKind.value === 'project') {
      if (!selectedId.value) return { slots: [], message: '请先选择右侧项目' }
      const p = selected.value
      if (!p) return { slots: [], message: '未绑定项目文件夹路径，无法列举落点' }
      return listSlots({
        projectRelativeRoot: p.insideLibrary ? p.projectRelativeRoot : p.absoluteRoot,
        outsideLibrary: !p.insideLibrary,
        importFolderName: clampFolderName.value,
        categories: allCategories.value,
      })
    }
    return { slots: [] }
  })

  const currentPick = computed<ImportPick>(() => {
    if (pickKind.value === 'category') return { kind: 'category', categoryPath: category.value }
    if (pickKind.value === 'new') return { kind: 'new', name: newName.value, parentRelative: newParent.value, slot: slot.value || undefined }
    const p = selected.value
    return {
      kind: 'project',
      projectId: selectedId.value ?? '',
      projectRelativeRoot: p ? (p.insideLibrary ? p.projectRelativeRoot : p.absoluteRoot) : '',
      slot: slot.value || undefined,
    }
  })

  const label = computed(() => {
    if (pickKind.value === 'project' && !selectedId.value) return '请在右侧选择要导入到的项目'
    if (pickKind.value === 'project' && !selected.value) return '所选项目未绑定文件夹路径'
    if (pickKind.value === 'new' && !newName.value.trim()) return '请填写新项目名称'
    const text = destinationLabel(currentPick.value, selectedProject.value?.name ?? '')
    return outsideLibrary.value ? `${text}（原项目包）` : text
  })

  const boundary = computed(() =>
    pickKind.value === 'new'
      ? newProjectBoundary({
          name: newName.value,
          parentRelative: newParent.value,
          projects: projects.value,
          libraryRoot: libraryRoot.value,
          targetExists: targetExists.value,
        })
      : undefined,
  )

  const targetPathText = computed(() => {
    if (outsideLibrary.value && selected.value) return outsideTargetPath(selected.value.absoluteRoot, slot.value, folderName.value, fileMode.value)
    if (!category.value) return '—'
    return fileMode.value ? category.value : `${joinRelative(category.value, folderName.value)}/`
  })

  const complete = computed(() => {
    if (pickKind.value === 'category') return !!category.value
    if (pickKind.value === 'new') {
      return (
        !!newName.value.trim() &&
        boundary.value?.kind !== 'existing_project' &&
        !!newProjectTarget({ name: newName.value, parentRelative: newParent.value, slot: slot.value }, importFolderName.value)
      )
    }
    const p = selected.value
    return !!p && !disabledIds.value.includes(p.projectId) && (!p.insideLibrary || !!category.value)
  })

  // ---- retargeting ----

  /** Moves the items to a destination; an empty one is the root of a project outside the library. */
  function retarget(to: string, options: { projectRoot?: boolean } = {}) {
    const c = relativePath(to)
    if (!c && !options.projectRoot) return
    category.value = c
    const base = payload.value
    if (!base) return
    items.value = retargetItems(items.value, c, { folderPath: folderPath.value, folderName: folderName.value, fileMode: fileMode.value })
  }

  function zipItem(): ImportPlanItem | undefined {
    const zip = payload.value?.downloadZip
    if (!zip || !folderName.value) return undefined
    if (!category.value && !outsideLibrary.value) return undefined
    const base = outsideLibrary.value ? slot.value : category.value
    return {
      source: zip.sourcePath,
      category: category.value,
      target: joinRelative(base, folderName.value, zip.fileName),
      confidence: 1,
      suggested_name: zip.fileName,
      method: 'download_zip',
    }
  }

  async function refreshDuplicates() {
    const list = [...items.value]
    const zip = downloadZipKept.value ? zipItem() : undefined
    if (zip) list.push(zip)
    if (list.length === 0 || tooMany.value) {
      report.value = null
      return
    }
    checking.value = true
    try {
      report.value = await checkDuplicates(list)
    } catch {
      report.value = null
    } finally {
      checking.value = false
    }
  }

  async function refreshTarget() {
    if (fileMode.value) {
      targetExists.value = false
      targetFileCount.value = 0
      return refreshDuplicates()
    }
    const needsCategory = pickKind.value !== 'project' || !!selected.value?.insideLibrary
    if (!folderName.value || (needsCategory && !category.value)) {
      targetExists.value = false
      targetFileCount.value = 0
      report.value = null
      return
    }
    try {
      const destinationRoot = outsideLibrary.value ? selected.value?.absoluteRoot : undefined
      const base = outsideLibrary.value ? slot.value : category.value
      const info = await getImportTarget(base, folderName.value, { destinationRoot })
      targetExists.value = info.exists === true
      targetFileCount.value = info.file_count ?? 0
    } catch {
      targetExists.value = false
      targetFileCount.value = 0
    }
    return refreshDuplicates()
  }

  // ---- choices ----

  function applyNewProjectTarget() {
    slot.value = fitSlot(slot.value, slotList.value.slots)
    const target = newProjectTarget({ name: newName.value, parentRelative: newParent.value, slot: slot.value }, importFolderName.value)
    if (target) retarget(target)
    void refreshTarget()
  }

  function startNewProject(proposal?: { name: string; parentRelative?: string; slot?: string }) {
    pickKind.value = 'new'
    selectedId.value = null
    recommendedIds.value = []
    newName.value = proposal?.name || (fileMode.value ? '' : folderName.value) || newName.value
    newParent.value = proposal?.parentRelative || newParent.value || 'Projects'
    if (!proposal) slot.value = ''
    else if (proposal.slot) slot.value = proposal.slot
    if (newName.value.trim()) applyNewProjectTarget()
  }

  function selectProject(id: string, options: { keepSlot?: boolean; fromConflict?: boolean } = {}) {
    if (disabledIds.value.includes(id) || !pickableById.value.has(id)) {
      toast.warning(`${DISABLED_REASON}。请先在项目详情中关联路径，或另选项目。`)
      return
    }
    const changed = selectedId.value !== id
    pickKind.value = 'project'
    selectedId.value = id
    if (changed && !options.keepSlot) slot.value = ''
    slot.value = fitSlot(slot.value, slotList.value.slots)
    const p = pickableById.value.get(id)!
    // Outside the library the slot itself is the destination, the project root (no slot) included.
    if (p.insideLibrary) retarget(joinRelative(p.projectRelativeRoot, slot.value))
    else retarget(slot.value, { projectRoot: true })
    if (options.fromConflict) toast.success('已切换为导入到已有项目')
    void refreshTarget()
  }

  function organizeCategory(to?: string) {
    pickKind.value = 'category'
    selectedId.value = null
    recommendedIds.value = []
    slot.value = ''
    const c = to || category.value
    if (c) retarget(c)
    void refreshTarget()
  }

  function onSlotChange(value: string) {
    slot.value = value
    if (pickKind.value === 'new') {
      if (!advanced.value) applyNewProjectTarget()
    } else if (pickKind.value === 'project' && selectedId.value) selectProject(selectedId.value, { keepSlot: true })
  }

  function applyInitialPick(from: string) {
    const { pick, clamped } = initialPick(from, pickable.value, clampFolderName.value)
    if (pick.kind === 'project') {
      pickKind.value = 'project'
      selectedId.value = pick.projectId
      slot.value = pick.slot ?? ''
      recommendedIds.value = [pick.projectId]
      slot.value = fitSlot(slot.value, slotList.value.slots)
      retarget(joinRelative(pick.projectRelativeRoot, slot.value) || clamped || from)
    } else if (pick.kind === 'new') startNewProject(pick)
    else if (pick.categoryPath) organizeCategory(pick.categoryPath)
    else {
      pickKind.value = 'project'
      selectedId.value = null
    }
  }

  function onAdvancedChange(to: string) {
    retarget(to)
    const { pick } = initialPick(to, pickable.value, clampFolderName.value)
    if (pick.kind === 'project') {
      pickKind.value = 'project'
      selectedId.value = pick.projectId
      slot.value = pick.slot ?? ''
      recommendedIds.value = [pick.projectId]
    } else if (pick.kind === 'new') {
      if (pickKind.value === 'new') {
        if (pick.parentRelative) newParent.value = pick.parentRelative
        slot.value = pick.slot ?? ''
      } else startNewProject(pick)
    } else if (pick.categoryPath) {
      pickKind.value = 'category'
      selectedId.value = null
    }
    void refreshTarget()
  }

  // ---- opening ----

  async function cleanupExtraction() {
    const folder = extractionFolder
    if (!folder) return
    extractionFolder = ''
    await cleanupDownloadImport(folder).catch(() => undefined)
  }

  function reset() {
    void cleanupExtraction()
    const base = payload.value
    // The plan's own list: it is never changed in place, and every retarget makes new items.
    items.value = base?.plan.items ?? []
    category.value = clampCategory(items.value[0]?.category ?? '', clampFolderName.value)
    blacklistId.value = ''
    keepZip.value = false
    extractZip.value = zipFile.value
    progressLine.value = ''
    conflictPolicy.value = 'skip'
    report.value = null
    pickKind.value = 'project'
    selectedId.value = null
    newName.value = fileMode.value ? (zipFile.value ? stem.value : '') : folderName.value
    newParent.value = 'Projects'
    slot.value = ''
    recommendedIds.value = []
    advanced.value = false
    skipIndex.value = advice.value.recommend
    createProjectInfo.value = adviceOffersProjectInfo(advice.value)
    if (category.value && (fileMode.value || folderName.value)) retarget(category.value)
  }

  async function load() {
    loading.value = true
    try {
      const [cats, lists, projectReply, settingsReply] = await Promise.all([
        getLibraryCategories(),
        getScanBlacklists(),
        fetchProjects(),
        getLibrarySettings(),
      ])
      libraryCategories.value = cats.categories ?? []
      blacklists.value = lists.blacklists ?? []
      projects.value = projectReply.projects ?? []
      libraryRoot.value = effectiveLibraryRoot(settingsReply.settings)
      const settings = settingsReply.settings
      if (payload.value?.downloadZip) {
        keepZip.value = settings.download_watch_keep_zip === true
        zipCreatesProject = settings.download_watch_zip_create_project === true
      } else if (zipFile.value) {
        extractZip.value = true
        keepZip.value = settings.download_watch_keep_zip === true
        zipCreatesProject = settings.download_watch_zip_create_project === true
        if (!newName.value) newName.value = stem.value
      } else {
        keepZip.value = false
        extractZip.value = false
        zipCreatesProject = false
      }
    } catch (error) {
      toast.error(errorText(error, '无法加载导入预览数据'))
      libraryCategories.value = []
      blacklists.value = []
      projects.value = []
      libraryRoot.value = ''
      keepZip.value = false
    } finally {
      loading.value = false
    }
    applyInitialPick(category.value)
    const bringsZip = downloadZipKept.value || (zipFile.value && extractZip.value)
    if (pickKind.value !== 'category' && bringsZip && zipCreatesProject && !selectedId.value) startNewProject()
    await refreshTarget()
  }

  // ---- confirming ----

  function appliedInfo(extra: Partial<AppliedImportInfo> = {}): AppliedImportInfo {
    const p = selected.value
    const relativeRoot = newProjectRelativeRoot({ name: newName.value, parentRelative: newParent.value })
    const zip = payload.value?.downloadZip
    return {
      category: category.value.trim(),
      scanBlacklistIds: blacklistId.value ? [blacklistId.value] : [],
      pickKind: pickKind.value,
      projectId: pickKind.value === 'project' ? (selectedId.value ?? undefined) : undefined,
      projectRelativeRoot:
        pickKind.value === 'new' ? relativeRoot : pickKind.value === 'project' && p ? (p.insideLibrary ? p.projectRelativeRoot : p.absoluteRoot) : undefined,
      slot: pickKind.value === 'category' ? undefined : slot.value || undefined,
      createNewProject:
        pickKind.value === 'new' && relativeRoot
          ? { name: newName.value.trim(), ...(newParent.value ? { parentRelative: newParent.value } : {}), projectRelativeRoot: relativeRoot }
          : undefined,
      downloadZip: zip ? { keep: keepZip.value, createProject: false, sourcePath: zip.sourcePath, fileName: zip.fileName } : undefined,
      ...extra,
    }
  }

  function outcomeNotice(result: ImportApplyResult, verb: string) {
    const s = result.success_count ?? 0
    const f = result.failure_count ?? 0
    const messages = (result.succeeded ?? []).map((e) => e.message ?? '')
    const index = skipIndex.value || outsideLibrary.value
    if (f > 0) toast.warning(`导入完成：成功 ${s}，失败 ${f}`)
    else if (messages.length > 0 && messages.every((m) => m.includes('跳过'))) toast.success('资料库中已有相同文件，未重复复制')
    else if (messages.some((m) => m.includes('重命名'))) toast.success(`${verb} ${s} 个文件（含重命名${index ? '，未建检索索引' : ''}）`)
    else toast.success(`${verb} ${s} 个文件到资料库${index ? '（未建检索索引）' : ''}`)
  }

  function applyOptions(packageRelative: string) {
    return {
      skipIndex: skipIndex.value || outsideLibrary.value,
      createProjectInfo: showProjectInfo.value && createProjectInfo.value,
      packageRelative,
      destinationRoot: outsideLibrary.value ? selected.value?.absoluteRoot : undefined,
    }
  }

  /** Checks the choice; answers false when the confirmation must stop here. */
  async function confirmChoice(): Promise<boolean> {
    if (items.value.length === 0 && !zipFile.value) return warn('没有可导入的文件。')
    if (pickKind.value === 'category' && !category.value) return warn('请选择要整理到的资料库大类。')
    if (pickKind.value === 'new') {
      if (!newName.value.trim()) return warn('请填写新项目名称。')
      if (!newProjectRelativeRoot({ name: newName.value, parentRelative: newParent.value })) return warn('无法确定新项目路径，请检查名称与父级。')
      const conflict = newProjectConflict({ name: newName.value, parentRelative: newParent.value, projects: projects.value, libraryRoot: libraryRoot.value })
      if (conflict) {
        const switchTo = await ElMessageBox.confirm(`父级下已有项目「${conflict.project.name}」。是否改为导入到该项目？`, '项目名称冲突', {
          type: 'warning',
          confirmButtonText: '导入到已有',
          cancelButtonText: '返回改名',
        }).then(
          () => true,
          () => false,
        )
        if (switchTo) selectProject(conflict.project.id, { fromConflict: true })
        return false
      }
      if (boundary.value?.kind === 'path_exists') {
        const go = await ElMessageBox.confirm(boundary.value.message, '目录已存在', {
          type: 'warning',
          confirmButtonText: '继续导入并关联',
          cancelButtonText: '返回改名',
        }).then(
          () => true,
          () => false,
        )
        if (!go) return false
      }
      if (advanced.value) {
        if (!category.value) return warn('请选择导入目标路径，或收起高级路径后由名称/父级生成路径。')
      } else {
        const target = newProjectTarget({ name: newName.value, parentRelative: newParent.value, slot: slot.value }, importFolderName.value)
        if (!target) return warn('无法确定导入目标路径，请检查名称与父级。')
        retarget(target)
      }
    }
    if (pickKind.value === 'project') {
      if (!selectedId.value) return warn('请选择要导入到的项目。')
      const p = selected.value
      if (!p || disabledIds.value.includes(p.projectId)) return warn('所选项目未绑定文件夹路径，请先关联路径或另选项目。')
      if (p.insideLibrary && !category.value) return warn('无法确定导入目标路径，请重新选择项目。')
    }
    return true
  }

  function warn(text: string): false {
    toast.warning(text)
    return false
  }

  async function confirm() {
    const base = payload.value
    if (!base || !base.plan.batch_id || applying.value) return
    if (!(await confirmChoice())) return
    applying.value = true
    progressLine.value = ''
    try {
      if (zipFile.value && extractZip.value) await extractAndImport()
      else {
        const list = [...items.value]
        const sources = [base.folderPath]
        if (downloadZipKept.value) {
          const zip = zipItem()
          if (!zip) throw new Error('无法构建压缩文件导入项。')
          list.push(zip)
          sources.push(zip.source)
        }
        const packageRelative = fileMode.value
          ? ''
          : outsideLibrary.value
            ? joinRelative(slot.value, folderName.value)
            : joinRelative(category.value, folderName.value)
        const policy = showConflictPolicy.value ? conflictPolicy.value : 'skip'
        const result = await applyImport(base.plan.batch_id, list, sources, policy, applyOptions(packageRelative))
        finish(result, appliedInfo())
        outcomeNotice(result, '已导入')
      }
    } catch (error) {
      await cleanupExtraction()
      toast.error(errorText(error, '导入失败'))
    } finally {
      applying.value = false
      progressLine.value = ''
    }
  }

  async function extractAndImport() {
    progressLine.value = '正在解压…'
    const prepared = await prepareDownloadImport(folderPath.value, { extract: true })
    if (!prepared.extracted || !prepared.import_path) throw new Error('压缩包未能解压，未导入任何文件')
    extractionFolder = prepared.temp_dir ?? ''
    progressLine.value = '正在扫描解压内容…'
    const plan = await classifyImport({ paths: [prepared.import_path], skip_hidden: true })
    if (!plan.items?.length) throw new Error('解压后未找到可导入的文件')
    const packageName = prepared.folder_name || stem.value
    const base = outsideLibrary.value ? slot.value : category.value
    const list: ImportPlanItem[] = plan.items.map((item) => ({
      ...item,
      category: category.value,
      target: joinRelative(base, packageName, pathInside(prepared.import_path, item.source)),
    }))
    const sources = [prepared.import_path]
    let zipRecord: AppliedImportInfo['downloadZip']
    if (keepZip.value && prepared.source_path) {
      const name = leafOf(prepared.source_path)
      list.push({ source: prepared.source_path, category: category.value, target: joinRelative(base, packageName, name), confidence: 1, suggested_name: name, method: 'download_zip' })
      sources.push(prepared.source_path)
      zipRecord = { keep: true, createProject: false, sourcePath: prepared.source_path, fileName: name }
    }
    progressLine.value = '正在导入…'
    const policy = showConflictPolicy.value ? conflictPolicy.value : 'skip'
    const result = await applyImport(plan.batch_id, list, sources, policy, applyOptions(joinRelative(base, packageName)))
    const folder = extractionFolder
    extractionFolder = '' // handed over with the applied info
    finish(result, appliedInfo({ extractedFolderName: packageName, extractTempDir: folder, downloadZip: zipRecord }))
    outcomeNotice(result, '已解压并导入')
  }

  return {
    loading,
    applying,
    checking,
    blacklists,
    category,
    blacklistId,
    items,
    targetExists,
    targetFileCount,
    keepZip,
    extractZip,
    progressLine,
    skipIndex,
    createProjectInfo,
    conflictPolicy,
    report,
    projects,
    libraryRoot,
    pickKind,
    selectedId,
    newName,
    newParent,
    slot,
    recommendedIds,
    advanced,
    fileMode,
    zipFile,
    stem,
    downloadZipKept,
    shownCount,
    tooMany,
    hasDuplicates,
    showConflictPolicy,
    advice,
    showProjectInfo,
    pickable,
    disabledIds,
    disabledReasons,
    selected,
    outsideLibrary,
    allCategories,
    slotList,
    label,
    boundary,
    targetPathText,
    complete,
    clampFolderName,
    retarget,
    refreshTarget,
    refreshDuplicates,
    applyNewProjectTarget,
    startNewProject,
    selectProject,
    organizeCategory,
    onSlotChange,
    onAdvancedChange,
    cleanupExtraction,
    reset,
    load,
    confirm,
  }
}
