// Runs one library import stream at a time and turns its frames into the status the import bar
// shows. A newer import supersedes an older one: the older one's late frames and failures are
// recognised by its run number and change nothing.
import { computed, ref } from 'vue'
import type { StreamFrame } from '../shell/api/eventStream'
import {
  streamImport,
  type ImportApplyResult,
  type ImportPlan,
  type ImportPlanItem,
  type ImportStreamRequest,
} from './library'

export type ImportPhase = 'idle' | 'scanning' | 'classifying' | 'applying' | 'awaiting_confirm' | 'cancelled' | 'error'

export interface ImportPreviewArgs {
  folderPath: string
  folderName: string
  fileCount: number
  plan: ImportPlan
}

export interface ImportAppliedArgs {
  folderPath: string
  folderName: string
  fileCount: number
  planItems: ImportPlanItem[]
  result: ImportApplyResult
}

export interface ImportCallbacks {
  onPreview?: (args: ImportPreviewArgs) => void
  onApplied?: (args: ImportAppliedArgs) => void
}

export interface ImportContext {
  folderPath: string
  folderName: string
  callbacks: ImportCallbacks
}

export const CANCELLED_STATUS_MS = 2000
const ENDED_WITHOUT_RESULT = '导入流意外结束，未收到导入结果'

/** The last segment of a path, trailing separators dropped; the path itself when that is empty ("/"). */
export function baseName(path: string): string {
  const last = path.replace(/[\\/]+$/, '').split(/[\\/]/).pop() ?? ''
  return last || path
}

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : [])
const count = (value: unknown, fallback = 0) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback)

