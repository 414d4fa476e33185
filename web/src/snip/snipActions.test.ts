import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { FakeBridge } from '../framework/testing'
import { fakeSnipBackend, fakeSnipHost, PNG_A, type SnipBackend } from './snipTesting'

const feedback = vi.hoisted(() => ({
  toast: { success: vi.fn(), info: vi.fn(), warning: vi.fn(), error: vi.fn() },
  prompt: vi.fn(),
  confirm: vi.fn(),
}))
vi.mock('../shell/widgets/feedback', () => ({
  toast: feedback.toast,
  errorText: (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback),
  ElMessageBox: { prompt: feedback.prompt, confirm: feedback.confirm },
}))

import {
  clearRememberedSnipProject,
  handleSnipPinAction,
  latestMarkdownPage,
  putSnipIntoNotebook,
  rememberSnipProject,
  rememberedSnipProject,
  snipFileName,
  snipPageTitle,
} from './snipActions'

let host: FakeBridge
let backend: SnipBackend

function setUp(running: string[]): void {
  host = fakeSnipHost(running)
  backend = fakeSnipBackend((fn) => vi.stubGlobal('fetch', fn))
  backend.projects = [
    { id: 'alpha', name: ' Alpha ' },
    { id: 'beta', name: 'Beta' },
    { id: 'gamma', name: '' },
  ]
  backend.sessions.set('pin-1', PNG_A)
}

const toasts = (kind: keyof typeof feedback.toast) => feedback.toast[kind].mock.calls.map((c) => c[0])

beforeEach(() => {
  vi.clearAllMocks()
  clearRememberedSnipProject()
})
afterEach(() => {
  host.uninstall()
  vi.unstubAllGlobals()
  vi.useRealTimers()
})

describe('pin actions: copy, close and unknown', () => {
  it('confirms a copy without touching the clipboard, deletes a closed pin\'s session, ignores other actions', async () => {
    setUp([])
    await handleSnipPinAction({ action: 'copied', sessionId: 'pin-1' })
    expect(toasts('success')).toEqual(['已复制到剪贴板'])
    expect(host.callsOf('clipboard:write_image')).toEqual([])

    await handleSnipPinAction({ action: 'closed' })
    await handleSnipPinAction({ action: 'zoomed', sessionId: 'pin-1' })
    expect(backend.requests).toEqual([])
    await handleSnipPinAction({ action: 'closed', sessionId: 'pin-1' })
    await vi.waitFor(() => expect(backend.paths('DELETE')).toEqual(['/api/snip/sessions/pin-1']))
    expect(feedback.toast.error).not.toHaveBeenCalled()
  })
})

describe('pin actions: save', () => {
  it('writes the session\'s PNG where the dialog says, named by the UTC time', async () => {
    setUp([])
    host.handle('dialog:save', () => '/home/u/Pictures/a.png')
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date('2024-05-01T08:30:15.250Z'))
    await handleSnipPinAction({ action: 'save', sessionId: 'pin-1', pngBase64: 'AAAA' })
    const [options] = host.callsOf('dialog:save').map((a) => a.options)
    expect(options).toEqual({ title: '另存为截图', defaultPath: 'lirn-snip-2024-05-01_08-30-15.png', filters: [{ name: 'PNG 图片', extensions: ['png'] }] })
    expect(host.callsOf('fs:write_file')).toEqual([{ path: '/home/u/Pictures/a.png', data: btoa(String.fromCharCode(...PNG_A)) }])
    expect(toasts('success')).toEqual(['已另存为 PNG'])
  })

  it('falls back to the pin\'s own Base64 when the session is gone; a dismissed dialog shows nothing', async () => {
    setUp([])
    host.handle('dialog:save', () => '/tmp/b.png')
    await handleSnipPinAction({ action: 'save', sessionId: 'gone', pngBase64: 'data:image/png;base64,AQID' })
    expect(host.callsOf('fs:write_file')).toEqual([{ path: '/tmp/b.png', data: 'AQID' }])

    host.handle('dialog:save', () => null)
    await handleSnipPinAction({ action: 'save', sessionId: 'gone', pngBase64: 'AQID' })
    expect(toasts('success')).toEqual(['已另存为 PNG'])
    expect(feedback.toast.error).not.toHaveBeenCalled()

    host.handle('fs:write_file', () => {
      throw 'forbidden path: /etc/x.png'
    })
    host.handle('dialog:save', () => '/etc/x.png')
    await handleSnipPinAction({ action: 'save', sessionId: 'pin-1' })
    expect(toasts('error')).toEqual(['forbidden path: /etc/x.png'])
  })
})

