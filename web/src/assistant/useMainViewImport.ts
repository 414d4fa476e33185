// The main view's side of a library import: runs the import stream for a handed-over path,
// opens the preview with its plan, and after applying records the outcome and makes the project.
// Other parts of the window (the assistant's drops, the download watch) hand paths over with
// `requestLibraryImport`.
import { computed, onBeforeUnmount, onMounted, ref, shallowRef } from 'vue'
import { errorText, toast } from '../shell/widgets/feedback'
import { cleanupDownloadImport, type ImportApplyResult } from './library'
import type { AppliedImportInfo, ImportPreviewPayload } from './importPlanning'
import type { ProjectAfterImportHost } from './projectAfterImport'
import { useLibraryImport } from './useLibraryImport'

export const LIBRARY_IMPORT_REQUEST_EVENT = 'lirn:library-import'

export interface LibraryImportRequest {
  path: string
  folderName?: string
  fromDownload?: boolean
  /** The downloaded zip the back end extracted into `path`. */
  downloadZipSource?: string
}

/** Hands a path to the main window's import (the assistant's drops and folder button, downloads). */
export function requestLibraryImport(request: LibraryImportRequest): void {
  window.dispatchEvent(new CustomEvent<LibraryImportRequest>(LIBRARY_IMPORT_REQUEST_EVENT, { detail: request }))
}

export function useMainViewImport(host: ProjectAfterImportHost & { cleanupDownloadTemp?: () => void }) {
  const runner = useLibraryImport()
  const pending = shallowRef<ImportPreviewPayload | null>(null)
  const previewOpen = ref(false)
  /** An open preview still holds the import: the download queue waits for it. */
  const isImportBusy = computed(() => runner.busy.value || previewOpen.value)

  async function importFolderPath(request: LibraryImportRequest): Promise<void> {
    if (isImportBusy.value) {
      toast.info('正在处理上一个导入，请稍后再试')
      return
    }
    const path = request.path.trim()
    if (!path) return
    const looksLikeFile = /\.[A-Za-z0-9]{1,8}$/.test(path.replace(/[\\/]+$/, ''))
    const importKind = request.fromDownload || !looksLikeFile ? 'folder' : 'file'
    const zipName = request.downloadZipSource?.split(/[\\/]/).pop() ?? ''
    try {
      await runner.startImport(
        path,
        { apply: false },
        {
          onPreview: ({ folderPath, folderName, plan }) => {
            pending.value = {
              folderPath,
              folderName,
              plan,
              importKind: /\.zip$/i.test(path) && !request.fromDownload ? 'file' : importKind,
              ...(request.downloadZipSource ? { downloadZip: { sourcePath: request.downloadZipSource, fileName: zipName } } : {}),
            }
            previewOpen.value = true
          },
        },
        { folderName: request.folderName },
      )
    } catch (error) {
      toast.error(errorText(error, '资料库导入失败'))
    }
  }

  function onImportApplied(result: ImportApplyResult, info: AppliedImportInfo): void {
    const payload = pending.value
    runner.clearStatus()
    if (payload) {
      const forProject = info.extractedFolderName ? { ...payload, folderName: info.extractedFolderName } : payload
      // The project step (and the planning rules it needs) loads only once an import was applied.
      void import('./projectAfterImport').then(({ createProjectAfterImport }) =>
        createProjectAfterImport(host, forProject, result, info),
      )
    }
    pending.value = null
    if (info.extractTempDir) void cleanupDownloadImport(info.extractTempDir).catch(() => undefined)
    else host.cleanupDownloadTemp?.()
    host.setStatus(`资料库导入完成：成功 ${result.success_count} 个，失败 ${result.failure_count} 个`)
  }

  function onImportCancelled(): void {
    pending.value = null
    runner.clearStatus()
    host.cleanupDownloadTemp?.()
  }

  const onRequest = (event: Event) => void importFolderPath((event as CustomEvent<LibraryImportRequest>).detail)
  onMounted(() => window.addEventListener(LIBRARY_IMPORT_REQUEST_EVENT, onRequest))
  onBeforeUnmount(() => {
    window.removeEventListener(LIBRARY_IMPORT_REQUEST_EVENT, onRequest)
    runner.cancelImport()
  })

  return { runner, pending, previewOpen, isImportBusy, importFolderPath, onImportApplied, onImportCancelled }
}
