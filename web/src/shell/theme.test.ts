import { beforeEach, describe, expect, it } from 'vitest'
import { beginPreferenceRead, initTheme, setThemePreference, THEME_STORAGE_KEY, themePreference } from './theme'

describe('a stored preference read at start or when the settings open', () => {
  beforeEach(() => {
    localStorage.clear()
    initTheme()
    setThemePreference('light')
  })

  it('applies the value read when nothing newer arrived meanwhile', () => {
    const applyRead = beginPreferenceRead()
    applyRead('dark')
    expect(themePreference.value).toBe('dark')
    expect(document.documentElement.classList.contains('dark')).toBe(true)
  })

  it.each([
    ['the user chose another theme', () => setThemePreference('dark')],
    [
      'another window stored one',
      () => window.dispatchEvent(new StorageEvent('storage', { key: THEME_STORAGE_KEY, newValue: 'dark' })),
    ],
  ])('leaves a newer preference in place when it is answered late (%s)', (_case, newer) => {
    const applyRead = beginPreferenceRead()
    newer()
    applyRead('light')
    expect(themePreference.value).toBe('dark')
    expect(document.documentElement.classList.contains('dark')).toBe(true)
  })
})
