// The web overlay's selection: the rectangle between the press and the cursor, its scaling from
// CSS pixels to the capture's pixels, and where the toolbar sits.

export interface Point {
  x: number
  y: number
}

export interface Rect {
  x: number
  y: number
  width: number
  height: number
}

/** The dragged rectangle; none while it is smaller than 2 × 2 CSS pixels. */
export function selectionOf(start: Point | null, current: Point | null): Rect | null {
  if (!start || !current) return null
  const rect = {
    x: Math.min(start.x, current.x),
    y: Math.min(start.y, current.y),
    width: Math.abs(current.x - start.x),
    height: Math.abs(current.y - start.y),
  }
  return rect.width >= 2 && rect.height >= 2 ? rect : null
}

/** The selection in the picture's own pixels; none before the picture has a size. */
export function scaleToImage(rect: Rect, inner: { width: number; height: number }, natural: { width: number; height: number }): Rect | null {
  if (natural.width < 1 || natural.height < 1) return null
  const sx = natural.width / (inner.width || 1)
  const sy = natural.height / (inner.height || 1)
  return {
    x: Math.round(rect.x * sx),
    y: Math.round(rect.y * sy),
    width: Math.max(1, Math.round(rect.width * sx)),
    height: Math.max(1, Math.round(rect.height * sy)),
  }
}

/** The toolbar's top-left corner under the selection, kept inside the window. */
export function toolbarPlace(rect: Rect, inner: { width: number; height: number }): Point {
  return {
    x: Math.max(8, Math.min(rect.x, inner.width - 220)),
    y: Math.max(8, Math.min(rect.y + rect.height + 8, inner.height - 48)),
  }
}
