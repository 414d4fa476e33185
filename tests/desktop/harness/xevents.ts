/**
 * Watches X events with xev: every event, in the order the X server sent them, with the time the
 * harness read it. Since the server delivers events in order, once a later event is seen every
 * earlier one has been seen too; tests use that instead of waiting for "nothing to happen".
 */
import type { Desktop } from './desktop'
import type { Started } from './processes'
import { waitFor } from './wait'

export interface XEvent {
  /** "ConfigureNotify", "ReparentNotify", "MapNotify", … */
  type: string
  /** When the harness read it (ms since the epoch). */
  seenAt: number
  /** The window the event is about (not the one it was reported on). */
  window: number
  parent?: number
  x?: number
  y?: number
  width?: number
  height?: number
  text: string
}

function parseEvent(text: string, seenAt: number): XEvent | null {
  const type = /^(\w+) event/.exec(text)?.[1]
  if (!type) return null
  const windows = [...text.matchAll(/\bwindow (0x[0-9a-f]+)/gi)].map((match) => Number.parseInt(match[1], 16))
  const geometry = /\((-?\d+),(-?\d+)\), width (\d+), height (\d+)/.exec(text)
  const parent = /\bparent (0x[0-9a-f]+)/i.exec(text)
  return {
    type,
    seenAt,
    window: windows[1] ?? windows[0],
    parent: parent ? Number.parseInt(parent[1], 16) : undefined,
    x: geometry ? Number(geometry[1]) : undefined,
    y: geometry ? Number(geometry[2]) : undefined,
    width: geometry ? Number(geometry[3]) : undefined,
    height: geometry ? Number(geometry[4]) : undefined,
    text,
  }
}

let spyCount = 0

export class XEventSpy {
  readonly events: XEvent[] = []
  private pending = ''

  private constructor(readonly process: Started) {
    process.child.stdout?.setEncoding('utf8')
    process.child.stdout?.on('data', (chunk: string) => this.take(chunk))
  }

  /** Events of the children of the root window: creation, reparenting, mapping, configuring. */
  static root(desktop: Desktop, name = 'xev-root'): Promise<XEventSpy> {
    return XEventSpy.start(desktop, name, 'root', ['-root', '-event', 'substructure'])
  }

  /** Structure events of one window: its configure (size, position), map and unmap. */
  static window(desktop: Desktop, id: number, name = `xev-${id.toString(16)}`): Promise<XEventSpy> {
    return XEventSpy.start(desktop, name, String(id), ['-id', String(id), '-event', 'structure'])
  }

  private static async start(desktop: Desktop, name: string, on: string, args: string[]): Promise<XEventSpy> {
    const started = desktop.processes.start(name, 'xev', [...args, '-event', 'property'], { env: desktop.env })
    const spy = new XEventSpy(started)
    // Ready once it reports a property change of our own: from then on it misses nothing.
    const marker = `_LIRN_SPY_${process.pid}_${++spyCount}`
    const target = on === 'root' ? ['-root'] : ['-id', on]
    await waitFor(`${name} to watch`, async () => {
      if (!started.running()) throw new Error(`xev ended; see ${started.log}`)
      await desktop.x.exec('xprop', [...target, '-f', marker, '8s', '-set', marker, 'ready'])
      return spy.events.some((event) => event.type === 'PropertyNotify' && event.text.includes(`(${marker})`))
    }, { intervalMs: 100 })
    await desktop.x.exec('xprop', [...target, '-remove', marker])
    return spy
  }

  private take(chunk: string): void {
    const now = Date.now()
    this.pending += chunk
    // xev writes each event with one flush, so a read that ends a line ends an event.
    if (!this.pending.endsWith('\n')) return
    const blocks = this.pending.split(/\n\s*\n/)
    this.pending = ''
    for (const block of blocks) {
      const event = parseEvent(block.trim(), now)
      if (event) this.events.push(event)
    }
  }

  /** The first event (already seen or still to come) that `match` accepts. */
  next(what: string, match: (event: XEvent) => boolean, timeoutMs = 15_000): Promise<XEvent> {
    return waitFor(what, () => this.events.find(match), { timeoutMs, intervalMs: 20 })
  }
}
