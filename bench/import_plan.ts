/**
 * The import planning rules on a plan of 5,000 files in 300 folders (median of 7 runs): the work
 * the preview does when it opens (clamping, retargeting every item, index advice, category
 * options and their tree, slots of a project) and the work after applying (package folder,
 * application and subfolder detection, the project record). The package's name is not SDK-like and
 * its folders hold one marker folder only, so the index advice has to read every path.
 * Usage: node --import tsx bench/import_plan.ts
 */
import { dirname, join } from 'node:path'
import { performance } from 'node:perf_hooks'
import { fileURLToPath } from 'node:url'

// The front end's modules read Vite's build-time environment, so they load through Vite itself.
const webRoot = join(dirname(fileURLToPath(import.meta.url)), '..', 'web')
const { createServer } = (await import(join(webRoot, 'node_modules/vite/dist/node/index.js'))) as typeof import('vite')
const vite = await createServer({ root: webRoot, logLevel: 'silent', server: { middlewareMode: true, hmr: false } })
type Planning = typeof import('../web/src/assistant/importPlanning.ts')
type Projects = typeof import('../web/src/main-window/projects.ts')
const planning = (await vite.ssrLoadModule('/src/assistant/importPlanning.ts')) as Planning
const { newProject } = (await vite.ssrLoadModule('/src/main-window/projects.ts')) as Projects
const {
  allowedCategoryPrefixes,
  buildCategoryTree,
  buildImportedProject,
  categoryOptions,
  clampCategory,
  indexAdvice,
  initialPick,
  joinRelative,
  listSlots,
  parentOptions,
  pathInside,
  pickableProjects,
  resolvePackageDir,
  retargetItems,
} = planning

const FILES = 5000
const FOLDERS = 300
const RUNS = 7
const LIB = 'D:\\资料'
const PKG = 'BLE_Docs'
const SOURCE = `C:\\Downloads\\${PKG}`

const folders = Array.from({ length: FOLDERS }, (_, i) => `模块${i % 30}/子目录${i}${i % 3 === 0 ? '/src' : ''}`)
const items = Array.from({ length: FILES }, (_, i) => {
  const folder = folders[i % FOLDERS]!
  const ext = ['c', 'h', 'md', 'exe', 'pdf'][i % 5]
  return {
    source: `${SOURCE}\\${folder.replace(/\//g, '\\')}\\file${i}.${ext}`,
    category: `Projects/BLE/文档/${folder}`,
    target: '',
    confidence: 0.9,
    suggested_name: `file${i}.${ext}`,
    method: 'rule',
  }
})
const categories = [...new Set(items.map((i) => i.category))].concat(['文档', '周报', '学习/笔记'])
const projects = Array.from({ length: 200 }, (_, i) => ({ ...newProject(`p${i}`), name: `项目${i}`, root_path: `${LIB}\\Projects\\P${i}` }))

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]!
}

function time(run: () => unknown): number {
  const samples: number[] = []
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now()
    run()
    samples.push(performance.now() - start)
  }
  return median(samples)
}

/** A fixed loop of string work over 5,000 paths: tells how busy the machine was while measuring. */
const calibration = time(() => {
  let n = 0
  for (let i = 0; i < FILES; i++) n += `D:\\资料\\学习\\pkg\\file${i}.exe`.replace(/\\/g, '/').toLowerCase().split('/').length
  return n
})

const opening = time(() => {
  const category = clampCategory(items[0]!.category, PKG)
  const retargeted = retargetItems(items, category, { folderPath: SOURCE, folderName: PKG, fileMode: false })
  const advice = indexAdvice(retargeted, PKG)
  if (advice.kind === 'sdk') throw new Error('the plan should not look like an SDK: the advice would stop early')
  const pickable = pickableProjects(projects, LIB)
  initialPick(category, pickable, PKG)
  buildCategoryTree(categoryOptions(categories, PKG))
  buildCategoryTree(allowedCategoryPrefixes(categories, PKG))
  parentOptions(categories, pickable)
  listSlots({ projectRelativeRoot: 'Projects/BLE', outsideLibrary: false, importFolderName: PKG, categories })
})

const succeeded = items.map((item) => ({
  source: item.source,
  target: joinRelative('学习', PKG, pathInside(SOURCE, item.source)),
  message: '已导入',
}))
const afterApply = time(() => {
  const plan = { batch_id: 'b', items, stats: { total: FILES }, scan_errors: [] }
  const dir = resolvePackageDir(LIB, { folderName: PKG, plan }, { succeeded }, { category: '学习' })
  buildImportedProject(PKG, dir.folder, projects.map((p) => p.id), { succeeded }, LIB, {
    appExtensions: ['.exe'],
    folderNames: ['src'],
    importPrefix: dir.importPrefix,
  })
})

console.log(`plan: ${FILES} files in ${FOLDERS} folders, ${categories.length} categories, ${projects.length} projects`)
console.log(`preview opening rules: ${opening.toFixed(1)} ms (median of ${RUNS}; target ≤ 50 ms)`)
console.log(`calibration loop:      ${calibration.toFixed(1)} ms (a fixed amount of string work: read the figures above against it)`)
console.log(`after-apply rules:     ${afterApply.toFixed(1)} ms (median of ${RUNS}; target ≤ 50 ms)`)
await vite.close()
