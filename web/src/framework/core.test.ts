import { afterEach, describe, expect, it } from 'vitest'
import { currentWindowLabel, hasCapability, invoke, isDesktopShell, NOT_IN_DESKTOP_SHELL } from './core'
import { installFakeBridge, type FakeBridge } from './testing'

let fake: FakeBridge | null = null
afterEach(() => fake?.uninstall())

describe('core', () => {
  it('knows the desktop shell only by the bridge marker', async () => {
    expect(isDesktopShell()).toBe(false)
    expect(currentWindowLabel()).toBe('')
    await expect(invoke('api_startup_status')).rejects.toBe(NOT_IN_DESKTOP_SHELL)

    fake = installFakeBridge('notebook-6162', { nativeNotifications: true })
    expect(isDesktopShell()).toBe(true)
    expect(currentWindowLabel()).toBe('notebook-6162')
    expect(hasCapability('nativeNotifications')).toBe(true)
    expect(hasCapability('other')).toBe(false)
  })

  it('passes command and arguments through and answers the result', async () => {
    fake = installFakeBridge()
    fake.handle('notebook_adjust_width_by', (args) => ({ echoed: args.delta }))
    await expect(invoke('notebook_adjust_width_by', { delta: -40 })).resolves.toEqual({ echoed: -40 })
    expect(fake.calls).toEqual([{ cmd: 'notebook_adjust_width_by', args: { delta: -40 } }])
  })

  it.each([
    ['a host text', 'Command x not allowed by ACL', 'Command x not allowed by ACL'],
    ['an Error', new Error('reply dropped'), 'reply dropped'],
    ['an object', { code: 7 }, '{"code":7}'],
  ])('rejects with the error text when the bridge rejects with %s', async (_, reason, text) => {
    fake = installFakeBridge()
    fake.handle('x', () => {
      throw reason
    })
    await expect(invoke('x')).rejects.toBe(text)
  })
})
