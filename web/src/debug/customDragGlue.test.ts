import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const host = vi.hoisted(() => ({
  shell: true,
  buttonDown: true as boolean | Error,
  calls: [] as string[],
}))

vi.mock('../shell/desktop/desktop', () => ({
  isDesktopShell: () => host.shell,
  invoke: (cmd: string) => {
    host.calls.push(cmd)
    if (cmd !== 'primary_mouse_down') return Promise.resolve(null)
    return host.buttonDown instanceof Error ? Promise.reject(host.buttonDown) : Promise.resolve(host.buttonDown)
  },
}))

const { beginCustomDragGuard, cancelMainWindowDrag, GUARD_BUTTON_POLL_MS, isCustomDragActive } = await import('./customDragGlue')

/** A press on a title bar that starts a system drag, as the main window's title bar does. */
function pressTitleBar(): void {
  const bar = document.createElement('header')
  document.body.append(bar)
  bar.addEventListener('pointerdown', () => beginCustomDragGuard())
  bar.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, buttons: 1 }))
  bar.remove()
}

beforeEach(() => {
  host.shell = true
  host.buttonDown = true
  host.calls = []
})

afterEach(() => cancelMainWindowDrag())

describe('the system-drag guard', () => {
  it.each<[string, () => Event]>([
    ['the pointer back with the button up', () => new PointerEvent('pointermove', { buttons: 0 })],
    ['a new press', () => new PointerEvent('pointerdown', { buttons: 1 })],
    ['the window gaining focus', () => new FocusEvent('focus')],
    ['the window losing focus', () => new FocusEvent('blur')],
    ['a release', () => new PointerEvent('pointerup', { buttons: 0 })],
  ])('outlives the press that starts it and ends at %s', (_, next) => {
    pressTitleBar()
    expect(isCustomDragActive()).toBe(true)
    // Moves with the button down come before the window manager holds the pointer.
    window.dispatchEvent(new PointerEvent('pointermove', { buttons: 1 }))
    expect(isCustomDragActive()).toBe(true)
    window.dispatchEvent(next())
    expect(isCustomDragActive()).toBe(false)
  })

  describe('while the page sees nothing', () => {
    beforeEach(() => vi.useFakeTimers())
    afterEach(() => vi.useRealTimers())

    it.each<[string, boolean | Error]>([
      ['reports the button up', false],
      ['cannot tell', new Error('Command primary_mouse_down not allowed by ACL')],
    ])('ends within one poll once the host %s', async (_, answer) => {
      pressTitleBar()
      await vi.advanceTimersByTimeAsync(GUARD_BUTTON_POLL_MS * 5)
      expect(isCustomDragActive()).toBe(true) // the move goes on while the button is down
      host.buttonDown = answer
      await vi.advanceTimersByTimeAsync(GUARD_BUTTON_POLL_MS)
      expect(isCustomDragActive()).toBe(false)
      const asked = host.calls.length
      await vi.advanceTimersByTimeAsync(GUARD_BUTTON_POLL_MS * 5)
      expect(host.calls).toHaveLength(asked) // no poll without a guard
    })
  })
})
