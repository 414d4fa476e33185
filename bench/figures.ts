/**
 * How the page benchmarks print a figure: one line per measure with its target, the figure in the
 * engine the product ships (WebKitGTK), the same in Chromium and their ratio, e.g.
 *   renderMarkdown, 100 KB page: WebKitGTK 1249.1 ms (target ≤ 30 ms: missed, 41.6×) · Chromium 35.2 ms · WebKitGTK/Chromium 35.5×
 * and the machine's load average, which every figure of a shared machine needs beside it.
 */
import { loadavg } from 'node:os'

export interface Figure {
  measure: string
  /** The figure in WebKitGTK. */
  webkit: number
  /** The same in Chromium, when measured there. */
  chromium?: number
  /** The largest value that meets the target. */
  target?: number
  unit?: string
  digits?: number
}

export function loadAverage(): string {
  return loadavg()
    .map((value) => value.toFixed(2))
    .join(' ')
}

export function figureLine({ measure, webkit, chromium, target, unit = 'ms', digits = 1 }: Figure): string {
  const value = (n: number) => `${n.toFixed(digits)} ${unit}`
  let line = `${measure}: WebKitGTK ${value(webkit)}`
  if (target !== undefined) {
    const met = webkit <= target
    line += ` (target ≤ ${value(target)}: ${met ? 'met' : `missed, ${(webkit / target).toFixed(1)}×`})`
  }
  if (chromium !== undefined) {
    line += ` · Chromium ${value(chromium)} · WebKitGTK/Chromium ${(webkit / chromium).toFixed(2)}×`
  }
  return line
}

export function printFigures(figures: Figure[]): void {
  for (const figure of figures) console.log(figureLine(figure))
}
