import { describe, expect, it } from 'vitest'
import { localDateTimeText, normalizeExtensions, normalizeNames, normalizeStableMs } from './libraryRules'

describe('library tab normalisation', () => {
  it('normalises extension and name lists', () => {
    expect(normalizeExtensions([' EXE', '.exe', 'bat', '', '  '])).toEqual(['.exe', '.bat'])
    expect(normalizeNames([' bin ', 'dist', 'bin', ''])).toEqual(['bin', 'dist'])
  })

  it.each<[unknown, number]>([
    [100, 500],
    [40000, 30000],
    [null, 2000],
    ['', 2000],
    ['1250.4', 1250],
    [Number.NaN, 2000],
  ])('a stable wait of %j is saved as %d', (value, expected) => {
    expect(normalizeStableMs(value)).toBe(expected)
  })
})

describe('the search index time', () => {
  it.each([
    ['2026-03-05T14:07:09', '2026/03/05 14:07'],
    ['2026-03-05T14:07:09.123456', '2026/03/05 14:07'],
    ['not a time', 'not a time'],
  ])('%s is shown as %s', (value, expected) => {
    expect(localDateTimeText(value)).toBe(expected)
  })
})
