import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import type { ChatPanelContext } from './chatPanelContext'
import type { ChatMessage } from './chatMessage'
import type { ImportCallbacks } from './useLibraryImport'
import { useChatImports } from './useChatImports'

const { startImport, toast } = vi.hoisted(() => ({
  startImport: vi.fn(),
  toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() },
}))
vi.mock('./useLibraryImport', async (original) => ({
  ...(await original<typeof import('./useLibraryImport')>()),
  useLibraryImport: () => ({ busy: ref(false), startImport, clearStatus: vi.fn(), cancelImport: vi.fn() }),
}))
vi.mock('../shell/widgets/feedback', () => ({ toast, errorText: (e: unknown, f: string) => (e instanceof Error && e.message) || f }))

const plan = { batch_id: 'b1', items: [{ source: '/d/a.pdf', category: '文档', target: '文档/a.pdf', confidence: 1, suggested_name: '', method: '' }], stats: { total: 1 }, scan_errors: [] }

function setup() {
  const messages = ref<ChatMessage[]>([])
  const events: unknown[][] = []
  const ctx = {
    messages,
    busy: ref(false),
    draft: ref(''),
    append: (...added: ChatMessage[]) => void messages.value.push(...added),
    scrollToEnd: () => undefined,
    emit: (...args: unknown[]) => void events.push(args),
  } as unknown as ChatPanelContext
  return { ctx, messages, events, imports: useChatImports(ctx) }
}

beforeEach(() => {
  startImport.mockReset()
  Object.values(toast).forEach((f) => f.mockReset())
})

describe('imports started from the sidebar', () => {
  it.each([
    [{ importKind: 'file' as const }, 'file', 'file', undefined],
    [{}, 'folder', 'folder', undefined],
    [
      { fromDownload: true, importKind: 'file' as const, downloadZipSource: ' /dl/资料.zip ' },
      'download',
      'folder',
      { sourcePath: '/dl/资料.zip', fileName: '资料.zip' },
    ],
  ])('options %j: card kind %s, plan kind %s', async (options, cardKind, planKind, downloadZip) => {
    startImport.mockImplementation(async (_path: string, request: unknown, callbacks: ImportCallbacks) => {
      expect(request).toEqual({ apply: false })
      callbacks.onPreview!({ folderPath: '/d', folderName: 'd', fileCount: 1, plan })
    })
    const { messages, events, imports } = setup()
    await imports.importFolderPath('/d', options)
    expect(messages.value).toEqual([
      { role: 'user', content: '', libraryImportUser: { folderName: 'd', folderPath: '/d', fileCount: 1, kind: cardKind } },
    ])
    expect(events).toEqual([['import-plan', { folderPath: '/d', folderName: 'd', plan, importKind: planKind, ...(downloadZip ? { downloadZip } : {}) }]])
  })

  it('does nothing while the chat is busy, and reports a failed import', async () => {
    const { ctx, imports } = setup()
    ctx.busy.value = true
    await imports.importFolderPath('/d')
    expect(startImport).not.toHaveBeenCalled()
    ctx.busy.value = false
    startImport.mockRejectedValueOnce(new Error(''))
    await imports.importFolderPath('/d')
    expect(toast.error).toHaveBeenCalledWith('资料库导入失败')
  })

  it('records an applied import and marks every card of an undone batch', () => {
    const { messages, imports } = setup()
    const result = { batch_id: 'b1', success_count: 1, failure_count: 0, succeeded: [], failed: [], destination_dir: '/lib/文档' }
    imports.notifyImportApplied(result, { folderName: 'd', plan })
    imports.notifyImportApplied(result, { folderName: 'd', plan })
    imports.onImportUndone(' b1 ')
    expect(messages.value.map((m) => m.libraryImportResult?.undone)).toEqual([true, true])
    expect(messages.value[0]!.libraryImportResult).toMatchObject({ folderName: 'd', successCount: 1, targetPath: '/lib/文档', batchId: 'b1' })
  })

  it('turns a desktop card update into the message text', () => {
    const { messages, imports } = setup()
    messages.value.push({ role: 'assistant', content: '建议整理桌面', desktopClassify: {} })
    imports.onDesktopClassifyUpdated(0, { mode: 'applied', success_count: 2, failure_count: 1 })
    expect(messages.value[0]!.content).toBe('桌面整理完成：成功 2，失败 1')
    imports.onDesktopClassifyUpdated(0, { mode: 'pending_confirm' })
    expect(messages.value[0]!.content).toBe('桌面整理完成：成功 2，失败 1')
  })
})
