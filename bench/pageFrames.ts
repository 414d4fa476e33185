// The page side of bench/enginePage.ts, imported by a benchmark page's entry. The page gets its
// arguments from the runner, runs, and hands its figures back (`runBench`). It tells when its work
// is on screen with a small square marker in the top-left corner: `markFrame` gives the marker a
// new colour, which the next frame paints together with every change made before it, and
// `paintedAt` answers when the runner's pixel watcher (bench_frame_watch) saw that colour on
// screen, on the page's own clock (performance.now()).

import { FIND_COLOUR, frameColour } from './frameMarker.ts'

// The runner's own requests, unaffected by a page that replaces fetch with answers of its own.
const benchFetch = window.fetch.bind(window)

const marker = document.createElement('div')
marker.setAttribute('aria-hidden', 'true')
marker.style.cssText =
  'position:fixed;left:0;top:0;width:8px;height:8px;z-index:2147483647;pointer-events:none;contain:strict;' +
  `background:#${FIND_COLOUR}`
document.documentElement.appendChild(marker)

let lastFrame = 0
/** The wall clock (ms since the epoch, what the watcher reports) minus the page clock. */
let wallOffset = 0

/** Reads the wall clock's offset from the page clock on the edge of a wall-clock millisecond. */
function calibrate(): number {
  const offsets: number[] = []
  for (let i = 0; i < 5; i++) {
    const start = Date.now()
    let now = start
    while (now === start) now = Date.now()
    offsets.push(now - performance.now())
  }
  return offsets.sort((a, b) => a - b)[2]!
}

/** Gives the marker the next frame's colour; answers that frame's number. */
export function markFrame(): number {
  lastFrame += 1
  marker.style.backgroundColor = `#${frameColour(lastFrame)}`
  return lastFrame
}

/**
 * When the frame `frame` (from markFrame) was on screen, on the page's clock: the first frame on
 * screen with that number or a later one (which shows its changes too).
 */
export async function paintedAt(frame: number, timeoutMs = 30_000): Promise<number> {
  const response = await benchFetch(`/__bench/painted?frame=${frame}&timeout=${timeoutMs}`)
  if (!response.ok) throw new Error(`frame ${frame} was not seen on screen within ${timeoutMs} ms`)
  const { at } = (await response.json()) as { at: number }
  return at - wallOffset
}

/** Every marked frame seen on screen so far: frame number → time on the page's clock. */
export async function framesOnScreen(): Promise<Map<number, number>> {
  const seen = (await (await benchFetch('/__bench/frames')).json()) as Array<{ colour: string; at: number }>
  const frames = new Map<number, number>()
  for (const { colour, at } of seen) {
    const frame = Number.parseInt(colour, 16)
    if (frame >= 1 && frame <= lastFrame && !frames.has(frame)) frames.set(frame, at - wallOffset)
  }
  return frames
}

/** Which engine runs the page ("webkit" or "chromium"), as the runner says. */
export let engine = ''

/**
 * Runs the benchmark once the runner is watching the screen: `run` gets the runner's arguments and
 * answers the figures (any JSON), which go back to the runner; an error goes back as one.
 */
export function runBench<A, R>(run: (args: A) => Promise<R>): void {
  void (async () => {
    try {
      const start = (await (await benchFetch('/__bench/args')).json()) as { engine: string; args: A }
      engine = start.engine
      wallOffset = calibrate()
      const figures = await run(start.args)
      await benchFetch('/__bench/result', { method: 'POST', body: JSON.stringify(figures) })
    } catch (error) {
      const text = error instanceof Error ? `${error.message}\n${error.stack ?? ''}` : String(error)
      await benchFetch('/__bench/error', { method: 'POST', body: text })
    }
  })()
}
