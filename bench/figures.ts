/**
 * How the benchmarks print a figure: one line per measure with its target, the figure, its peer
 * (the same measured in Chromium, or in the bare WebKitGTK program) and their ratio, e.g.
 *   renderMarkdown, 100 KB page: WebKitGTK 1249.1 ms (target ≤ 30 ms: missed, 41.6×) · Chromium 35.2 ms · WebKitGTK/Chromium 35.49×
 * and the machine's load average, which every figure of a shared machine needs beside it.
 */
import { loadavg } from 'node:os'

export interface Figure {
  measure: string
  /** The figure in WebKitGTK (or in `name`). */
  webkit: number
  /** The same in Chromium (or in `peerName`), when measured there. */
  chromium?: number
  /** The largest value that meets the target. */
  target?: number
  /** The largest ratio to the peer that meets the target. */
  targetRatio?: number
  /** Who the figure is of (default WebKitGTK) and who the peer is (default Chromium). */
  name?: string
  peerName?: string
  unit?: string
  digits?: number
}

export function loadAverage(): string {
  return loadavg()
    .map((value) => value.toFixed(2))
    .join(' ')
}

export function figureLine(figure: Figure): string {
  const { measure, webkit, chromium, target, targetRatio, name = 'WebKitGTK', peerName = 'Chromium', unit = 'ms' } = figure
  const value = (n: number) => `${n.toFixed(figure.digits ?? (Math.abs(n) < 10 ? 2 : 1))} ${unit}`
  let line = `${measure}: ${name} ${value(webkit)}`
  if (target !== undefined) {
    line += ` (target ≤ ${value(target)}: ${webkit <= target ? 'met' : `missed, ${(webkit / target).toFixed(1)}×`})`
  }
  if (chromium !== undefined) {
    const ratio = webkit / chromium
    line += ` · ${peerName} ${value(chromium)} · ${name}/${peerName} ${ratio.toFixed(2)}×`
    if (targetRatio !== undefined) line += ` (target ≤ ${targetRatio.toFixed(2)}×: ${ratio <= targetRatio ? 'met' : 'missed'})`
  }
  return line
}

export function printFigures(figures: Figure[]): void {
  for (const figure of figures) console.log(figureLine(figure))
}
