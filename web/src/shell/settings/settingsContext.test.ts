import { afterEach, describe, expect, it, vi } from 'vitest'
import type { AppSettings } from './appSettings'

const requests: Array<{ patch: Partial<AppSettings>; answer: (settings: Partial<AppSettings>) => void }> = []
const stored: Partial<AppSettings> = {}

vi.mock('../api/api', () => ({
  patchSettings: (patch: Partial<AppSettings>) =>
    new Promise((resolve) => {
      requests.push({
        patch,
        // The back end answers its whole record as it stands after this request.
        answer: () => resolve({ settings: { ...stored, ...Object.assign(stored, patch) }, config_path: '' }),
      })
    }),
}))
vi.mock('../widgets/feedback', () => ({
  toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() },
  errorText: (_e: unknown, fallback: string) => fallback,
}))

const { createSettingsContext } = await import('./settingsContext')

function context() {
  const noop = () => undefined
  return createSettingsContext({
    changed: noop,
    identityChanged: noop,
    browseLibrary: noop,
    refreshProjects: noop,
    recommendPrefsChanged: noop,
    close: noop,
  })
}

const plain = { text: () => 'saved', apply: () => undefined }

describe('settings saves', () => {
  afterEach(() => {
    requests.length = 0
    for (const key of Object.keys(stored)) delete stored[key as keyof AppSettings]
  })

  it('run one at a time, so an earlier answer never undoes a later field', async () => {
    const ctx = context()
    const first = ctx.saveSetting('display_name', 'Ada', plain)
    const second = ctx.saveSetting('main_window_caret_keepalive', true, plain)
    await vi.waitFor(() => expect(requests).toHaveLength(1))
    expect(ctx.saving.value).toBe(true)
    requests[0]!.answer({})
    await first
    await vi.waitFor(() => expect(requests).toHaveLength(2))
    requests[1]!.answer({})
    await second
    expect(requests.map((r) => r.patch)).toEqual([{ display_name: 'Ada' }, { main_window_caret_keepalive: true }])
    expect(ctx.settings.value.display_name).toBe('Ada')
    expect(ctx.settings.value.main_window_caret_keepalive).toBe(true)
    expect(ctx.saving.value).toBe(false)
  })

  it('wait for the dialog load, so the loaded record never undoes a change made meanwhile', async () => {
    const ctx = context()
    let finishLoad = () => undefined as void
    const loaded = ctx.runLoad(
      () =>
        new Promise<void>((resolve) => {
          finishLoad = () => {
            ctx.settings.value = { ...ctx.settings.value, launch_delay_ms: 300 }
            resolve()
          }
        }),
    )
    const saved = ctx.saveSetting('launch_delay_ms', 500, plain)
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(requests).toHaveLength(0)
    expect(ctx.loading.value).toBe(true)
    finishLoad()
    await loaded
    expect(ctx.loading.value).toBe(false)
    await vi.waitFor(() => expect(requests).toHaveLength(1))
    requests[0]!.answer({})
    expect(await saved).toBe(true)
    expect(ctx.settings.value.launch_delay_ms).toBe(500)
  })

  it('send only the newest value of a field that changed again while waiting', async () => {
    const ctx = context()
    const running = ctx.saveSetting('display_name', 'A', plain)
    const dropped = ctx.saveSetting('launch_delay_ms', 300, plain)
    const stale = ctx.saveSetting('launch_delay_ms', 400, plain)
    const newest = ctx.saveSetting('launch_delay_ms', 500, plain)
    await vi.waitFor(() => expect(requests).toHaveLength(1))
    requests[0]!.answer({})
    await vi.waitFor(() => expect(requests).toHaveLength(2))
    requests[1]!.answer({})
    expect(await Promise.all([running, dropped, stale, newest])).toEqual([true, false, false, true])
    expect(requests.map((r) => r.patch)).toEqual([{ display_name: 'A' }, { launch_delay_ms: 500 }])
    expect(ctx.settings.value.launch_delay_ms).toBe(500)
  })
})
