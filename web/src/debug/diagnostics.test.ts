import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const host = vi.hoisted(() => ({
  shell: true,
  calls: [] as Array<{ cmd: string; args: Record<string, unknown> }>,
  answer: (() => Promise.resolve(null)) as (cmd: string) => Promise<unknown>,
}))

vi.mock('../shell/desktop/desktop', () => ({
  isDesktopShell: () => host.shell,
  invoke: (cmd: string, args: Record<string, unknown> = {}) => {
    host.calls.push({ cmd, args })
    return host.answer(cmd)
  },
}))

const { startFocusProbe } = await import('./focusProbe')
const { diagnoseMouseCapture, hostLogHint } = await import('./dragDebug')

function probes(): string[] {
  return host.calls.filter((c) => c.cmd === 'debug_focus_probe').map((c) => `${c.args.phase as string} ${c.args.detail as string}`)
}

beforeEach(() => {
  host.shell = true
  host.calls = []
  host.answer = () => Promise.resolve(null)
})

describe('the focus probe sequence', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('a gain reports sixteen ticks over 8 s and an end with the last tick’s elapsed time', () => {
    startFocusProbe(true)
    vi.advanceTimersByTime(10_000)
    const lines = probes()
    expect(lines[0]).toMatch(/^js-focus-gain seq=\d+$/)
    expect(lines.filter((l) => l.startsWith('js-tick'))).toHaveLength(16)
    expect(lines).toHaveLength(18)
    const lastTick = /elapsedMs=(\d+)/.exec(lines[16])![1]
    expect(lines[17]).toMatch(new RegExp(`^js-probe-end seq=\\d+ elapsedMs=${lastTick}$`))
  })

  it('a loss stops the running sequence', () => {
    startFocusProbe(true)
    vi.advanceTimersByTime(1_000)
    startFocusProbe(false)
    const before = probes().length
    vi.advanceTimersByTime(10_000)
    const lines = probes()
    expect(lines[before - 1]).toMatch(/^js-focus-loss seq=\d+$/)
    expect(lines).toHaveLength(before)
  })

  it('outside the shell only prints', () => {
    host.shell = false
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    startFocusProbe(false)
    expect(host.calls).toHaveLength(0)
    expect(warn).toHaveBeenCalledWith('[focus-probe]', 'js-focus-loss', expect.stringMatching(/^seq=\d+$/))
    warn.mockRestore()
  })
})

describe('the drag diagnosis', () => {
  it('asks the host for the report and prints its summary and suspects', async () => {
    const suspect = { hwnd: '0x2', className: 'Lirn', title: '截图', topmost: true }
    host.answer = () => Promise.resolve({ captureHwnd: '0x0', captureReleased: false, leftDown: false, windows: [suspect], suspects: [suspect] })
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const report = await diagnoseMouseCapture({ reason: 'main-ready' })
    expect(report?.suspects).toHaveLength(1)
    expect(host.calls).toEqual([{ cmd: 'debug_mouse_capture', args: { release: false } }])
    expect(warn).toHaveBeenCalledWith('[lirn-drag-debug]', expect.objectContaining({ reason: 'main-ready', capture: '0x0', windowCount: 1 }))
    expect(warn).toHaveBeenCalledWith('[lirn-drag-debug] suspects', [suspect])
    warn.mockRestore()
  })

  it('answers null on a failure and outside the shell', async () => {
    host.answer = () => Promise.reject(new Error('Command debug_mouse_capture not allowed by ACL'))
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    expect(await diagnoseMouseCapture()).toBeNull()
    expect(warn).toHaveBeenCalledWith('[lirn-drag-debug] failed', expect.any(Error))
    host.shell = false
    host.calls = []
    expect(await diagnoseMouseCapture()).toBeNull()
    expect(host.calls).toHaveLength(0)
    warn.mockRestore()
  })

  it('names the host’s real log path', () => {
    expect(hostLogHint('Mozilla/5.0 (X11; Linux x86_64)')).toBe('~/AppData/Roaming/Brindel/logs/lirn-host.log')
    expect(hostLogHint('Mozilla/5.0 (Windows NT 10.0; Win64; x64)')).toBe('%AppData%\\Brindel\\logs\\lirn-host.log')
  })
})
