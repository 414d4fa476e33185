import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import {
  applyCardMotionPrefs,
  CARD_MOTION_STORAGE_KEY,
  cardMotionMoveDelayMs,
  loadCardMotionPrefs,
  normalizeCardMotionPrefs,
  saveCardMotionPrefs,
} from './cardMotionPrefs'
import {
  applyHeaderSearchStyle,
  HEADER_SEARCH_STORAGE_KEY,
  loadHeaderSearchStyle,
  normalizeHeaderSearchStyle,
  saveHeaderSearchStyle,
} from './headerSearchStyle'
import {
  applyRecommendColorPrefs,
  loadRecommendColorPrefs,
  loadRecommendColorPrefsOrDefault,
  normalizeHexColor,
  normalizeRecommendColorPrefs,
  RECOMMEND_COLOR_STORAGE_KEY,
} from './recommendColors'

const root = document.documentElement

beforeEach(() => localStorage.clear())
afterEach(() => {
  root.removeAttribute('style')
  for (const name of ['data-lirn-boost-enter', 'data-lirn-header-search']) root.removeAttribute(name)
})

describe('cardMotionPrefs', () => {
  it.each([
    ['nothing', undefined, { durationMs: 420, slidePx: 21, direction: 'down-right', moveDelayMs: 1, moveDurationMs: 500 }],
    ['out of range', { durationMs: 5000, slidePx: -3, direction: 'up', moveDelayMs: 9999, moveDurationMs: 10 }, { durationMs: 1200, slidePx: 0, direction: 'down-right', moveDelayMs: 2000, moveDurationMs: 80 }],
    ['fractions round', { durationMs: 333.6, slidePx: 7.5, direction: 'left', moveDelayMs: 0.4, moveDurationMs: 80.5 }, { durationMs: 334, slidePx: 8, direction: 'left', moveDelayMs: 0, moveDurationMs: 81 }],
    ['not numbers', { durationMs: 'fast', slidePx: null, direction: 7, moveDelayMs: Number.NaN, moveDurationMs: Infinity }, { durationMs: 420, slidePx: 21, direction: 'down-right', moveDelayMs: 1, moveDurationMs: 500 }],
  ])('normalises %s', (_name, input, expected) => {
    expect(normalizeCardMotionPrefs(input)).toEqual(expected)
  })

  it('loads a stored out-of-range motion clamped, a malformed one as the defaults, and reads the move delay afresh', () => {
    localStorage.setItem(CARD_MOTION_STORAGE_KEY, JSON.stringify({ durationMs: 5000, slidePx: -3, direction: 'up' }))
    expect(loadCardMotionPrefs()).toMatchObject({ durationMs: 1200, slidePx: 0, direction: 'down-right' })
    localStorage.setItem(CARD_MOTION_STORAGE_KEY, '{not json')
    expect(loadCardMotionPrefs().durationMs).toBe(420)
    saveCardMotionPrefs({ moveDelayMs: 250.2 })
    expect(JSON.parse(localStorage.getItem(CARD_MOTION_STORAGE_KEY)!)).toMatchObject({ moveDelayMs: 250, durationMs: 420 })
    expect(cardMotionMoveDelayMs()).toBe(250)
  })

  it('writes the three properties and the direction on the root, and removes them all for none', () => {
    applyCardMotionPrefs({ durationMs: 300, slidePx: 9, direction: 'down', moveDurationMs: 2000 })
    expect(root.style.getPropertyValue('--lirn-card-motion-duration')).toBe('300ms')
    expect(root.style.getPropertyValue('--lirn-card-motion-slide')).toBe('9px')
    expect(root.style.getPropertyValue('--lirn-card-motion-move-duration')).toBe('1200ms')
    expect(root.getAttribute('data-lirn-boost-enter')).toBe('down')
    applyCardMotionPrefs(null)
    expect(root.getAttribute('style') ?? '').not.toContain('--lirn-card-motion')
    expect(root.hasAttribute('data-lirn-boost-enter')).toBe(false)
  })
})

