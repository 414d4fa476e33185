// The global screenshot shortcut must be a keyboard combination.
import { defaultAppSettings } from '../shell/settings/appSettings'

const DEFAULT_HOTKEY = defaultAppSettings().screenshot_hotkey

export function isKeyboardHotkey(value: string): boolean {
  const text = value.trim()
  return text !== '' && !text.toLowerCase().startsWith('mouse')
}

export function normalizeHotkey(value: string | null | undefined, fallback = DEFAULT_HOTKEY): string {
  const text = (value ?? '').trim()
  return isKeyboardHotkey(text) ? text : fallback || DEFAULT_HOTKEY
}
