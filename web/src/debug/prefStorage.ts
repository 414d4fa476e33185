// Local storage for the debug preferences: every read and write ignores failures (storage may be
// missing or refuse), and the number rule the three stores share.

export function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key)
  } catch {
    return null
  }
}

export function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value)
  } catch {
    // Kept for this page only.
  }
}

export function removeStored(key: string): void {
  try {
    localStorage.removeItem(key)
  } catch {
    // Nothing to remove.
  }
}

/** The stored JSON object, or null when nothing is stored, the text is not JSON or not an object. */
export function readStoredObject(key: string): Record<string, unknown> | null {
  const text = readStored(key)
  if (text === null) return null
  try {
    const value: unknown = JSON.parse(text)
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null
  } catch {
    return null
  }
}

/** A finite number rounded to `step` and clamped to min..max; anything else gives the fallback. */
export function clampStep(value: unknown, min: number, max: number, fallback: number, step = 1): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback
  const rounded = Math.round(value / step) * step
  return Math.min(max, Math.max(min, rounded))
}

export function rootElement(): HTMLElement | null {
  return typeof document === 'undefined' ? null : document.documentElement
}
