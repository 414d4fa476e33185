/**
 * Positions and sizes. The host answers physical pixels; a page may send either kind, tagged so
 * the host knows which (docs/bridge.md).
 */

export class LogicalSize {
  readonly type = 'Logical'
  constructor(
    public width: number,
    public height: number,
  ) {}
  toPhysical(scaleFactor: number): PhysicalSize {
    return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor)
  }
}

export class PhysicalSize {
  readonly type = 'Physical'
  constructor(
    public width: number,
    public height: number,
  ) {}
  toLogical(scaleFactor: number): LogicalSize {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor)
  }
}

export class LogicalPosition {
  readonly type = 'Logical'
  constructor(
    public x: number,
    public y: number,
  ) {}
  toPhysical(scaleFactor: number): PhysicalPosition {
    return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor)
  }
}

export class PhysicalPosition {
  readonly type = 'Physical'
  constructor(
    public x: number,
    public y: number,
  ) {}
  toLogical(scaleFactor: number): LogicalPosition {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor)
  }
}

export type Size = LogicalSize | PhysicalSize
export type Position = LogicalPosition | PhysicalPosition

/** The wire form of a size the page sends. */
export function sizeArg(size: Size): { type: 'Logical' | 'Physical'; width: number; height: number } {
  return { type: size.type, width: size.width, height: size.height }
}

/** The wire form of a position the page sends. */
export function positionArg(position: Position): { type: 'Logical' | 'Physical'; x: number; y: number } {
  return { type: position.type, x: position.x, y: position.y }
}

export function physicalSize(value: { width: number; height: number }): PhysicalSize {
  return new PhysicalSize(value.width, value.height)
}

export function physicalPosition(value: { x: number; y: number }): PhysicalPosition {
  return new PhysicalPosition(value.x, value.y)
}