export function useLibraryImport() {
  const busy = ref(false)
  const phase = ref<ImportPhase>('idle')
  const statusText = ref('')
  const progressCurrent = ref(0)
  const progressTotal = ref(0)
  const errorMessage = ref('')
  const scanWarnings = ref<string[]>([])

  let controller: AbortController | null = null
  let runCounter = 0
  let cancelTimer: ReturnType<typeof setTimeout> | null = null

  const showProgress = computed(
    () => busy.value && (phase.value === 'scanning' || phase.value === 'classifying' || phase.value === 'applying'),
  )
  const progressIndeterminate = computed(() => phase.value === 'scanning' && progressTotal.value <= 0)
  const progressPercent = computed<number | undefined>(() => {
    if (progressIndeterminate.value) return undefined
    if (progressTotal.value <= 0) return 0
    return Math.min(100, Math.round((progressCurrent.value / progressTotal.value) * 100))
  })
  const statusBarVisible = computed(() => phase.value !== 'idle' || errorMessage.value !== '')

  function clearCancelTimer() {
    if (cancelTimer !== null) clearTimeout(cancelTimer)
    cancelTimer = null
  }

  function clearStatus() {
    clearCancelTimer()
    phase.value = 'idle'
    statusText.value = ''
    errorMessage.value = ''
    scanWarnings.value = []
    progressCurrent.value = 0
    progressTotal.value = 0
  }

  function markCancelled(run: number) {
    if (run !== runCounter) return
    phase.value = 'cancelled'
    statusText.value = '已取消导入'
    errorMessage.value = ''
    clearCancelTimer()
    cancelTimer = setTimeout(() => {
      cancelTimer = null
      if (run === runCounter && phase.value === 'cancelled') clearStatus()
    }, CANCELLED_STATUS_MS)
  }

  function handleImportFrame(frame: StreamFrame, context: ImportContext, isStale: () => boolean): 'continue' | 'stop' {
    if (isStale()) return 'stop'
    switch (frame.type) {
      case 'scan': {
        const total = count(frame.total)
        scanWarnings.value = list<unknown>(frame.errors).filter((e): e is string => typeof e === 'string' && e !== '')
        progressTotal.value = total
        progressCurrent.value = 0
        phase.value = 'classifying'
        statusText.value = total > 0 ? `已扫描 ${total} 个文件，正在分类…` : '正在分类…'
        return 'continue'
      }
      case 'classify':
        if (frame.status === 'progress') {
          phase.value = 'classifying'
          progressCurrent.value = count(frame.completed)
          progressTotal.value = count(frame.total)
          statusText.value = `正在分类 ${progressCurrent.value}/${progressTotal.value}…`
        }
        return 'continue'
      case 'progress':
        phase.value = 'applying'
        progressCurrent.value = count(frame.current)
        progressTotal.value = count(frame.total)
        statusText.value = `正在落盘 ${progressCurrent.value}/${progressTotal.value}：${baseName(String(frame.file ?? ''))}`
        return 'continue'
      case 'error': {
        const message = String(frame.message ?? '') || '资料库导入失败'
        phase.value = 'error'
        errorMessage.value = message
        statusText.value = ''
        throw new Error(message)
      }
      case 'done': {
        const items = list<ImportPlanItem>(frame.items)
        const stats = (frame.stats && typeof frame.stats === 'object' ? frame.stats : {}) as ImportPlan['stats']
        const fileCount = typeof stats.total === 'number' ? stats.total : items.length
        if (frame.applied === true) {
          context.callbacks.onApplied?.({
            folderPath: context.folderPath,
            folderName: context.folderName,
            fileCount,
            planItems: items,
            result: {
              batch_id: String(frame.batch_id ?? ''),
              success_count: count(frame.success_count, fileCount),
              failure_count: count(frame.failure_count),
              succeeded: list(frame.succeeded),
              failed: list(frame.failed),
              destination_dir: String(frame.destination_dir ?? ''),
            },
          })
          phase.value = 'idle'
          statusText.value = ''
          progressCurrent.value = 0
          progressTotal.value = 0
        } else {
          phase.value = 'awaiting_confirm'
          statusText.value = `已分类 ${fileCount} 个文件，等待确认`
          progressCurrent.value = fileCount
          progressTotal.value = fileCount
          context.callbacks.onPreview?.({
            folderPath: context.folderPath,
            folderName: context.folderName,
            fileCount,
            plan: {
              batch_id: String(frame.batch_id ?? ''),
              items,
              stats,
              scan_errors: list<string>(frame.scan_errors),
            },
          })
        }
        return 'stop'
      }
      default:
        return 'continue'
    }
  }

  async function startImport(
    path: string,
    request: Partial<Omit<ImportStreamRequest, 'paths'>> = {},
    callbacks: ImportCallbacks = {},
    extra: { folderName?: string } = {},
  ): Promise<void> {
    controller?.abort()
    runCounter += 1
    const run = runCounter
    clearCancelTimer()
    const namedFolder = extra.folderName?.trim() ?? ''
    const folderName = namedFolder || baseName(path) || path
    busy.value = true
    phase.value = 'scanning'
    errorMessage.value = ''
    scanWarnings.value = []
    progressCurrent.value = 0
    progressTotal.value = 0
    statusText.value = `正在扫描「${folderName}」…`

    const own = new AbortController()
    controller = own
    const isStale = () => own.signal.aborted || runCounter !== run
    const context: ImportContext = { folderPath: path, folderName, callbacks }
    const body: ImportStreamRequest = { apply: false, ...request, paths: [path] }
    if (namedFolder) body.import_folder_name = namedFolder
    try {
      let finished = false
      for await (const frame of streamImport(body, own.signal)) {
        if (isStale() || handleImportFrame(frame, context, isStale) === 'stop') {
          finished = !isStale()
          break
        }
      }
      // A stream that ends without its closing frame has lost the import's outcome.
      if (!finished && !isStale()) throw new Error(ENDED_WITHOUT_RESULT)
    } catch (error) {
      if (isStale()) return
      const message = (error instanceof Error && error.message) || '资料库导入失败'
      if (!errorMessage.value) {
        phase.value = 'error'
        errorMessage.value = message
        statusText.value = ''
      }
      throw error instanceof Error ? error : new Error(message)
    } finally {
      // Only the newest import owns the busy flag: a superseded stream ending late leaves it alone.
      if (run === runCounter) busy.value = false
      if (controller === own) controller = null
      if (isStale()) markCancelled(run)
    }
  }

  function cancelImport() {
    controller?.abort()
    if (busy.value) markCancelled(runCounter)
  }

  return {
    busy,
    phase,
    statusText,
    progressCurrent,
    progressTotal,
    errorMessage,
    scanWarnings,
    showProgress,
    progressIndeterminate,
    progressPercent,
    statusBarVisible,
    startImport,
    cancelImport,
    clearStatus,
    handleImportFrame,
  }
}
