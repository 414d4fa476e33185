import { describe, expect, it } from 'vitest'
import { compareReleaseVersions, formatReleaseVersion, parseReleaseVersion } from './releaseVersion'

describe('release versions', () => {
  it.each<[string, number[] | undefined]>([
    ['V0.1.1.350', [0, 1, 1, 350]],
    [' v1.02.3.4 ', [1, 2, 3, 4]],
    ['1.2.3.4', [1, 2, 3, 4]],
    ['1.2.3', undefined],
    ['V1.2.3.4.5', undefined],
    ['VV1.2.3.4', undefined],
    ['1.2.x.4', undefined],
  ])('parse %j', (text, parts) => {
    expect(parseReleaseVersion(text)).toEqual(parts)
  })

  it('formats with a leading V and without leading zeros', () => {
    expect(formatReleaseVersion('v01.002.3.0040')).toBe('V1.2.3.40')
    expect(formatReleaseVersion('1.2.3')).toBeUndefined()
  })

  it.each<[string, string, number | undefined]>([
    ['V0.1.1.351', '0.1.1.350', 1],
    ['0.1.1.350', 'V0.1.1.350', 0],
    ['0.1.1.9', '0.1.1.10', -1],
    ['1.0.0.0', '0.9.9.9', 1],
    ['1.2.3', '1.2.3.4', undefined],
  ])('compare %j with %j', (a, b, expected) => {
    expect(compareReleaseVersions(a, b)).toBe(expected)
  })
})
