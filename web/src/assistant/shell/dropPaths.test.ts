import { describe, expect, it } from 'vitest'
import { classifyDropPaths, looksLikeFile, parentDir } from './dropPaths'

describe('what a drop on the sidebar imports', () => {
  it.each([
    [[], null],
    [['  ', ''], null],
    [['/home/u/report.pdf'], { kind: 'file', path: '/home/u/report.pdf' }],
    [[' C:\\Docs\\Report.PDF '], { kind: 'file', path: 'C:\\Docs\\Report.PDF' }],
    // An unknown extension or a dotted folder name is taken as a folder.
    [['/var/log/app.log'], { kind: 'folder', path: '/var/log/app.log' }],
    [['/home/u/.config'], { kind: 'folder', path: '/home/u/.config' }],
    [['/home/u/notes/'], { kind: 'folder', path: '/home/u/notes/' }],
    // Several files of one folder import that folder; of two folders nothing.
    [['/home/u/a/x.pdf', '/home/u/a/y.docx'], { kind: 'folder', path: '/home/u/a' }],
    [['/home/u/a/x.pdf', '/home/u/b/y.docx'], null],
    // A folder among files wins.
    [['/home/u/a/x.pdf', '/home/u/folder'], { kind: 'folder', path: '/home/u/folder' }],
    // Files without a parent part are left out of the parent count.
    [['x.pdf', '/home/u/a/y.pdf'], { kind: 'folder', path: '/home/u/a' }],
  ])('%j', (paths, expected) => {
    expect(classifyDropPaths(paths)).toEqual(expected)
  })

  it.each([
    ['a.tar', true],
    ['archive.ZIP', true],
    ['.md', false],
    ['name.', false],
    ['README', false],
    ['C:\\dir\\file.json\\', true],
  ])('looksLikeFile(%j)', (path, expected) => {
    expect(looksLikeFile(path)).toBe(expected)
  })

  it.each([
    ['/home/u/a.pdf', '/home/u'],
    ['C:\\a\\b\\', 'C:\\a'],
    ['/a.pdf', null],
    ['a.pdf', null],
  ])('parentDir(%j)', (path, expected) => {
    expect(parentDir(path)).toBe(expected)
  })
})