describe('pin actions: import into a work record', () => {
  it('warns without a running project and imports into the only one, remembering it', async () => {
    setUp([])
    await handleSnipPinAction({ action: 'import', sessionId: 'pin-1' })
    expect(toasts('warning')).toEqual(['请先启动项目后再导入记录'])

    host.uninstall()
    setUp(['beta'])
    rememberSnipProject('alpha')
    await handleSnipPinAction({ action: 'import', sessionId: 'pin-1' })
    expect(feedback.prompt).not.toHaveBeenCalled()
    const posts = backend.requests.filter((r) => r.method === 'POST')
    expect(posts.map((r) => r.path)).toEqual(['/api/projects/beta/work-notes/attachments', '/api/projects/beta/work-notes/entries'])
    expect(posts[0]!.body).toEqual({ content_base64: btoa(String.fromCharCode(...PNG_A)), filename: 'snip.png', mime: 'image/png' })
    expect(posts[1]!.body).toEqual({ kind: 'image', text: '截图', note_id: 'wn-1', attachments: [{ file: 'attachments/snip.png', mime: 'image/png' }] })
    expect(toasts('success')).toEqual(['已导入到「Beta」工作记录'])
    expect(rememberedSnipProject()).toBe('beta')
  })

  it.each([
    ['remembered second, "2" chosen', 'beta', '2', '2', 'beta'],
    ['nothing remembered, starts at "1"', null, '1', '3', 'gamma'],
    ['a number past the list', 'beta', '2', '4', null],
    ['zero', null, '1', '0', null],
  ])('with several running projects asks by number: %s', async (_name, remembered, initial, typed, target) => {
    setUp(['alpha', 'beta', 'gamma'])
    rememberSnipProject(remembered)
    feedback.prompt.mockResolvedValue({ value: typed, action: 'confirm' })
    await handleSnipPinAction({ action: 'import', sessionId: 'pin-1' })
    const [message, title, options] = feedback.prompt.mock.calls[0]!
    expect(message).toBe('已启动多个项目，请输入序号：\n1. Alpha\n2. Beta\n3. gamma')
    expect(title).toBe('导入工作记录')
    expect(options).toMatchObject({ confirmButtonText: '导入', cancelButtonText: '取消', inputValue: initial, inputErrorMessage: '请输入有效序号' })
    expect(options.inputPattern.test('12')).toBe(true)
    expect(options.inputPattern.test('1a')).toBe(false)
    const imported = backend.paths('POST').filter((p) => p.endsWith('/entries'))
    if (target) {
      expect(imported).toEqual([`/api/projects/${target}/work-notes/entries`])
    } else {
      expect(imported).toEqual([])
      expect(toasts('warning')).toEqual(['序号无效'])
    }
  })

  it('ends silently when the prompt is dismissed and shows a failing request\'s message', async () => {
    setUp(['alpha', 'beta'])
    feedback.prompt.mockRejectedValueOnce('cancel')
    await handleSnipPinAction({ action: 'import', sessionId: 'pin-1' })
    expect(backend.paths('POST')).toEqual([])
    expect(feedback.toast.error).not.toHaveBeenCalled()

    feedback.prompt.mockResolvedValueOnce({ value: '1' })
    backend.failing.push({ method: 'POST', path: /work-notes\/attachments$/, status: 400, detail: '记录已结束' })
    await handleSnipPinAction({ action: 'import', sessionId: 'pin-1' })
    expect(toasts('error')).toEqual(['记录已结束'])
    expect(rememberedSnipProject()).toBeNull()
  })
})

