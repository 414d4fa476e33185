import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import DesktopClassifyChatConfirm from '../DesktopClassifyChatConfirm.vue'
import LibraryImportResultBody from '../LibraryImportResultBody.vue'
import { desktopClassifyCategories, desktopClassifyMessageText, failedImportRows } from './importCards'

const { undoImport, applyDesktopClassify, toast } = vi.hoisted(() => ({
  undoImport: vi.fn(),
  applyDesktopClassify: vi.fn(),
  toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() },
}))
vi.mock('../library', () => ({ undoImport, revealInExplorer: vi.fn() }))
vi.mock('../toolbox', () => ({ applyDesktopClassify, cancelPendingDesktopClassify: vi.fn(), undoDesktopClassify: vi.fn() }))
vi.mock('../../shell/widgets/feedback', () => ({ toast, errorText: (e: unknown, f: string) => (e instanceof Error && e.message) || f }))

beforeEach(() => {
  Object.values(toast).forEach((f) => f.mockReset())
})

describe('import card rules', () => {
  it('names failed rows and files them under the plan category, else the target folder', () => {
    const rows = failedImportRows(
      {
        failed: [
          { source: '/in/a.pdf', target: '文档/a.pdf', message: '磁盘已满' },
          { source: 'C:\\in\\b.txt\\', target: '资料/sub/b.txt', message: '无权限' },
        ],
      },
      [{ source: '/in/a.pdf', category: '论文', target: '论文/a.pdf', confidence: 1, suggested_name: '', method: '' }],
    )
    expect(rows).toEqual([
      { name: 'a.pdf', category: '论文', target: '文档/a.pdf', success: false, message: '磁盘已满' },
      { name: 'b.txt', category: '资料', target: '资料/sub/b.txt', success: false, message: '无权限' },
    ])
  })

  it('lists a pending classification by its own counts, else by the preview summary', () => {
    expect(desktopClassifyCategories({ by_category: { 社交: 2 }, preview: { summary: { by_category: { x: 1 } } } })).toEqual([['社交', 2]])
    expect(desktopClassifyCategories({ by_category: {}, preview: { summary: { by_category: { 工具: 3 } } } })).toEqual([['工具', 3]])
  })

  it.each([
    [{ mode: 'cancelled' as const }, '已取消本次桌面整理，未移动任何文件。'],
    [{ mode: 'applied' as const, success_count: 3 }, '桌面整理完成：成功 3，失败 0'],
    [{ mode: 'applied' as const, success_count: 3, failure_count: 1, undone: true }, '桌面整理完成：成功 3，失败 1（已撤销）'],
    [{}, null],
  ])('message text of %j', (payload, text) => {
    expect(desktopClassifyMessageText(payload)).toBe(text)
  })
})

describe('the import result card', () => {
  const card = { folderName: '下载', successCount: 2, failureCount: 0, batchId: ' b1 ', targetPath: '/lib/文档' }

  it.each([
    [{ batch_id: 'b1', undone: true, already_undone: false, failure_count: 0, message: '' }, true, ['success', '已撤销本次导入']],
    [{ batch_id: 'b1', undone: false, already_undone: true, failure_count: 0, message: '' }, true, ['info', '该次导入此前已撤销']],
    [{ batch_id: 'b1', undone: true, already_undone: false, failure_count: 2, message: '' }, false, ['error', '撤销失败：2 项失败，可重试']],
    [{ batch_id: 'b1', undone: false, already_undone: false, failure_count: 0, message: '找不到批次' }, false, ['error', '找不到批次']],
  ])('undo reply %j', async (reply, undone, [tone, text]) => {
    undoImport.mockResolvedValueOnce(reply)
    const wrapper = mount(LibraryImportResultBody, { props: card })
    await wrapper.get('[data-test="import-undo"]').trigger('click')
    await flushPromises()
    expect(undoImport).toHaveBeenLastCalledWith('b1')
    expect(toast[tone as keyof typeof toast]).toHaveBeenCalledWith(text)
    expect(wrapper.emitted('undone')).toEqual(undone ? [['b1']] : undefined)
    expect(wrapper.text().includes('（已撤销）')).toBe(undone)
  })

  it('offers no undo when nothing was imported', () => {
    const wrapper = mount(LibraryImportResultBody, { props: { ...card, successCount: 0 } })
    expect(wrapper.find('[data-test="import-undo"]').exists()).toBe(false)
    expect(wrapper.find('[data-test="import-reveal"]').exists()).toBe(true)
  })
})

describe('the desktop classification card', () => {
  it('turns into the applied state when nothing had to move, without an undo', async () => {
    applyDesktopClassify.mockResolvedValueOnce({ success_count: 0, failure_count: 0 })
    const payload = { by_category: { 社交: 1 }, preview: { entries: [{ action: 'move', name: 'a.lnk', path: '', category_name: '' }, { action: 'keep', name: 'b.lnk', path: '' }] } }
    const wrapper = mount(DesktopClassifyChatConfirm, { props: { summaryText: '建议整理', payload } })
    expect(wrapper.text()).toContain('查看将移动的快捷方式（1）')
    expect(wrapper.text()).toContain('a.lnk → 快捷方式')
    expect(wrapper.text()).not.toContain('b.lnk')
    await wrapper.get('[data-test="desktop-classify-confirm"]').trigger('click')
    await flushPromises()
    expect(applyDesktopClassify).toHaveBeenCalledWith({})
    expect(toast.info).toHaveBeenCalledWith('没有需要移动的快捷方式')
    const updated = wrapper.emitted('updated')![0]![0] as Record<string, unknown>
    expect(updated).toMatchObject({ mode: 'applied', success_count: 0, failure_count: 0, by_category: { 社交: 1 }, undone: false })
    await wrapper.setProps({ payload: updated })
    expect(wrapper.text()).toContain('整理完成：成功 0，失败 0')
    expect(wrapper.find('[data-test="desktop-classify-undo"]').exists()).toBe(false)
  })
})
