// The theme service: one light/dark preference shared by every window through local storage, the
// "ui-theme-changed" event and the settings read at start.
import { ref } from 'vue'
import { emit, invoke, isDesktopShell, windowOps } from './desktop/desktop'
import type { ThemePreference } from './settings/appSettings'
import { setSplashTheme } from './splash'

export type ResolvedTheme = 'light' | 'dark'

export const THEME_STORAGE_KEY = 'lirn-ui-theme'
export const THEME_CHANGED_EVENT = 'ui-theme-changed'
export const TRANSPARENT_WINDOW_BACKGROUND = '#00000000'

export const THEME_OPTIONS: ReadonlyArray<{ value: ThemePreference; label: string }> = [
  { value: 'light', label: '浅色' },
  { value: 'dark', label: '深色' },
  { value: 'system', label: '跟随系统' },
]

export function isThemePreference(value: unknown): value is ThemePreference {
  return value === 'light' || value === 'dark' || value === 'system'
}

export function normalizePreference(value: unknown): ThemePreference {
  return isThemePreference(value) ? value : 'system'
}

export function readStoredPreference(): ThemePreference {
  try {
    return normalizePreference(localStorage.getItem(THEME_STORAGE_KEY))
  } catch {
    return 'system'
  }
}

/** The preference of this window. */
export const themePreference = ref<ThemePreference>('system')

function systemPrefersDark(): boolean {
  try {
    return window.matchMedia('(prefers-color-scheme: dark)').matches
  } catch {
    return false
  }
}

export function resolveTheme(preference: ThemePreference): ResolvedTheme {
  if (preference === 'dark') return 'dark'
  if (preference === 'light') return 'light'
  return systemPrefersDark() ? 'dark' : 'light'
}

export function themeBackgroundColor(resolved: ResolvedTheme): string {
  return resolved === 'dark' ? '#0f1419' : '#f4f6f8'
}

/** Project windows and pin windows are see-through whatever the theme. */
export function windowBackgroundColor(label: string, resolved: ResolvedTheme): string {
  if (label.startsWith('project-mode-') || label.startsWith('snip-pin-')) return TRANSPARENT_WINDOW_BACKGROUND
  return themeBackgroundColor(resolved)
}

function isFramelessPage(): boolean {
  const path = location.pathname
  return (
    document.documentElement.classList.contains('lirn-frameless-root') ||
    path.startsWith('/project-mode/') ||
    path.startsWith('/snip-pin/')
  )
}

export function applyDocumentTheme(resolved: ResolvedTheme): void {
  const root = document.documentElement
  root.classList.toggle('dark', resolved === 'dark')
  root.style.colorScheme = resolved
  setSplashTheme(resolved)
  if (isFramelessPage()) {
    root.style.background = 'transparent'
    document.body.style.background = 'transparent'
  } else {
    root.style.background = themeBackgroundColor(resolved)
  }
  if (isDesktopShell()) invoke('persist_startup_theme_hint', { theme: resolved }).catch(() => undefined)
}

let mediaQuery: MediaQueryList | null = null
let mediaListener: ((event: MediaQueryListEvent) => void) | null = null

async function applyNativeWindowThemes(preference: ThemePreference, resolved: ResolvedTheme): Promise<void> {
  let labels: string[]
  try {
    labels = await windowOps.labels()
  } catch {
    return
  }
  const nativeTheme = preference === 'system' ? null : preference
  for (const label of labels) {
    await windowOps.setTheme(label, nativeTheme).catch(() => undefined)
    await windowOps.setBackgroundColor(label, windowBackgroundColor(label, resolved)).catch(() => undefined)
  }
}

function applyPreference(preference: ThemePreference): void {
  const resolved = resolveTheme(preference)
  applyDocumentTheme(resolved)
  if (mediaQuery && mediaListener) mediaQuery.removeEventListener('change', mediaListener)
  mediaQuery = null
  mediaListener = null
  if (preference === 'system') {
    try {
      mediaQuery = window.matchMedia('(prefers-color-scheme: dark)')
      mediaListener = (event) => applyDocumentTheme(event.matches ? 'dark' : 'light')
      mediaQuery.addEventListener('change', mediaListener)
    } catch {
      mediaQuery = null
    }
  }
  if (isDesktopShell()) void applyNativeWindowThemes(preference, resolved)
}

// Counts the preferences this window has taken, so that the answer of a settings read can tell
// whether a newer preference arrived while it was on its way.
let preferenceRevision = 0

/**
 * Starts a read of the stored preference. The returned function applies the value read, unless
 * this window took another preference meanwhile (the user's choice, another window's broadcast or
 * storage write): a read answered late must not undo a newer choice.
 */
export function beginPreferenceRead(): (value: unknown, options?: { broadcast?: boolean }) => void {
  const revisionAtStart = preferenceRevision
  return (value, options) => {
    if (preferenceRevision === revisionAtStart && isThemePreference(value)) setThemePreference(value, options)
  }
}

export function setThemePreference(value: unknown, options: { broadcast?: boolean } = {}): void {
  preferenceRevision++
  const preference = normalizePreference(value)
  const changed = preference !== themePreference.value
  themePreference.value = preference
  try {
    localStorage.setItem(THEME_STORAGE_KEY, preference)
  } catch {
    // A full or unavailable storage only means the next start reads "system".
  }
  applyPreference(preference)
  if (changed && options.broadcast !== false && isDesktopShell()) {
    emit(THEME_CHANGED_EVENT, { theme: preference }).catch(() => undefined)
  }
}

let storageWatcherInstalled = false

export function initTheme(): void {
  themePreference.value = readStoredPreference()
  applyPreference(themePreference.value)
  if (storageWatcherInstalled) return
  storageWatcherInstalled = true
  window.addEventListener('storage', (event) => {
    if (event.key !== THEME_STORAGE_KEY) return
    preferenceRevision++
    themePreference.value = normalizePreference(event.newValue)
    applyPreference(themePreference.value)
  })
}

