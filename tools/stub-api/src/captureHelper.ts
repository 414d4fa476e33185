// The native screen capture helper (tools/stub-api/capture, built beside the host): started at
// the first capture and kept running, one capture at a time over its line protocol. It grabs the
// X display through shared memory and writes the PNG itself, which is many times quicker than a
// window dump parsed and encoded here. Every capture reuses one file in the data folder (its pages
// are already there); the next capture starts only once the previous file has been read.
import { spawn, type ChildProcessByStdio } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import { open } from 'node:fs/promises'
import { dirname } from 'node:path'
import type { Readable, Writable } from 'node:stream'

export interface HelperCapture {
  width: number
  height: number
  /** The PNG, once written and read back; rejects when the helper could not write it. */
  png: Promise<Buffer>
}

/** How long one answer of the helper may take before it counts as hung (and is ended). */
const ANSWER_TIMEOUT_MS = 20_000

/** The helper process ended (or could not start). */
class HelperEnded extends Error {}

class HelperProcess {
  private readonly lines: string[] = []
  private readonly waiters: Array<{ resolve(line: string): void; reject(error: Error): void }> = []
  private pending = ''
  private ended: Error | null = null

  constructor(readonly child: ChildProcessByStdio<Writable, Readable, null>) {
    child.stdout.setEncoding('utf8')
    child.stdout.on('data', (text: string) => {
      this.pending += text
      for (let at = this.pending.indexOf('\n'); at >= 0; at = this.pending.indexOf('\n')) {
        const line = this.pending.slice(0, at)
        this.pending = this.pending.slice(at + 1)
        const waiter = this.waiters.shift()
        if (waiter) waiter.resolve(line)
        else this.lines.push(line)
      }
    })
    const end = (error: Error) => {
      this.ended ??= error
      for (const waiter of this.waiters.splice(0)) waiter.reject(this.ended)
    }
    child.on('error', (error) => end(Object.assign(new HelperEnded(error.message), { code: (error as NodeJS.ErrnoException).code })))
    child.on('exit', (code, signal) => end(new HelperEnded(`the capture helper ended (${code ?? signal})`)))
    child.stdin.on('error', () => undefined) // a helper that died is reported through 'exit'
  }

  get alive(): boolean {
    return this.ended === null
  }

  send(line: string): void {
    this.child.stdin.write(`${line}\n`)
  }

  /** The next answer line; a helper silent for too long is ended. */
  nextLine(): Promise<string> {
    const line = this.lines.shift()
    if (line !== undefined) return Promise.resolve(line)
    if (this.ended) return Promise.reject(this.ended)
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.stop()
        reject(new Error('the capture helper did not answer in time'))
      }, ANSWER_TIMEOUT_MS)
      this.waiters.push({
        resolve: (text) => {
          clearTimeout(timer)
          resolve(text)
        },
        reject: (error) => {
          clearTimeout(timer)
          reject(error)
        },
      })
    })
  }

  stop(): void {
    if (this.alive) this.child.kill('SIGKILL')
  }
}

/** The whole file in one read: its size is known, so no chunks to join. */
async function readWhole(path: string): Promise<Buffer> {
  const file = await open(path, 'r')
  try {
    const { size } = await file.stat()
    const bytes = Buffer.allocUnsafe(size)
    for (let at = 0; at < size; ) {
      const { bytesRead } = await file.read(bytes, at, size - at, at)
      if (bytesRead === 0) throw new Error('the capture file is cut short')
      at += bytesRead
    }
    return bytes
  } finally {
    await file.close()
  }
}

export class CaptureHelper {
  private helper: HelperProcess | null = null
  /** The program is missing or may not be run: every capture falls back for good. */
  private unavailable = false
  private queue: Promise<unknown> = Promise.resolve()

  /** `program`: the helper's executable; `framePath`: the file each capture is written to. */
  constructor(
    private readonly program: string,
    private readonly framePath: string,
  ) {
    process.on('exit', () => this.helper?.stop())
  }

  /**
   * A capture of the X display, answered once the pixels are grabbed (the PNG follows), or null
   * when the helper cannot be started (the caller then captures another way).
   */
  capture(): Promise<HelperCapture | null> {
    const next = this.queue.then(() => this.captureNow())
    // The next capture overwrites the file: it waits until this one's has been read.
    this.queue = next.then((taken) => taken?.png).catch(() => undefined)
    return next
  }

  private async captureNow(again = true): Promise<HelperCapture | null> {
    const helper = await this.started()
    if (!helper) return null
    helper.send(`capture ${this.framePath}`)
    let grabbed: string
    try {
      grabbed = await helper.nextLine()
    } catch (error) {
      // A helper that died after its last capture, before its end was noticed here: once more
      // with a new one.
      if (again && error instanceof HelperEnded) return this.captureNow(false)
      throw error
    }
    const size = /^grabbed (\d+) (\d+)$/.exec(grabbed)
    if (!size) throw new Error(answerError(grabbed))
    const png = helper.nextLine().then((written) => {
      if (!/^written \d+$/.test(written)) throw new Error(answerError(written))
      return readWhole(this.framePath)
    })
    return { width: Number(size[1]), height: Number(size[2]), png }
  }

  /** The running helper, started (again, after it ended) when needed; null if it cannot start. */
  private async started(): Promise<HelperProcess | null> {
    if (this.helper?.alive) return this.helper
    if (this.unavailable) return null
    mkdirSync(dirname(this.framePath), { recursive: true })
    const helper = new HelperProcess(spawn(this.program, [], { stdio: ['pipe', 'pipe', 'inherit'] }))
    try {
      const first = await helper.nextLine()
      if (first === 'ready') {
        this.helper = helper
        return helper
      }
      helper.stop()
    } catch (error) {
      const code = (error as NodeJS.ErrnoException).code
      if (code === 'ENOENT' || code === 'EACCES') this.unavailable = true
    }
    return null
  }
}

function answerError(line: string): string {
  return line.startsWith('failed ') ? line.slice('failed '.length) : `unexpected answer of the capture helper: ${line}`
}
