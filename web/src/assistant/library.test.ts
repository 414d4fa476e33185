import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  WRITABLE_LIBRARY_FIELDS,
  getImportTarget,
  getLibraryTree,
  getLibrarySettings,
  isScopeFolder,
  streamImport,
  updateLibrarySettings,
  type LibrarySettings,
} from './library'

const calls: Array<{ url: string; init: RequestInit }> = []

function answer(status: number, body: unknown, statusText = '') {
  const text = typeof body === 'string' ? body : JSON.stringify(body)
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      calls.push({ url, init })
      return new Response(text, { status, statusText })
    }),
  )
}

afterEach(() => {
  calls.length = 0
  vi.unstubAllGlobals()
})

const path = () => new URL(calls[0]!.url).pathname + new URL(calls[0]!.url).search
const body = () => JSON.parse(String(calls[0]!.init.body)) as Record<string, unknown>

describe('library requests', () => {
  it.each([
    [404, { detail: '无' }, 'Not Found', /^资料库 API 不可用（8765 端口可能是旧版进程）。请完全退出 Lirn 后重新运行 scripts/],
    [500, { detail: '坏了' }, 'Internal', /^坏了$/],
    [500, { detail: { a: 1 } }, 'Internal', /^Internal$/],
    [503, 'not json', '', /^请求失败 \(503\)$/],
  ])('status %i fails with the right text', async (status, reply, statusText, message) => {
    answer(status, reply, statusText)
    await expect(getLibrarySettings()).rejects.toThrow(message)
  })

  it('sends every writable field of the current record, overwritten by the patch', async () => {
    answer(200, { settings: {}, config_path: '' })
    const full = Object.fromEntries(WRITABLE_LIBRARY_FIELDS.map((f) => [f, 1]))
    const current: LibrarySettings = { ...full, library_root: 'D:\\资料', import_mode: 'copy' as const, resolved_library_root: 'x', categories: ['a'] }
    delete current.import_sdk_feedback_template
    delete current.qa_embedding_enabled
    await updateLibrarySettings({ import_mode: 'move' }, current)
    const sent = body()
    expect(Object.keys(sent)).toEqual([...WRITABLE_LIBRARY_FIELDS])
    expect(sent).toMatchObject({ library_root: 'D:\\资料', import_mode: 'move', import_sdk_feedback_template: '', qa_embedding_enabled: false })
    calls.length = 0
    await updateLibrarySettings({ import_mode: 'move' })
    expect(body()).toEqual({ import_mode: 'move' })
  })

  it('builds the tree and import-target queries only from what is given', async () => {
    answer(200, {})
    await getLibraryTree()
    expect(path()).toBe('/api/library/tree')
    calls.length = 0
    await getLibraryTree('a/b')
    expect(path()).toBe('/api/library/tree?path=a%2Fb')
    calls.length = 0
    await getImportTarget('文档', 'pkg', { destinationRoot: '   ' })
    expect(new URL(calls[0]!.url).searchParams.has('destination_root')).toBe(false)
  })

  it('streams frames and fails a bad stream with the plain error', async () => {
    answer(200, 'event: x\ndata: {"type":"scan","total":2}\n\ndata:\n\ndata: {"type":"done"}')
    const frames = []
    for await (const frame of streamImport({ paths: ['/a'], apply: false })) frames.push(frame.type)
    expect(frames).toEqual(['scan', 'done'])
    answer(404, { detail: '没有' })
    await expect(streamImport({ paths: ['/a'], apply: false }).next()).rejects.toThrow('没有')
  })
})

describe('isScopeFolder', () => {
  it.each([
    ['D:\\资料', true],
    ['/home/u/lib', true],
    ['C:\\', false],
    ['/', false],
    ['relative/lib', false],
    ['\\\\server\\share', false],
  ])('%s → %s', (p, expected) => {
    expect(isScopeFolder(p)).toBe(expected)
  })
})
