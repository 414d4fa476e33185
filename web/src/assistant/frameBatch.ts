// Work that arrives many times a frame (a streamed answer's pieces), done once per animation frame
// in the order it arrived, so the view changes once per frame however fast the pieces come.
export interface FrameBatch<T> {
  push(item: T): void
  /** Does what is waiting now, for a caller about to read the result. */
  flush(): void
  /** Forgets what is waiting. */
  drop(): void
}

export function batchPerFrame<T>(apply: (items: T[]) => void): FrameBatch<T> {
  let waiting: T[] = []
  let frame = 0
  const drop = () => {
    if (frame) cancelAnimationFrame(frame)
    frame = 0
    waiting = []
  }
  const flush = () => {
    const items = waiting
    drop()
    if (items.length) apply(items)
  }
  return {
    push(item) {
      waiting.push(item)
      if (!frame) frame = requestAnimationFrame(flush)
    },
    flush,
    drop,
  }
}
