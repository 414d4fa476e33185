// A small HTTP toolkit for the stand-in: routes with path parameters, JSON answers with a
// Content-Length, permissive CORS, a call log, and fault rules that tests switch on.
import type { IncomingMessage, ServerResponse } from 'node:http'

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json }

export interface Request {
  method: string
  path: string
  /** Path segments, each percent-decoded. */
  segments: string[]
  query: URLSearchParams
  headers: IncomingMessage['headers']
  /** The parsed JSON body; undefined when there was none or it was not JSON. */
  body: unknown
  rawBody: string
  params: Record<string, string>
  raw: IncomingMessage
  res: ServerResponse
}

/** What a handler answers: a JSON value with a status, or "handled" when it wrote the answer itself. */
export type Answer = { status?: number; body: unknown; reason?: string } | 'handled'
export type Handler = (req: Request) => Answer | Promise<Answer>

interface Route {
  method: string
  parts: string[]
  handler: Handler
}

export class Router {
  private readonly routes: Route[] = []

  /** Adds a route; ":name" segments are parameters. Routes added first win. */
  add(method: string, pattern: string, handler: Handler): this {
    this.routes.push({ method, parts: pattern.split('/').slice(1), handler })
    return this
  }

  match(method: string, segments: string[]): { handler: Handler; params: Record<string, string> } | undefined {
    for (const route of this.routes) {
      if (route.method !== method || route.parts.length !== segments.length) continue
      const params: Record<string, string> = {}
      let ok = true
      for (let i = 0; i < route.parts.length; i++) {
        const part = route.parts[i]!
        if (part.startsWith(':')) params[part.slice(1)] = segments[i]!
        else if (part !== segments[i]) {
          ok = false
          break
        }
      }
      if (ok) return { handler: route.handler, params }
    }
    return undefined
  }
}

export function ok(body: unknown = { ok: true }, status = 200): Answer {
  return { status, body }
}

export function fail(status: number, detail: unknown, extra: Record<string, unknown> = {}): Answer {
  return { status, body: { detail, ...extra } }
}

export function corsHeaders(req: IncomingMessage): Record<string, string> {
  const origin = req.headers.origin
  return origin ? { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' } : { 'Access-Control-Allow-Origin': '*' }
}

export function answerPreflight(req: IncomingMessage, res: ServerResponse): void {
  const headers: Record<string, string> = {
    ...corsHeaders(req),
    'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
    'Access-Control-Allow-Headers':
      (req.headers['access-control-request-headers'] as string | undefined) || 'Content-Type, Accept, Authorization',
    'Access-Control-Max-Age': '600',
    'Content-Length': '0',
  }
  if (req.headers['access-control-request-private-network'] === 'true') {
    headers['Access-Control-Allow-Private-Network'] = 'true'
  }
  res.writeHead(204, headers)
  res.end()
}

/** Writes a JSON answer with a Content-Length (never chunked); `reason` '' sends no reason phrase. */
export function writeJson(req: IncomingMessage, res: ServerResponse, status: number, body: unknown, reason?: string): void {
  const text = body === undefined ? '' : JSON.stringify(body)
  const bytes = Buffer.from(text, 'utf8')
  const headers = {
    ...corsHeaders(req),
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': String(bytes.length),
  }
  if (reason !== undefined) res.writeHead(status, reason, headers)
  else res.writeHead(status, headers)
  res.end(bytes)
}

export async function readBody(req: IncomingMessage): Promise<string> {
  const chunks: Buffer[] = []
  for await (const chunk of req) chunks.push(chunk as Buffer)
  return Buffer.concat(chunks).toString('utf8')
}

export function splitPath(pathname: string): string[] {
  return pathname
    .split('/')
    .slice(1)
    .map((segment) => {
      try {
        return decodeURIComponent(segment)
      } catch {
        return segment
      }
    })
}

// ---- fault rules ----------------------------------------------------------------------------

/**
 * A rule that changes the answers of matching requests. `path` is an exact path, or a regular
 * expression when it begins with "^". Applies `times` times (default: always).
 */
export interface FaultRule {
  method?: string
  path: string
  times?: number
  /** Answer this status with `body` (JSON) or `rawBody` (text), `reason` as the reason phrase. */
  status?: number
  body?: unknown
  rawBody?: string
  reason?: string
  /** Wait before answering (normal answer unless `status` is given). */
  delayMs?: number
  /** "close": drop the connection without an answer; "mid-body": send half a body, then drop. */
  drop?: 'close' | 'mid-body'
  /** Accept and never answer. */
  hang?: boolean
  /** Send the JSON answer in chunks of this many bytes, this many ms apart. */
  slowBodyChunk?: number
  slowBodyIntervalMs?: number
}

export function ruleMatches(rule: FaultRule, method: string, path: string): boolean {
  if (rule.method && rule.method.toUpperCase() !== method) return false
  if (rule.path.startsWith('^')) return new RegExp(rule.path).test(path)
  return rule.path === path
}

/** Takes the first rule that matches and still has uses left. */
export function takeRule(rules: FaultRule[], method: string, path: string): FaultRule | undefined {
  const index = rules.findIndex((rule) => ruleMatches(rule, method, path) && (rule.times === undefined || rule.times > 0))
  if (index < 0) return undefined
  const rule = rules[index]!
  if (rule.times !== undefined) rule.times -= 1
  return rule
}

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

/** Writes a JSON body in small pieces over time (a reader must wait for the whole body). */
export async function writeJsonSlowly(
  req: IncomingMessage,
  res: ServerResponse,
  status: number,
  body: unknown,
  chunk: number,
  intervalMs: number,
): Promise<void> {
  const bytes = Buffer.from(JSON.stringify(body), 'utf8')
  res.writeHead(status, {
    ...corsHeaders(req),
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': String(bytes.length),
  })
  res.socket?.setNoDelay(true)
  for (let at = 0; at < bytes.length; at += Math.max(1, chunk)) {
    res.write(bytes.subarray(at, at + Math.max(1, chunk)))
    await sleep(intervalMs)
  }
  res.end()
}

// ---- call log -------------------------------------------------------------------------------

export interface CallRecord {
  at: string
  method: string
  path: string
  query: string
  headers: Record<string, string | string[] | undefined>
  body: unknown
  status: number
  durationMs: number
  preflight: boolean
}
