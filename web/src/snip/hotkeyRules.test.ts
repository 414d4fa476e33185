import { describe, expect, it } from 'vitest'
import { isKeyboardHotkey, normalizeHotkey, resolveScreenshotHotkey } from './hotkeyRules'

describe('screenshot shortcut texts', () => {
  it.each([
    ['F2', true],
    ['  Ctrl+Shift+S ', true],
    ['', false],
    ['   ', false],
    ['mouse4', false],
    ['Mouse5', false],
    ['MOUSE3', false],
    ['Ctrl+Mouse4', true],
  ])('%j is a keyboard shortcut: %s', (text, keyboard) => {
    expect(isKeyboardHotkey(text)).toBe(keyboard)
  })

  it.each([
    [' F2 ', undefined, 'F2'],
    ['mouse4', undefined, 'F2'],
    ['', 'F8', 'F8'],
    [null, '', 'F2'],
    [undefined, 'F3', 'F3'],
    ['Alt+Q', 'F3', 'Alt+Q'],
  ])('the setting %j (default %j) stands for %j', (text, fallback, key) => {
    expect(resolveScreenshotHotkey(text, fallback)).toBe(key)
  })

  it.each([
    ['control + shift + a', 'Ctrl+shift+A'],
    ['ctrl+s', 'ctrl+S'],
    ['cmd+k', 'Super+K'],
    ['META+Alt+x', 'Super+Alt+X'],
    ['F2', 'F2'],
    ['  F2  ', 'F2'],
    ['Ctrl++a', 'Ctrl+A'],
    ['+', ''],
  ])('%j registers as %j', (text, shortcut) => {
    expect(normalizeHotkey(text)).toBe(shortcut)
  })
})
