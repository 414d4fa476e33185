import { describe, expect, it } from 'vitest'
import { clampEdgeHideDelay, hasFolderTarget, keyComboText, mouseButtonShortcut, newFolderItem, quickAddKind, shortcutDisplayText } from './shortcutRules'

const key = (k: string, mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {}) => ({ key: k, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods })

describe('project window shortcuts', () => {
  it.each([
    [50, 300],
    [20000, 10000],
    ['abc', 1000],
    ['1500.6', 1501],
    [null, 1000],
    [Infinity, 1000],
  ])('edge-hide delay %j is %d', (value, ms) => expect(clampEdgeHideDelay(value)).toBe(ms))

  it.each([
    [key('a', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+A'],
    [key('Shift', { shiftKey: true }), undefined],
    [key(' ', { altKey: true, metaKey: true }), 'Alt+Meta+Space'],
    [key('F2'), 'F2'],
  ])('%j records as %s', (event, text) => expect(keyComboText(event)).toBe(text))

  it('names the side buttons', () => {
    expect([3, 4, 1].map(mouseButtonShortcut)).toEqual(['Mouse3', 'Mouse4', undefined])
    expect(['Mouse3', 'Mouse4', 'F2'].map(shortcutDisplayText)).toEqual(['鼠标侧键（后退）', '鼠标侧键（前进）', 'F2'])
  })

  it.each([
    ['https://example.com', 'website'],
    ['HTTP://x', 'website'],
    ['C:\\Tools\\run.EXE', 'app'],
    ['/opt/tools/Editor.AppImage', 'app'],
    ['/usr/share/applications/editor.desktop', 'app'],
    ['/home/u/bin/', 'folder'],
    ['D:/Work/Docs/', 'folder'],
    ['\\\\server\\share', 'folder'],
    ['docs/a', 'folder'],
    ['just words', null],
    ['  ', null],
  ])('quick add of %j is %s', (text, kind) => expect(quickAddKind(text)).toBe(kind))

  it('knows a folder already in the project whatever its slashes and case', () => {
    expect(hasFolderTarget([{ target: 'd:\\work\\docs' }], 'D:/Work/Docs/')).toBe(true)
    expect(hasFolderTarget([{ target: 'd:\\work\\doc' }], 'D:/Work/Docs/')).toBe(false)
    expect(newFolderItem(' D:\\资料\\课件 ')).toEqual({ label: '课件', target: 'D:\\资料\\课件', enabled: true, global_launch: false })
  })
})
