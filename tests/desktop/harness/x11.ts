/**
 * Native windows as X sees them: xprop, xwininfo and xdotool against the test's display.
 * Positions and sizes are the client area's, in screen pixels.
 */
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'

const run = promisify(execFile)

export interface Geometry {
  x: number
  y: number
  width: number
  height: number
}

export interface MotifHints {
  flags: number
  functions: number
  decorations: number
}

export class X11 {
  constructor(readonly env: NodeJS.ProcessEnv) {}

  async exec(command: string, args: string[]): Promise<string> {
    const { stdout } = await run(command, args, { env: this.env, maxBuffer: 16 * 1024 * 1024 })
    return stdout
  }

  xdotool(...args: string[]): Promise<string> {
    return this.exec('xdotool', args)
  }

  /** The windows the window manager manages (mapped at least once), oldest first. */
  async clientWindows(): Promise<number[]> {
    const out = await this.exec('xprop', ['-root', '_NET_CLIENT_LIST'])
    return [...out.matchAll(/0x[0-9a-f]+/gi)].map((match) => Number.parseInt(match[0], 16))
  }

  /** The managed windows in their stacking order, bottom first. */
  async stackingOrder(): Promise<number[]> {
    const out = await this.exec('xprop', ['-root', '_NET_CLIENT_LIST_STACKING'])
    return [...out.matchAll(/0x[0-9a-f]+/gi)].map((match) => Number.parseInt(match[0], 16))
  }

  /** Managed windows of a process. */
  async windowsOfPid(pid: number): Promise<number[]> {
    const result: number[] = []
    for (const id of await this.clientWindows()) {
      if ((await this.pid(id)) === pid) result.push(id)
    }
    return result
  }

  /** One property's raw text after "=", or null when it is not set. */
  async property(id: number, name: string): Promise<string | null> {
    const out = await this.exec('xprop', ['-id', String(id), name])
    const at = out.indexOf('=')
    if (/not found|no such atom/i.test(out) || at < 0) return null
    return out.slice(at + 1).trim()
  }

  async pid(id: number): Promise<number | null> {
    const value = await this.property(id, '_NET_WM_PID')
    return value === null ? null : Number(value)
  }

  async title(id: number): Promise<string | null> {
    const value = await this.property(id, '_NET_WM_NAME')
    return value === null ? null : (JSON.parse(value) as string)
  }

  async wmClass(id: number): Promise<string[]> {
    const value = await this.property(id, 'WM_CLASS')
    return value === null ? [] : [...value.matchAll(/"([^"]*)"/g)].map((match) => match[1])
  }

  /** Position and size of the client area, and whether it is mapped and viewable. */
  async geometry(id: number): Promise<Geometry & { mapState: string }> {
    const out = await this.exec('xwininfo', ['-id', String(id)])
    const number = (label: string) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)?.[1])
    return {
      x: number('Absolute upper-left X'),
      y: number('Absolute upper-left Y'),
      width: number('Width'),
      height: number('Height'),
      mapState: /Map State:\s+(\w+)/.exec(out)?.[1] ?? 'unknown',
    }
  }

  async isViewable(id: number): Promise<boolean> {
    return (await this.geometry(id)).mapState === 'IsViewable'
  }

  /** _MOTIF_WM_HINTS, or null when the window sets none (then the WM decorates it). */
  async motifHints(id: number): Promise<MotifHints | null> {
    const value = await this.property(id, '_MOTIF_WM_HINTS')
    if (value === null) return null
    const [flags, functions, decorations] = value.split(',').map((part) => Number(part.trim()))
    return { flags, functions, decorations }
  }

  /** Whether the window asks for the window manager's title bar and border. */
  async isDecorated(id: number): Promise<boolean> {
    const hints = await this.motifHints(id)
    const decorationsFlag = 0x2
    return hints === null || (hints.flags & decorationsFlag) === 0 || hints.decorations !== 0
  }

  /** left, right, top, bottom of the frame the window manager drew around the window. */
  async frameExtents(id: number): Promise<number[] | null> {
    const value = await this.property(id, '_NET_FRAME_EXTENTS')
    return value === null ? null : value.split(',').map((part) => Number(part.trim()))
  }

  /** The size limits the window gives the window manager (WM_NORMAL_HINTS). */
  async sizeHints(id: number): Promise<{ min?: [number, number]; max?: [number, number] }> {
    const out = await this.exec('xprop', ['-id', String(id), 'WM_NORMAL_HINTS'])
    const pair = (label: string): [number, number] | undefined => {
      const match = new RegExp(`program specified ${label} size: (\\d+) by (\\d+)`).exec(out)
      return match ? [Number(match[1]), Number(match[2])] : undefined
    }
    return { min: pair('minimum'), max: pair('maximum') }
  }

  /** The window that has the input focus according to the window manager. */
  async activeWindow(): Promise<number | null> {
    const out = await this.exec('xprop', ['-root', '_NET_ACTIVE_WINDOW'])
    const match = /0x[0-9a-f]+/i.exec(out)
    return match ? Number.parseInt(match[0], 16) : null
  }

  /** Asks the window manager to move the window's frame (as a user's drag would). */
  async move(id: number, x: number, y: number): Promise<void> {
    await this.xdotool('windowmove', String(id), String(x), String(y))
  }

  /** Asks the window manager to resize the window's client area (as a user's resize would). */
  async resize(id: number, width: number, height: number): Promise<void> {
    await this.xdotool('windowsize', String(id), String(width), String(height))
  }

  /** Saves the whole screen as a PNG. */
  async screenshot(file: string): Promise<void> {
    await this.exec('import', ['-window', 'root', file])
  }
}
