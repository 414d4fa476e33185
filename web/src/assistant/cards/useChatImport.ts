// The chat panel's library import: runs the import stream for a dropped, picked or downloaded
// path, shows the request and the outcome as cards in the conversation, and hands a plan to the
// main view's preview through "import-plan".
import { onBeforeUnmount } from 'vue'
import { isDesktopShell } from '../../shell/api/api'
import { pickFolder } from '../../shell/desktop/nativeDialog'
import { errorText, toast } from '../../shell/widgets/feedback'
import type { ImportPreviewPayload } from '../importPlanning'
import type { ImportApplyResult } from '../library'
import type { ChatPanelContext } from '../panelContext'
import { baseName, useLibraryImport } from '../useLibraryImport'
import { desktopClassifyMessageText, resultCardOf, type DesktopClassifyPayload, type ImportCardKind } from './importCards'

export interface ImportFolderOptions {
  fromDownload?: boolean
  importKind?: 'file' | 'folder'
  folderName?: string
  downloadZipSource?: string
}

export function useChatImport(ctx: ChatPanelContext) {
  const importState = useLibraryImport()
  const isImportBusy = () => importState.busy.value

  async function importFolderPath(path: string, options: ImportFolderOptions = {}): Promise<void> {
    if (importState.busy.value || ctx.busy.value) return
    const kind: ImportCardKind = options.fromDownload ? 'download' : (options.importKind ?? 'folder')
    const zipSource = (options.downloadZipSource ?? '').trim()
    const userCard = (folderName: string, folderPath: string, fileCount: number) =>
      ctx.messages.value.push({ role: 'user', content: '', libraryImportUser: { folderName, folderPath, fileCount, kind } })
    try {
      await importState.startImport(
        path,
        { apply: false },
        {
          onPreview: ({ folderPath, folderName, fileCount, plan }) => {
            userCard(folderName, folderPath, fileCount)
            ctx.scrollToEnd()
            const payload: ImportPreviewPayload = {
              folderPath,
              folderName,
              plan,
              importKind: kind === 'file' ? 'file' : 'folder',
              ...(zipSource ? { downloadZip: { sourcePath: zipSource, fileName: baseName(zipSource) } } : {}),
            }
            ctx.emit('import-plan', payload)
          },
          onApplied: ({ folderPath, folderName, fileCount, planItems, result }) => {
            userCard(folderName, folderPath, fileCount)
            ctx.messages.value.push({ role: 'assistant', content: '', libraryImportResult: resultCardOf(folderName, result, planItems) })
            ctx.scrollToEnd()
            toast.success(`已整理 ${result.success_count} 个文件到资料库`)
          },
        },
        { folderName: options.folderName },
      )
    } catch (error) {
      toast.error(errorText(error, '资料库导入失败'))
    }
  }

  async function pickImportFolder(): Promise<void> {
    if (importState.busy.value || ctx.busy.value) return
    if (!isDesktopShell()) {
      toast.info('选择文件夹请使用 Lirn 桌面版。')
      return
    }
    const folder = await pickFolder('选择要整理的文件夹').catch(() => undefined)
    if (folder) await importFolderPath(folder)
  }

  /** Records an import applied from the preview as a result card. */
  function notifyImportApplied(result: ImportApplyResult, payload: Pick<ImportPreviewPayload, 'folderName' | 'plan'>): void {
    ctx.messages.value.push({
      role: 'assistant',
      content: '',
      libraryImportResult: resultCardOf(payload.folderName, result, payload.plan?.items ?? []),
    })
    importState.clearStatus()
    ctx.scrollToEnd()
  }

  /** An undo from one card marks every card of that batch. */
  function onImportUndone(batchId: string): void {
    const id = batchId.trim()
    ctx.messages.value.forEach((message, index) => {
      const card = message.libraryImportResult
      if (card && !card.undone && card.batchId.trim() === id) {
        ctx.messages.value[index] = { ...message, libraryImportResult: { ...card, undone: true } }
      }
    })
  }

  function onDesktopClassifyUpdated(index: number, payload: DesktopClassifyPayload): void {
    const message = ctx.messages.value[index]
    if (!message) return
    const content = desktopClassifyMessageText(payload) ?? message.content
    ctx.messages.value[index] = { ...message, desktopClassify: payload, content }
  }

  onBeforeUnmount(() => importState.cancelImport())

  return {
    importState,
    isImportBusy,
    importFolderPath,
    pickImportFolder,
    notifyImportApplied,
    clearImportStatus: () => importState.clearStatus(),
    onImportUndone,
    onDesktopClassifyUpdated,
  }
}
