import { describe, expect, it } from 'vitest'
import { formatTreeSize, revealPath } from './libraryTree'

describe('library browser helpers', () => {
  it.each([
    [0, ''],
    [-5, ''],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [5 * 1024 * 1024 + 1, '5.0 MB'],
  ])('formatTreeSize(%i) = %s', (bytes, text) => {
    expect(formatTreeSize(bytes)).toBe(text)
  })

  it.each([
    ['D:\\资料', 'a/b', 'D:\\资料\\a\\b'],
    ['D:\\资料\\', '', 'D:\\资料'],
    ['/home/u/lib/', 'a/b', '/home/u/lib/a/b'],
    ['', 'a', ''],
  ])('revealPath(%s, %s) = %s', (root, path, shown) => {
    expect(revealPath(root, { path })).toBe(shown)
  })
})
