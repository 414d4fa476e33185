// Where a small menu opens so that all of it stays inside the window: below its anchor when it
// fits there, else above it (flipped), else pushed up against the window's edge; likewise right of
// the anchor's left edge, else ending at its right edge, else against the window's edge.

/** The anchor in window coordinates: a point (pointer) or the edges of a button. */
export interface MenuAnchor {
  left: number
  right: number
  top: number
  bottom: number
}

export interface MenuSize {
  width: number
  height: number
}

/** Distance the menu keeps from the window's edges. */
export const MENU_MARGIN_PX = 4

function along(start: number, end: number, size: number, room: number): number {
  const last = room - MENU_MARGIN_PX - size
  if (start <= last) return start
  if (end - size >= MENU_MARGIN_PX) return end - size
  return Math.max(MENU_MARGIN_PX, last)
}

export function placeMenu(anchor: MenuAnchor, menu: MenuSize, window: MenuSize): { left: number; top: number } {
  return {
    left: along(anchor.left, anchor.right, menu.width, window.width),
    top: along(anchor.bottom, anchor.top, menu.height, window.height),
  }
}

export function pointAnchor(x: number, y: number): MenuAnchor {
  return { left: x, right: x, top: y, bottom: y }
}