describe('headerSearchStyle', () => {
  it.each([
    ['ghost', 'default'],
    ['default', 'default'],
    ['boxed', 'boxed'],
    ['soft', 'soft'],
    ['border-weak', 'border-weak'],
    ['narrow', 'narrow'],
    ['role-swap', 'role-swap'],
    ['', 'default'],
    ['BOXED', 'default'],
    [null, 'default'],
    [3, 'default'],
  ])('%j normalises to %j', (input, expected) => {
    expect(normalizeHeaderSearchStyle(input)).toBe(expected)
  })

  it('the legacy "ghost" loads as default and sets no attribute; saving default removes the key', () => {
    localStorage.setItem(HEADER_SEARCH_STORAGE_KEY, 'ghost')
    expect(loadHeaderSearchStyle()).toBe('default')
    applyHeaderSearchStyle('soft')
    applyHeaderSearchStyle(loadHeaderSearchStyle())
    expect(root.hasAttribute('data-lirn-header-search')).toBe(false)

    saveHeaderSearchStyle('narrow')
    expect(localStorage.getItem(HEADER_SEARCH_STORAGE_KEY)).toBe('narrow')
    applyHeaderSearchStyle(loadHeaderSearchStyle())
    expect(root.getAttribute('data-lirn-header-search')).toBe('narrow')
    saveHeaderSearchStyle('default')
    expect(localStorage.getItem(HEADER_SEARCH_STORAGE_KEY)).toBeNull()
  })
})

describe('recommendColors', () => {
  it.each([
    ['#06B6D4', '#06b6d4'],
    ['  a1B2c3 ', '#a1b2c3'],
    ['#12345', '#ffffff'],
    ['#1234567', '#ffffff'],
    ['red', '#ffffff'],
    [42, '#ffffff'],
  ])('the colour %j becomes %j', (input, expected) => {
    expect(normalizeHexColor(input, '#ffffff')).toBe(expected)
  })

  it.each([
    ['borderWidthPx', 1.3, 1.5],
    ['borderWidthPx', 9, 4],
    ['ringWidthPx', 0.74, 0.5],
    ['ringWidthPx', -1, 0],
    ['washB', 150, 100],
    ['ringMix', 33.5, 34],
    ['washA', '20', 14],
  ] as const)('%s %j becomes %j', (key, input, expected) => {
    expect(normalizeRecommendColorPrefs({ [key]: input })[key]).toBe(expected)
  })

  it('a bad colour falls back to that colour’s own default', () => {
    expect(normalizeRecommendColorPrefs({ colorA: '#12345', colorB: 'ABCDEF', colorC: '' })).toMatchObject({
      colorA: '#06b6d4',
      colorB: '#abcdef',
      colorC: '#f59e0b',
    })
  })

  it('nothing stored (or unreadable) loads as none and sets no property; stored colours set all nine', () => {
    expect(loadRecommendColorPrefs()).toBeNull()
    localStorage.setItem(RECOMMEND_COLOR_STORAGE_KEY, '[broken')
    expect(loadRecommendColorPrefs()).toBeNull()
    expect(loadRecommendColorPrefsOrDefault().colorA).toBe('#06b6d4')
    applyRecommendColorPrefs(loadRecommendColorPrefs())
    expect(root.getAttribute('style') ?? '').toBe('')

    localStorage.setItem(RECOMMEND_COLOR_STORAGE_KEY, JSON.stringify({ colorB: '#111111', washB: 30, borderWidthPx: 2 }))
    applyRecommendColorPrefs(loadRecommendColorPrefs())
    const value = (name: string) => root.style.getPropertyValue(`--lirn-debug-recommend-${name}`)
    expect(['a', 'b', 'c', 'wash-a', 'wash-b', 'wash-c', 'ring-mix', 'border-width', 'ring-width'].map(value)).toEqual([
      '#06b6d4', '#111111', '#f59e0b', '14%', '30%', '10%', '18%', '2px', '0px',
    ])
    applyRecommendColorPrefs(null)
    expect(root.getAttribute('style') ?? '').not.toContain('--lirn-debug-recommend')
  })
})
