// The global screenshot shortcut must be a keyboard combination.

export function isKeyboardHotkey(value: string): boolean {
  const text = value.trim()
  return text !== '' && !text.toLowerCase().startsWith('mouse')
}

export function normalizeHotkey(value: string | null | undefined, fallback = 'F2'): string {
  const text = (value ?? '').trim()
  return isKeyboardHotkey(text) ? text : fallback || 'F2'
}
