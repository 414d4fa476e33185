import { describe, expect, it } from 'vitest'
import { normalizeExtensions, normalizeNames, normalizeStableMs } from './libraryRules'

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
