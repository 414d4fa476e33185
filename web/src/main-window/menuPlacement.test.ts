import { describe, expect, it } from 'vitest'
import { placeMenu, pointAnchor, type MenuAnchor } from './menuPlacement'

const WINDOW = { width: 1000, height: 700 }
const MENU = { width: 132, height: 110 }
/** A "⋯" button of 28 × 28 px whose top-left corner is at (x, y); the menu keeps 4 px from it. */
const button = (x: number, y: number): MenuAnchor => ({ left: x, right: x + 28, top: y - 4, bottom: y + 28 + 4 })

describe('placing a card menu inside the window', () => {
  it.each<[string, MenuAnchor, { left: number; top: number }]>([
    ['below a button with room', button(300, 100), { left: 300, top: 132 }],
    ['above a button near the bottom', button(300, 600), { left: 300, top: 486 }],
    ['ending at a button near the right edge', button(950, 100), { left: 846, top: 132 }],
    ['at a pointer with room', pointAnchor(500, 300), { left: 500, top: 300 }],
    ['up and to the left of a pointer in the bottom-right corner', pointAnchor(990, 690), { left: 858, top: 580 }],
    ['against the bottom edge when neither side of the anchor has room', { left: 10, right: 10, top: 60, bottom: 650 }, { left: 10, top: 586 }],
  ])('%s', (_, anchor, expected) => {
    expect(placeMenu(anchor, MENU, WINDOW)).toEqual(expected)
  })

  it('a menu larger than the window starts at the window margin', () => {
    expect(placeMenu(pointAnchor(50, 50), { width: 2000, height: 900 }, WINDOW)).toEqual({ left: 4, top: 4 })
  })
})
