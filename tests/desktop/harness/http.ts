/** Tiny HTTP servers on fixed loopback ports, each in its own process (see tiny-server.ts). */
import { existsSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import type { Desktop } from './desktop'
import type { Started } from './processes'
import { waitFor } from './wait'

export interface SeenRequest {
  method: string
  url: string
  origin: string | null
}

export interface HttpServer {
  port: number
  process: Started
  /** The requests it has answered so far. */
  requests(): SeenRequest[]
}

/** Answers whether something accepts HTTP on the loopback port. */
export async function answersHttp(port: number): Promise<boolean> {
  try {
    await fetch(`http://127.0.0.1:${port}/`, { signal: AbortSignal.timeout(2_000) })
    return true
  } catch {
    return false
  }
}

/** Starts a server on 127.0.0.1:`port`; fails when the port is taken. */
export async function startHttpServer(desktop: Desktop, port: number): Promise<HttpServer> {
  const seenFile = join(desktop.artifacts, `http-${port}.jsonl`)
  writeFileSync(seenFile, '')
  const started = desktop.processes.start(
    `http-${port}`,
    process.execPath,
    ['--import', 'tsx', join(import.meta.dirname, 'tiny-server.ts'), String(port), seenFile],
    { env: process.env, cwd: join(import.meta.dirname, '../../..') },
  )
  await waitFor(`the HTTP server on port ${port}`, () => {
    if (!started.running()) throw new Error(`it ended (port taken?); see ${started.log}`)
    return existsSync(started.log) && readFileSync(started.log, 'utf8').includes(`listening on ${port}`)
  })
  return {
    port,
    process: started,
    requests: () =>
      readFileSync(seenFile, 'utf8')
        .split('\n')
        .filter(Boolean)
        .map((line) => JSON.parse(line) as SeenRequest),
  }
}