describe('pin actions: notebook', () => {
  const page = (id: string, updated_at: string, body_md = '', type = 'markdown') => ({ id, type, title: `T-${id}`, body_md, updated_at })

  it('picks the newest Markdown page by its time stamp text, the earlier on a tie', () => {
    expect(latestMarkdownPage([page('a', '2024-01-02'), page('b', '2024-03-01', '', 'ink'), page('c', '2024-02-01'), page('d', '2024-02-01')])?.id).toBe('c')
    expect(latestMarkdownPage([page('x', '2024', '', 'plan')])).toBeNull()
    expect(latestMarkdownPage(undefined)).toBeNull()
  })

  it('makes a new page titled by the local time when the notebook has no Markdown page, without asking', async () => {
    setUp(['alpha'])
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(new Date(2024, 4, 1, 8, 5, 59))
    expect(snipPageTitle()).toBe('截图 2024-05-01 08:05')
    await handleSnipPinAction({ action: 'notebook', sessionId: 'pin-1' })
    expect(feedback.confirm).not.toHaveBeenCalled()
    const created = backend.pages.alpha!
    expect(created.map((p) => [p.title, p.body_md])).toEqual([['截图 2024-05-01 08:05', '\n\n![截图](../附件/page-1/snip.png)\n']])
    const upload = backend.requests.find((r) => r.path.endsWith('/attachments'))!
    expect(upload.body).toMatchObject({ filename: `snip-${new Date(2024, 4, 1, 8, 5, 59).getTime()}.png`, mime: 'image/png' })
    expect(toasts('success')).toEqual(['已新建手记「截图 2024-05-01 08:05」并插入截图'])
    expect(rememberedSnipProject()).toBe('alpha')
    const [opened] = host.callsOf('webview:create_webview_window').map((a) => a.options as { label: string; title: string })
    expect(opened).toMatchObject({ label: 'notebook-616c706861', title: '笔记本 · Alpha' })
  })

  it('appends to the newest page with one blank line before the image; "新建一页" makes a page; closing the question cancels', async () => {
    setUp(['alpha'])
    backend.pages.alpha = [page('old', '2024-01-01', 'old'), page('new', '2024-06-01', '# 手记\n\ntext\n\n\n  ')]
    feedback.confirm.mockResolvedValueOnce('confirm')
    await handleSnipPinAction({ action: 'notebook', sessionId: 'pin-1' })
    expect(feedback.confirm.mock.calls[0]!.slice(0, 2)).toEqual(['追加到最近手记「T-new」，或新建一页？', '放入笔记本'])
    expect(feedback.confirm.mock.calls[0]![2]).toMatchObject({ confirmButtonText: '追加', cancelButtonText: '新建一页', distinguishCancelAndClose: true })
    expect(backend.pages.alpha[1]!.body_md).toBe('# 手记\n\ntext\n\n![截图](../附件/new/snip.png)\n')
    expect(toasts('success')).toEqual(['已插入截图到「T-new」'])
    // The notebook opens on the page the snip went to, not on its first page.
    const [opened] = host.callsOf('webview:create_webview_window').map((a) => a.options as { url: string })
    expect(opened!.url).toBe('/notebook/alpha?name=Alpha&page=new')

    feedback.confirm.mockRejectedValueOnce('cancel')
    await handleSnipPinAction({ action: 'notebook', sessionId: 'pin-1' })
    expect(backend.pages.alpha.length).toBe(3)

    feedback.confirm.mockRejectedValueOnce('close')
    const before = backend.requests.length
    await handleSnipPinAction({ action: 'notebook', sessionId: 'pin-1' })
    expect(backend.requests.slice(before).map((r) => r.method + ' ' + r.path)).toEqual([
      'GET /api/projects',
      'POST /api/projects/alpha/notebook/ensure',
      'GET /api/projects/alpha/notebook',
    ])
    expect(feedback.toast.error).not.toHaveBeenCalled()
  })

  it('warns without running projects and reports a failing upload with its message', async () => {
    setUp([])
    await handleSnipPinAction({ action: 'notebook', sessionId: 'pin-1' })
    expect(toasts('warning')).toEqual(['请先启动项目后再放入笔记本'])
    host.uninstall()
    setUp(['alpha'])
    backend.failing.push({ method: 'POST', path: /notebook\/pages$/, status: 400, detail: '未设置资料库' })
    await expect(putSnipIntoNotebook('pin-1', 'alpha', { openWindow: false })).rejects.toThrow('未设置资料库')
    await handleSnipPinAction({ action: 'notebook', sessionId: 'pin-1' })
    expect(toasts('error')).toEqual(['未设置资料库'])
  })
})

