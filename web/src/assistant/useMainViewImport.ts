// The main view's side of a library import: the assistant's sidebar runs the import stream and
// hands over a plan, the main view shows it in the preview and, after applying, records the
// outcome in the sidebar and makes the project. Other parts of the window (the download watch)
// hand paths to the sidebar with `requestLibraryImport`.
import { computed, onBeforeUnmount, onMounted, ref, shallowRef } from 'vue'
import { cleanupDownloadImport, type ImportApplyResult } from './library'
import type { AppliedImportInfo, ImportPreviewPayload } from './importPlanning'
import type { ProjectAfterImportHost } from './projectAfterImport'
import type { ImportFolderOptions } from './useChatImports'

export const LIBRARY_IMPORT_REQUEST_EVENT = 'lirn:library-import'

export interface LibraryImportRequest extends ImportFolderOptions {
  path: string
}

/** Hands a path to the assistant sidebar's import (the download watch, tests). */
export function requestLibraryImport(request: LibraryImportRequest): void {
  window.dispatchEvent(new CustomEvent<LibraryImportRequest>(LIBRARY_IMPORT_REQUEST_EVENT, { detail: request }))
}

/** What the main view reaches of the assistant sidebar for imports. */
export interface ImportSidebar {
  importFolderPath(path: string, options?: ImportFolderOptions): Promise<void>
  isImportBusy(): boolean
  notifyImportApplied(result: ImportApplyResult, payload: ImportPreviewPayload): void
  clearImportStatus(): void
}

export function useMainViewImport(
  host: ProjectAfterImportHost & { sidebar: () => ImportSidebar | null | undefined; cleanupDownloadTemp?: () => void },
) {
  const pending = shallowRef<ImportPreviewPayload | null>(null)
  const previewOpen = ref(false)
  /** An open preview still holds the import: the download queue waits for it. */
  const isImportBusy = computed(() => previewOpen.value || (host.sidebar()?.isImportBusy() ?? false))

  function onImportPlan(payload: ImportPreviewPayload): void {
    pending.value = payload
    previewOpen.value = true
  }

  function onImportApplied(result: ImportApplyResult, info: AppliedImportInfo): void {
    const payload = pending.value
    if (payload) {
      host.sidebar()?.notifyImportApplied(result, payload)
      const forProject = info.extractedFolderName ? { ...payload, folderName: info.extractedFolderName } : payload
      // The project step (and the planning rules it needs) loads only once an import was applied.
      void import('./projectAfterImport').then(({ createProjectAfterImport }) =>
        createProjectAfterImport(host, forProject, result, info),
      )
    } else {
      host.sidebar()?.clearImportStatus()
    }
    pending.value = null
    if (info.extractTempDir) void cleanupDownloadImport(info.extractTempDir).catch(() => undefined)
    else host.cleanupDownloadTemp?.()
    host.setStatus(`资料库导入完成：成功 ${result.success_count} 个，失败 ${result.failure_count} 个`)
  }

  function onImportCancelled(): void {
    pending.value = null
    host.sidebar()?.clearImportStatus()
    host.cleanupDownloadTemp?.()
  }

  const onRequest = (event: Event) => {
    const { path, ...options } = (event as CustomEvent<LibraryImportRequest>).detail
    if (path?.trim()) void host.sidebar()?.importFolderPath(path.trim(), options)
  }
  onMounted(() => window.addEventListener(LIBRARY_IMPORT_REQUEST_EVENT, onRequest))
  onBeforeUnmount(() => window.removeEventListener(LIBRARY_IMPORT_REQUEST_EVENT, onRequest))

  return { pending, previewOpen, isImportBusy, onImportPlan, onImportApplied, onImportCancelled }
}
