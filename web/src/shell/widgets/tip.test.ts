import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref, withDirectives } from 'vue'
import { mount } from '@vue/test-utils'
import { TIP_DELAY_MS, vTip } from './tip'

const tip = () => document.querySelector<HTMLElement>('[data-test="lirn-tip"]')
const pointer = (type: string, target: Element, relatedTarget: Element | null = document.body) =>
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerType: 'mouse', relatedTarget }))

/** A button with a tip inside a card with its own tip; `at` moves the button. */
function card() {
  const text = ref('更多')
  let at = { left: 100, top: 40 }
  const view = mount(
    defineComponent({
      setup: () => () =>
        withDirectives(h('article', { 'data-test': 'card' }, [withDirectives(h('button', { 'aria-label': '更多' }), [[vTip, text.value]])]), [
          [vTip, '卡片'],
        ]),
    }),
    { attachTo: document.body },
  )
  const button = view.find('button').element
  button.getBoundingClientRect = () => ({ ...at, right: at.left + 28, bottom: at.top + 28, width: 28, height: 28, x: at.left, y: at.top }) as DOMRect
  return { view, button, article: view.element as HTMLElement, text, moveTo: (left: number, top: number) => (at = { left, top }) }
}

beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] }))
afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('the page-drawn tooltip', () => {
  it('shows the innermost tip after the pointer rested, and closes on a press until the pointer comes back', () => {
    const c = card()
    pointer('pointerover', c.button)
    vi.advanceTimersByTime(TIP_DELAY_MS - 1)
    expect(tip()).toBeNull()
    vi.advanceTimersByTime(1)
    expect(tip()?.textContent).toBe('更多')
    expect(c.button.getAttribute('aria-description')).toBeNull() // the name says it already
    expect(c.article.getAttribute('aria-description')).toBe('卡片')

    pointer('pointerdown', c.button)
    expect(tip()).toBeNull()
    vi.advanceTimersByTime(5 * TIP_DELAY_MS)
    expect(tip()).toBeNull()

    pointer('pointerover', c.article)
    vi.advanceTimersByTime(TIP_DELAY_MS)
    expect(tip()?.textContent).toBe('卡片')
    pointer('pointerover', c.button)
    expect(tip()).toBeNull()
    vi.advanceTimersByTime(TIP_DELAY_MS)
    expect(tip()?.textContent).toBe('更多')
    c.view.unmount()
  })

  it('closes when its element moves, when the pointer leaves the window and when the element goes', async () => {
    const c = card()
    const shown = () => {
      pointer('pointerover', c.button)
      vi.advanceTimersByTime(TIP_DELAY_MS)
      expect(tip()).not.toBeNull()
    }
    shown()
    vi.advanceTimersByTime(100) // frames pass while nothing moves
    expect(tip()).not.toBeNull()
    c.moveTo(900, 40) // the window was maximised under the resting pointer
    vi.advanceTimersByTime(20)
    expect(tip()).toBeNull()

    pointer('pointerout', c.button, null)
    shown()
    pointer('pointerout', c.button, null)
    expect(tip()).toBeNull()

    shown()
    c.text.value = '收起'
    await nextTick()
    expect(tip()?.textContent).toBe('收起')
    c.view.unmount()
    expect(tip()).toBeNull()
  })
})