describe('questions raised from a pin', () => {
  /** What the main window's keep-above flag was set to, in order. */
  const aboveCalls = () => host.callsOf('window:set_always_on_top').map((a) => a.value)

  it('keep the main window above the pins while they are open, and only then', async () => {
    setUp(['alpha', 'beta'])
    host.handle('window:set_always_on_top', () => null)
    host.handle('focus_main_window', () => null)
    backend.pages.beta = [{ id: 'p', type: 'markdown', title: 'T-p', body_md: '', updated_at: '2024-06-01' }]
    const seenWhileAsking: unknown[][] = []
    feedback.prompt.mockImplementation(async () => {
      seenWhileAsking.push(aboveCalls())
      return { value: '2' }
    })
    feedback.confirm.mockImplementation(async () => {
      seenWhileAsking.push(aboveCalls())
      return 'confirm'
    })
    await handleSnipPinAction({ action: 'notebook', sessionId: 'pin-1' })
    // Above for each question, back among the windows after it.
    expect(seenWhileAsking).toEqual([[true], [true, false, true]])
    expect(aboveCalls()).toEqual([true, false, true, false])
    // Brought forward for each question, after being put above.
    expect(host.calls.filter((c) => ['window:set_always_on_top', 'focus_main_window'].includes(c.cmd)).map((c) => c.cmd)).toEqual([
      'window:set_always_on_top',
      'focus_main_window',
      'window:set_always_on_top',
      'window:set_always_on_top',
      'focus_main_window',
      'window:set_always_on_top',
    ])
    expect(toasts('success')).toEqual(['已插入截图到「T-p」'])

    // A dismissed question, and two actions asking at once: back only after the last answer.
    feedback.prompt.mockReset()
    feedback.prompt.mockRejectedValueOnce('cancel')
    await handleSnipPinAction({ action: 'import', sessionId: 'pin-1' })
    expect(aboveCalls()).toEqual([true, false, true, false, true, false])
    let answerFirst!: (value: { value: string }) => void
    feedback.prompt.mockImplementationOnce(() => new Promise((done) => (answerFirst = done)))
    feedback.prompt.mockImplementationOnce(async () => {
      seenWhileAsking.push(aboveCalls())
      return { value: '1' }
    })
    const first = handleSnipPinAction({ action: 'import', sessionId: 'pin-1' })
    await vi.waitFor(() => expect(answerFirst).toBeDefined())
    await handleSnipPinAction({ action: 'import', sessionId: 'pin-1' })
    expect(aboveCalls().slice(6)).toEqual([true])
    answerFirst({ value: '2' })
    await first
    expect(aboveCalls().slice(6)).toEqual([true, false])
  })

  it('include the save dialog', async () => {
    setUp([])
    host.handle('window:set_always_on_top', () => null)
    const seen: unknown[][] = []
    host.handle('dialog:save', () => {
      seen.push(aboveCalls())
      return null
    })
    await handleSnipPinAction({ action: 'save', sessionId: 'pin-1' })
    expect(seen).toEqual([[true]])
    expect(aboveCalls()).toEqual([true, false])
  })

  it('leave the main window alone when nothing is asked', async () => {
    setUp(['alpha'])
    host.handle('window:set_always_on_top', () => null)
    await handleSnipPinAction({ action: 'import', sessionId: 'pin-1' })
    expect(toasts('success')).toEqual(['已导入到「Alpha」工作记录'])
    expect(aboveCalls()).toEqual([])
  })
})

describe('saved file names', () => {
  it('use UTC whatever the local zone', () => {
    expect(snipFileName(new Date('2023-12-31T23:59:59.999Z'))).toBe('lirn-snip-2023-12-31_23-59-59.png')
  })
})
