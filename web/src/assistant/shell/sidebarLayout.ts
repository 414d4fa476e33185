// The assistant sidebar's width rules.
export const SIDEBAR_MIN_WIDTH = 320
export const SIDEBAR_MAX_WIDTH = 720
export const SIDEBAR_DEFAULT_WIDTH = 420
export const SIDEBAR_FOLDED_WIDTH = 44

export function clampSidebarWidth(width: number): number {
  return Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, width))
}

/** The width of the stored layout: a missing or zero width gives the default. */
export function storedSidebarWidth(width: unknown): number {
  const n = typeof width === 'number' && Number.isFinite(width) ? width : 0
  return n === 0 ? SIDEBAR_DEFAULT_WIDTH : clampSidebarWidth(n)
}
