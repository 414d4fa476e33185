// Text rules of the global screenshot shortcut: which texts are keyboard shortcuts, the shortcut a
// setting stands for, and the form the shortcut is registered in.
import { defaultAppSettings } from '../shell/settings/appSettings'

export const DEFAULT_SCREENSHOT_HOTKEY = defaultAppSettings().screenshot_hotkey

/** False for an empty text and for mouse buttons ("mouse3", "Mouse4", …). */
export function isKeyboardHotkey(value: string): boolean {
  const text = value.trim()
  return text !== '' && !text.toLowerCase().startsWith('mouse')
}

export const isValidScreenshotHotkey = isKeyboardHotkey

/** The shortcut a setting stands for: its trimmed text when that is a keyboard shortcut, else the default. */
export function resolveScreenshotHotkey(value: string | null | undefined, fallback = DEFAULT_SCREENSHOT_HOTKEY): string {
  const text = (value ?? '').trim()
  return isKeyboardHotkey(text) ? text : fallback || DEFAULT_SCREENSHOT_HOTKEY
}

/**
 * The form handed to the global-shortcut registration: parts trimmed, empty parts dropped,
 * "control" as "Ctrl", "meta"/"cmd" as "Super", single characters upper-cased; other parts as
 * written ("control + shift + a" → "Ctrl+shift+A").
 */
export function normalizeHotkey(value: string): string {
  return value
    .split('+')
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .map((part) => {
      const lower = part.toLowerCase()
      if (lower === 'control') return 'Ctrl'
      if (lower === 'meta' || lower === 'cmd') return 'Super'
      return part.length === 1 ? part.toUpperCase() : part
    })
    .join('+')
}
