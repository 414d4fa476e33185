import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { StreamFrame } from '../shell/api/eventStream'

type Script = { frames: StreamFrame[]; fail?: Error; hold?: Promise<void> }
const scripts: Script[] = []

vi.mock('./library', () => ({
  async *streamImport(_request: unknown, signal: AbortSignal): AsyncGenerator<StreamFrame> {
    const script = scripts.shift()!
    for (const frame of script.frames) {
      if (signal.aborted) throw new DOMException('Aborted', 'AbortError')
      yield frame
    }
    if (script.hold) {
      await Promise.race([
        script.hold,
        new Promise<void>((_, reject) => signal.addEventListener('abort', () => reject(new DOMException('Aborted', 'AbortError')))),
      ])
    }
    if (script.fail) throw script.fail
  },
}))

const { useLibraryImport } = await import('./useLibraryImport')

const plan = (extra: Record<string, unknown> = {}): StreamFrame => ({ type: 'done', applied: false, batch_id: 'b1', ...extra })

beforeEach(() => {
  scripts.length = 0
})
afterEach(() => {
  vi.useRealTimers()
})

describe('useLibraryImport', () => {
  it('walks scan, classify and progress frames and hands the plan over once', async () => {
    const imp = useLibraryImport()
    let held!: () => void
    scripts.push({
      frames: [{ type: 'scan', total: 0, errors: ['x', ''] }],
      hold: new Promise<void>((resolve) => (held = resolve)),
    })
    const onPreview = vi.fn()
    const running = imp.startImport('/data/pkg/', {}, { onPreview })
    await vi.waitFor(() => expect(imp.phase.value).toBe('classifying'))
    expect(imp.statusText.value).toBe('正在分类…')
    expect(imp.progressIndeterminate.value).toBe(false)
    expect(imp.progressPercent.value).toBe(0)
    expect(imp.scanWarnings.value).toEqual(['x'])
    held()
    await expect(running).rejects.toThrow('导入流意外结束')
    expect(imp.phase.value).toBe('error')
    expect(imp.busy.value).toBe(false)

    scripts.push({
      frames: [
        { type: 'classify', status: 'progress', completed: 7, total: 3 },
        { type: 'progress', current: 1, total: 2, file: 'C:\\in\\a.md' },
        plan({ stats: { total: 4 } }),
        plan(),
      ],
    })
    const ctx = { onPreview }
    const second = imp.startImport('C:\\in', {}, ctx, { folderName: ' 包 ' })
    await second
    expect(onPreview).toHaveBeenCalledTimes(1)
    expect(onPreview.mock.calls[0]![0]).toMatchObject({ folderName: '包', fileCount: 4, plan: { batch_id: 'b1', scan_errors: [] } })
    expect(imp.phase.value).toBe('awaiting_confirm')
    expect(imp.statusText.value).toBe('已分类 4 个文件，等待确认')
    expect(imp.progressPercent.value).toBe(100)
  })

  it('reports an applied import with defaults filled in', async () => {
    const imp = useLibraryImport()
    scripts.push({ frames: [{ type: 'done', applied: true, items: [{ source: 'a' }, { source: 'b' }] }] })
    const onApplied = vi.fn()
    await imp.startImport('/a', { apply: true }, { onApplied })
    expect(onApplied.mock.calls[0]![0].result).toEqual({
      batch_id: '',
      success_count: 2,
      failure_count: 0,
      succeeded: [],
      failed: [],
      destination_dir: '',
    })
    expect(imp.phase.value).toBe('idle')
  })

  it('keeps the error frame message over the failure that follows', async () => {
    const imp = useLibraryImport()
    scripts.push({ frames: [{ type: 'error', message: '磁盘已满' }] })
    await expect(imp.startImport('/a')).rejects.toThrow('磁盘已满')
    expect([imp.phase.value, imp.errorMessage.value, imp.statusBarVisible.value]).toEqual(['error', '磁盘已满', true])
  })

  it('a superseded import neither shows its failure nor clears the newer busy flag', async () => {
    const imp = useLibraryImport()
    let releaseFirst!: () => void
    scripts.push({ frames: [], hold: new Promise<void>((r) => (releaseFirst = r)), fail: new Error('旧的失败') })
    let releaseSecond!: () => void
    scripts.push({ frames: [{ type: 'scan', total: 5 }], hold: new Promise<void>((r) => (releaseSecond = r)) })
    const first = imp.startImport('/one')
    const second = imp.startImport('/two')
    await expect(first).resolves.toBeUndefined()
    releaseFirst()
    await vi.waitFor(() => expect(imp.phase.value).toBe('classifying'))
    expect(imp.busy.value).toBe(true)
    expect(imp.errorMessage.value).toBe('')
    releaseSecond()
    await expect(second).rejects.toThrow()
  })

  it('shows the cancelled status for two seconds, unless a new import starts', async () => {
    vi.useFakeTimers()
    const imp = useLibraryImport()
    scripts.push({ frames: [{ type: 'classify', status: 'progress', completed: 1, total: 4 }], hold: new Promise(() => {}) })
    const running = imp.startImport('/a')
    await vi.waitFor(() => expect(imp.phase.value).toBe('classifying'))
    imp.cancelImport()
    expect(imp.statusText.value).toBe('已取消导入')
    await running
    expect(imp.busy.value).toBe(false)
    vi.advanceTimersByTime(2000)
    expect(imp.phase.value).toBe('idle')

    scripts.push({ frames: [], hold: new Promise(() => {}) })
    const again = imp.startImport('/b')
    await Promise.resolve()
    imp.cancelImport()
    await again
    scripts.push({ frames: [], hold: new Promise(() => {}) })
    void imp.startImport('/c')
    vi.advanceTimersByTime(2500)
    expect(imp.phase.value).toBe('scanning')
    expect(imp.statusText.value).toBe('正在扫描「c」…')
    imp.cancelImport()
  })
})
