/**
 * Child processes of one test. Each runs in its own process group, so stopping it also ends what
 * it started (WebKit's web and network processes, openbox's helpers). Whatever is still running
 * when the test ends, or when the test process itself exits, is ended.
 */
import { spawn, type ChildProcess } from 'node:child_process'
import { createWriteStream, type WriteStream } from 'node:fs'
import { join } from 'node:path'
import { within } from './wait'

export interface StartOptions {
  env: NodeJS.ProcessEnv
  cwd?: string
  /** Extra pipes after stdin, stdout and stderr (Xvfb's -displayfd). */
  extraPipes?: number
}

export interface Started {
  name: string
  child: ChildProcess
  pid: number
  /** The log file holding its stdout and stderr. */
  log: string
  /** Resolves with the exit code (or the signal's name) once the process has ended. */
  exited: Promise<number | string>
  /** True until the process has ended. */
  running(): boolean
}

const everyGroup = new Set<number>()
function killEveryGroup(): void {
  for (const pgid of everyGroup) {
    try {
      process.kill(-pgid, 'SIGKILL')
    } catch {
      // already gone
    }
  }
}
process.on('exit', killEveryGroup)
// Interrupted (Ctrl+C, the test runner giving up): nothing of ours may outlive the test process.
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP'] as const) {
  process.once(signal, () => {
    killEveryGroup()
    process.exit(128 + ({ SIGINT: 2, SIGTERM: 15, SIGHUP: 1 } as const)[signal])
  })
}

export class ProcessSet {
  private readonly started: Started[] = []

  constructor(private readonly logDir: string) {}

  start(name: string, command: string, args: string[], options: StartOptions): Started {
    const log = join(this.logDir, `${name}.log`)
    const out: WriteStream = createWriteStream(log, { flags: 'a' })
    const pipes = Array.from({ length: options.extraPipes ?? 0 }, () => 'pipe' as const)
    const child = spawn(command, args, {
      env: options.env,
      cwd: options.cwd,
      detached: true, // its own process group
      stdio: ['ignore', 'pipe', 'pipe', ...pipes],
    })
    child.stdout?.pipe(out, { end: false })
    child.stderr?.pipe(out, { end: false })
    let ended = false
    const exited = new Promise<number | string>((resolve) => {
      child.once('error', (error) => {
        ended = true
        out.write(`\n[harness] ${name} could not start: ${error.message}\n`)
        resolve('spawn-error')
      })
      child.once('exit', (code, signal) => {
        ended = true
        resolve(code ?? signal ?? 'unknown')
      })
    }).finally(() => {
      if (child.pid) everyGroup.delete(child.pid)
    })
    child.once('close', () => out.end())
    if (child.pid) everyGroup.add(child.pid)
    const started: Started = {
      name,
      child,
      pid: child.pid ?? -1,
      log,
      exited,
      running: () => !ended,
    }
    this.started.push(started)
    return started
  }

  /** Ends one process and its group: SIGTERM, then SIGKILL when it lingers. */
  async stop(process_: Started, graceMs = 3_000): Promise<void> {
    if (process_.pid <= 0) return
    signalGroup(process_.pid, 'SIGTERM')
    try {
      await within(`${process_.name} to end`, graceMs, process_.exited)
    } catch {
      signalGroup(process_.pid, 'SIGKILL')
      await within(`${process_.name} to end after SIGKILL`, 5_000, process_.exited)
    }
    // Anything left in the group (a child that ignored SIGTERM) goes too.
    signalGroup(process_.pid, 'SIGKILL')
  }

  /** Ends every process this set started, the newest first. */
  async stopAll(): Promise<void> {
    const errors: unknown[] = []
    for (const process_ of [...this.started].reverse()) {
      try {
        await this.stop(process_)
      } catch (error) {
        errors.push(error)
      }
    }
    this.started.length = 0
    if (errors.length) throw errors[0]
  }
}

function signalGroup(pgid: number, signal: NodeJS.Signals): void {
  try {
    process.kill(-pgid, signal)
  } catch {
    // the group is gone
  }
}
