// Library imports started from the sidebar (a drop, the folder button, a download): runs the
// import stream, shows the request and the outcome as cards in the conversation, and hands a
// plan to the main view's preview through "import-plan".
import { computed } from 'vue'
import { isDesktopShell } from '../shell/api/api'
import { pickFolder } from '../shell/desktop/nativeDialog'
import { errorText, toast } from '../shell/widgets/feedback'
import type { DesktopClassifyPayload } from './aiClient'
import { desktopClassifyMessageText, resultCardOf } from './cards/importCards'
import type { ChatPanelContext } from './chatPanelContext'
import type { LibraryImportUserCard } from './chatMessage'
import type { ImportPreviewPayload } from './importPlanning'
import type { ImportApplyResult } from './library'
import { baseName, useLibraryImport } from './useLibraryImport'

export interface ImportFolderOptions {
  fromDownload?: boolean
  importKind?: 'file' | 'folder'
  folderName?: string
  downloadZipSource?: string
}

export function useChatImports(ctx: ChatPanelContext) {
  const runner = useLibraryImport()
  const importBusy = computed(() => runner.busy.value)

  async function importFolderPath(path: string, options: ImportFolderOptions = {}): Promise<void> {
    if (importBusy.value || ctx.busy.value) return
    const kind: LibraryImportUserCard['kind'] = options.fromDownload ? 'download' : (options.importKind ?? 'folder')
    const zipSource = (options.downloadZipSource ?? '').trim()
    const userCard = (folderName: string, folderPath: string, fileCount: number) =>
      ctx.append({ role: 'user', content: '', libraryImportUser: { folderName, folderPath, fileCount, kind } })
    try {
      await runner.startImport(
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
            ctx.append({ role: 'assistant', content: '', libraryImportResult: resultCardOf(folderName, result, planItems) })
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
    if (importBusy.value || ctx.busy.value) return
    if (!isDesktopShell()) {
      toast.info('选择文件夹请使用 Lirn 桌面版。')
      return
    }
    const folder = await pickFolder('选择要整理的文件夹').catch(() => undefined)
    if (folder) await importFolderPath(folder)
  }

  /** Records an import applied from the preview as a result card. */
  function notifyImportApplied(result: ImportApplyResult, payload: Pick<ImportPreviewPayload, 'folderName' | 'plan'>): void {
    ctx.append({
      role: 'assistant',
      content: '',
      libraryImportResult: resultCardOf(payload.folderName, result, payload.plan?.items ?? []),
    })
    runner.clearStatus()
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
