// Library imports started from the sidebar, shown as cards in the conversation.
import { computed } from 'vue'
import type { DesktopClassifyPayload } from './aiClient'
import type { ChatPanelContext } from './chatPanelContext'
import type { ImportApplyResult } from './library'
import type { ImportPreviewPayload } from './importPlanning'
import { useLibraryImport } from './useLibraryImport'

export interface ImportFolderOptions {
  fromDownload?: boolean
  importKind?: 'file' | 'folder'
  folderName?: string
  downloadZipSource?: string
}

export function useChatImports(_ctx: ChatPanelContext) {
  const runner = useLibraryImport()
  const importBusy = computed(() => runner.busy.value)

  async function importFolderPath(_path: string, _options: ImportFolderOptions = {}): Promise<void> {}
  async function pickImportFolder(): Promise<void> {}
  function notifyImportApplied(_result: ImportApplyResult, _payload: ImportPreviewPayload): void {}
  function onImportUndone(_batchId: string): void {}
  function onDesktopClassifyUpdated(_index: number, _payload: DesktopClassifyPayload): void {}

  return {
    runner,
    importBusy,
    importFolderPath,
    pickImportFolder,
    notifyImportApplied,
    clearImportStatus: () => runner.clearStatus(),
    cancelImport: () => runner.cancelImport(),
    onImportUndone,
    onDesktopClassifyUpdated,
  }
}
