// Event streams ("data: <json>" frames separated by a blank line), written in the pieces that the
// chunking switch asks for, so readers can be tested against awkward byte boundaries.
import type { IncomingMessage, ServerResponse } from 'node:http'
import type { StreamChunking } from './config'
import { corsHeaders, sleep } from './http'

const PIECE_GAP_MS = 15

/** Where a frame's bytes are cut under a chunking mode. */
export function cutPoints(bytes: Buffer, chunking: StreamChunking): number[] {
  const cuts: number[] = []
  if (typeof chunking === 'number') {
    for (let at = chunking; at < bytes.length; at += chunking) cuts.push(at)
  } else if (chunking === 'utf8') {
    // After the first byte of every multi-byte character.
    for (let i = 0; i < bytes.length; i++) if (bytes[i]! >= 0xc0) cuts.push(i + 1)
  } else if (chunking === 'between-lf') {
    for (let i = 0; i + 1 < bytes.length; i++) if (bytes[i] === 0x0a && bytes[i + 1] === 0x0a) cuts.push(i + 1)
  }
  return cuts
}

export function splitBytes(bytes: Buffer, cuts: number[]): Buffer[] {
  const pieces: Buffer[] = []
  let start = 0
  for (const cut of cuts) {
    if (cut > start && cut < bytes.length) {
      pieces.push(bytes.subarray(start, cut))
      start = cut
    }
  }
  pieces.push(bytes.subarray(start))
  return pieces
}

export class EventStream {
  private queue: Promise<void> = Promise.resolve()
  private closed = false
  private keepalive: ReturnType<typeof setInterval> | undefined
  readonly hasOrigin: boolean

  constructor(
    req: IncomingMessage,
    private readonly res: ServerResponse,
    private readonly chunking: () => StreamChunking,
    keepaliveMs: number,
    onClose: () => void,
  ) {
    this.hasOrigin = typeof req.headers.origin === 'string'
    res.writeHead(200, {
      ...corsHeaders(req),
      'Content-Type': 'text/event-stream',
      'Cache-Control': 'no-cache',
      Connection: 'keep-alive',
    })
    res.flushHeaders()
    res.socket?.setNoDelay(true)
    if (keepaliveMs > 0) this.keepalive = setInterval(() => this.writeRaw(': keepalive\n\n'), keepaliveMs)
    const finish = () => {
      if (this.closed) return
      this.closed = true
      if (this.keepalive) clearInterval(this.keepalive)
      onClose()
    }
    res.on('close', finish)
  }

  get isClosed(): boolean {
    return this.closed
  }

  private writeRaw(text: string): void {
    this.queue = this.queue.then(() => {
      if (!this.closed) this.res.write(text)
    })
  }

  /** Writes bytes as they are (forms of the stream that no frame call makes). */
  raw(bytes: Buffer): Promise<void> {
    this.queue = this.queue.then(() => {
      if (!this.closed) this.res.write(bytes)
    })
    return this.queue
  }

  /** Sends one frame; `terminated` false leaves out the closing blank line. */
  send(frame: unknown, terminated = true): Promise<void> {
    const bytes = Buffer.from(`data: ${JSON.stringify(frame)}\n${terminated ? '\n' : ''}`, 'utf8')
    const pieces = splitBytes(bytes, cutPoints(bytes, this.chunking()))
    this.queue = this.queue.then(async () => {
      for (let i = 0; i < pieces.length; i++) {
        if (this.closed) return
        this.res.write(pieces[i])
        if (i < pieces.length - 1) await sleep(PIECE_GAP_MS)
      }
    })
    return this.queue
  }

  /** Sends several frames; under "all" they leave in one write. */
  async sendAll(frames: unknown[], lastTerminated = true): Promise<void> {
    if (this.chunking() !== 'all') {
      for (let i = 0; i < frames.length; i++) await this.send(frames[i], i < frames.length - 1 || lastTerminated)
      return
    }
    const text = frames.map((f, i) => `data: ${JSON.stringify(f)}\n${i < frames.length - 1 || lastTerminated ? '\n' : ''}`).join('')
    this.writeRaw(text)
    await this.queue
  }

  async end(): Promise<void> {
    await this.queue
    if (!this.closed) this.res.end()
  }
}
