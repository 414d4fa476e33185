// The card entrance/exit motion tuned in the debug tools: stored in local storage and written on
// the page's root element, where the project cards' animations read it.
import { clampStep, readStoredObject, removeStored, rootElement, writeStored } from './prefStorage'

export const CARD_MOTION_STORAGE_KEY = 'lirn-debug-card-motion-v2'

export type CardMotionDirection = 'down' | 'right' | 'left' | 'down-right' | 'down-left'

export interface CardMotionPrefs {
  durationMs: number
  slidePx: number
  direction: CardMotionDirection
  moveDelayMs: number
  moveDurationMs: number
}

export const CARD_MOTION_DIRECTIONS: ReadonlyArray<{ value: CardMotionDirection; label: string }> = [
  { value: 'down', label: '上 → 下' },
  { value: 'right', label: '左 → 右' },
  { value: 'left', label: '右 → 左' },
  { value: 'down-right', label: '左上 → 右下' },
  { value: 'down-left', label: '右上 → 左下' },
]

export const CARD_MOTION_LIMITS = {
  durationMs: { min: 80, max: 1200, step: 20 },
  slidePx: { min: 0, max: 64, step: 1 },
  moveDelayMs: { min: 0, max: 2000, step: 50 },
  moveDurationMs: { min: 80, max: 1200, step: 20 },
} as const

export function defaultCardMotionPrefs(): CardMotionPrefs {
  return { durationMs: 420, slidePx: 21, direction: 'down-right', moveDelayMs: 1, moveDurationMs: 500 }
}

function isDirection(value: unknown): value is CardMotionDirection {
  return CARD_MOTION_DIRECTIONS.some((d) => d.value === value)
}

export function normalizeCardMotionPrefs(raw: unknown): CardMotionPrefs {
  const input = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {}
  const defaults = defaultCardMotionPrefs()
  const limit = (key: keyof typeof CARD_MOTION_LIMITS) =>
    clampStep(input[key], CARD_MOTION_LIMITS[key].min, CARD_MOTION_LIMITS[key].max, defaults[key])
  return {
    durationMs: limit('durationMs'),
    slidePx: limit('slidePx'),
    direction: isDirection(input.direction) ? input.direction : defaults.direction,
    moveDelayMs: limit('moveDelayMs'),
    moveDurationMs: limit('moveDurationMs'),
  }
}

export function loadCardMotionPrefs(): CardMotionPrefs {
  return normalizeCardMotionPrefs(readStoredObject(CARD_MOTION_STORAGE_KEY))
}

export function saveCardMotionPrefs(prefs: unknown): CardMotionPrefs {
  const normalized = normalizeCardMotionPrefs(prefs)
  writeStored(CARD_MOTION_STORAGE_KEY, JSON.stringify(normalized))
  return normalized
}

export function clearCardMotionPrefs(): void {
  removeStored(CARD_MOTION_STORAGE_KEY)
}

/** How long a leaving card waits before the cards below it move up; read afresh each time. */
export function cardMotionMoveDelayMs(): number {
  return loadCardMotionPrefs().moveDelayMs
}

const PROPERTIES = ['--lirn-card-motion-duration', '--lirn-card-motion-slide', '--lirn-card-motion-move-duration'] as const
const DIRECTION_ATTRIBUTE = 'data-lirn-boost-enter'

export function applyCardMotionPrefs(prefs: unknown | null, target: HTMLElement | null = rootElement()): void {
  if (!target) return
  if (prefs === null || prefs === undefined) {
    for (const name of PROPERTIES) target.style.removeProperty(name)
    target.removeAttribute(DIRECTION_ATTRIBUTE)
    return
  }
  const p = normalizeCardMotionPrefs(prefs)
  target.style.setProperty('--lirn-card-motion-duration', `${p.durationMs}ms`)
  target.style.setProperty('--lirn-card-motion-slide', `${p.slidePx}px`)
  target.style.setProperty('--lirn-card-motion-move-duration', `${p.moveDurationMs}ms`)
  target.setAttribute(DIRECTION_ATTRIBUTE, p.direction)
}
