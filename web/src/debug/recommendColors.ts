// The colours of the recommendation rings (launch items, import suggestions, project windows'
// sort borders), tuned in the debug tools. Unlike the other debug stores, "nothing stored" is a
// state of its own: then no property is set and the style sheets' light and dark defaults apply.
import { clampStep, readStoredObject, removeStored, rootElement, writeStored } from './prefStorage'

export const RECOMMEND_COLOR_STORAGE_KEY = 'lirn-debug-recommend-color-v1'

export interface RecommendColorPrefs {
  colorA: string
  colorB: string
  colorC: string
  washA: number
  washB: number
  washC: number
  ringMix: number
  borderWidthPx: number
  ringWidthPx: number
}

export function defaultRecommendColorPrefs(): RecommendColorPrefs {
  return {
    colorA: '#06b6d4',
    colorB: '#8b5cf6',
    colorC: '#f59e0b',
    washA: 14,
    washB: 12,
    washC: 10,
    ringMix: 18,
    borderWidthPx: 0.5,
    ringWidthPx: 0,
  }
}

/** "#rrggbb" in lower case; six hex digits alone gain the "#"; anything else gives the fallback. */
export function normalizeHexColor(value: unknown, fallback: string): string {
  if (typeof value !== 'string') return fallback
  const text = value.trim()
  if (/^#[0-9a-f]{6}$/i.test(text)) return text.toLowerCase()
  if (/^[0-9a-f]{6}$/i.test(text)) return `#${text.toLowerCase()}`
  return fallback
}

export function normalizeRecommendColorPrefs(raw: unknown): RecommendColorPrefs {
  const input = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {}
  const d = defaultRecommendColorPrefs()
  const percent = (key: 'washA' | 'washB' | 'washC' | 'ringMix') => clampStep(input[key], 0, 100, d[key])
  const width = (key: 'borderWidthPx' | 'ringWidthPx') => clampStep(input[key], 0, 4, d[key], 0.5)
  return {
    colorA: normalizeHexColor(input.colorA, d.colorA),
    colorB: normalizeHexColor(input.colorB, d.colorB),
    colorC: normalizeHexColor(input.colorC, d.colorC),
    washA: percent('washA'),
    washB: percent('washB'),
    washC: percent('washC'),
    ringMix: percent('ringMix'),
    borderWidthPx: width('borderWidthPx'),
    ringWidthPx: width('ringWidthPx'),
  }
}

/** The stored colours, or null when nothing (readable) is stored. */
export function loadRecommendColorPrefs(): RecommendColorPrefs | null {
  const stored = readStoredObject(RECOMMEND_COLOR_STORAGE_KEY)
  return stored ? normalizeRecommendColorPrefs(stored) : null
}

export function loadRecommendColorPrefsOrDefault(): RecommendColorPrefs {
  return loadRecommendColorPrefs() ?? defaultRecommendColorPrefs()
}

export function saveRecommendColorPrefs(prefs: unknown): RecommendColorPrefs {
  const normalized = normalizeRecommendColorPrefs(prefs)
  writeStored(RECOMMEND_COLOR_STORAGE_KEY, JSON.stringify(normalized))
  return normalized
}

export function clearRecommendColorPrefs(): void {
  removeStored(RECOMMEND_COLOR_STORAGE_KEY)
}

const PROPERTIES: ReadonlyArray<[string, (p: RecommendColorPrefs) => string]> = [
  ['--lirn-debug-recommend-a', (p) => p.colorA],
  ['--lirn-debug-recommend-b', (p) => p.colorB],
  ['--lirn-debug-recommend-c', (p) => p.colorC],
  ['--lirn-debug-recommend-wash-b', (p) => `${p.washB}%`],
  ['--lirn-debug-recommend-wash-c', (p) => `${p.washC}%`],
  ['--lirn-debug-recommend-wash-a', (p) => `${p.washA}%`],
  ['--lirn-debug-recommend-ring-mix', (p) => `${p.ringMix}%`],
  ['--lirn-debug-recommend-border-width', (p) => `${p.borderWidthPx}px`],
  ['--lirn-debug-recommend-ring-width', (p) => `${p.ringWidthPx}px`],
]

export function applyRecommendColorPrefs(prefs: unknown | null, target: HTMLElement | null = rootElement()): void {
  if (!target) return
  if (prefs === null || prefs === undefined) {
    for (const [name] of PROPERTIES) target.style.removeProperty(name)
    return
  }
  const p = normalizeRecommendColorPrefs(prefs)
  for (const [name, value] of PROPERTIES) target.style.setProperty(name, value(p))
}
