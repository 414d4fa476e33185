import { describe, expect, it } from 'vitest'
import { clampSidebarWidth, storedSidebarWidth } from './sidebarLayout'

describe('sidebar width', () => {
  it.each([
    [900, 720],
    [0, 420],
    [undefined, 420],
    [Number.NaN, 420],
    [100, 320],
    [512, 512],
  ])('a stored width of %s is shown as %s', (stored, shown) => {
    expect(storedSidebarWidth(stored)).toBe(shown)
  })

  it('stops a drag at both ends', () => {
    expect(clampSidebarWidth(420 - 400)).toBe(320)
    expect(clampSidebarWidth(0)).toBe(320)
    expect(clampSidebarWidth(420 + 1000)).toBe(720)
  })
})
