// One HTTP service of the stand-in (the back end or the account service): routing, fault rules,
// the call log and the control routes under /__stub/.
import { appendFileSync } from 'node:fs'
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http'
import {
  answerPreflight,
  readBody,
  Router,
  sleep,
  splitPath,
  takeRule,
  writeJson,
  writeJsonSlowly,
  type Answer,
  type CallRecord,
  type FaultRule,
  type Request,
} from './http'

export interface Service {
  name: string
  routes: Router
  control: Router
  faults: FaultRule[]
  calls: CallRecord[]
  requestLog: string | null
  /** Answers a request before its route (the broad switches), or undefined to go on. */
  before?: (req: Request) => Answer | undefined | Promise<Answer | undefined>
}

function isLoopback(req: IncomingMessage): boolean {
  const address = req.socket.remoteAddress ?? ''
  return address === '127.0.0.1' || address === '::1' || address === '::ffff:127.0.0.1'
}

function record(service: Service, req: Request, status: number, started: number, preflight: boolean): void {
  const entry: CallRecord = {
    at: new Date(started).toISOString(),
    method: req.method,
    path: req.path,
    query: req.query.toString(),
    headers: req.headers,
    body: req.body ?? (req.rawBody || null),
    status,
    durationMs: Date.now() - started,
    preflight,
  }
  if (!req.path.startsWith('/__stub/')) service.calls.push(entry)
  if (service.requestLog) {
    try {
      appendFileSync(service.requestLog, `${JSON.stringify({ service: service.name, ...entry })}\n`)
    } catch {
      // A log that cannot be written must not change the answers.
    }
  }
}

async function applyFault(rule: FaultRule, req: Request): Promise<'answered' | 'continue'> {
  const { raw, res } = req
  if (rule.hang) return 'answered' // accepted, never answered
  if (rule.delayMs) await sleep(rule.delayMs)
  if (rule.drop === 'close') {
    raw.socket.destroy()
    return 'answered'
  }
  if (rule.drop === 'mid-body') {
    const text = JSON.stringify(rule.body ?? { detail: 'dropped' })
    res.writeHead(rule.status ?? 200, {
      'Content-Type': 'application/json; charset=utf-8',
      'Content-Length': String(Buffer.byteLength(text) + 10),
      'Access-Control-Allow-Origin': (raw.headers.origin as string | undefined) ?? '*',
    })
    res.write(text.slice(0, Math.floor(text.length / 2)))
    setTimeout(() => raw.socket.destroy(), 20)
    return 'answered'
  }
  if (rule.status === undefined) return 'continue'
  if (rule.rawBody !== undefined) {
    const bytes = Buffer.from(rule.rawBody, 'utf8')
    const headers = {
      'Content-Type': 'text/plain; charset=utf-8',
      'Content-Length': String(bytes.length),
      'Access-Control-Allow-Origin': (raw.headers.origin as string | undefined) ?? '*',
    }
    if (rule.reason !== undefined) res.writeHead(rule.status, rule.reason, headers)
    else res.writeHead(rule.status, headers)
    res.end(bytes)
    return 'answered'
  }
  if (rule.slowBodyChunk) {
    await writeJsonSlowly(raw, res, rule.status, rule.body ?? {}, rule.slowBodyChunk, rule.slowBodyIntervalMs ?? 50)
    return 'answered'
  }
  writeJson(raw, res, rule.status, rule.body ?? {}, rule.reason)
  return 'answered'
}

async function handle(service: Service, raw: IncomingMessage, res: ServerResponse): Promise<void> {
  const started = Date.now()
  const url = new URL(raw.url ?? '/', 'http://stand-in')
  const rawBody = await readBody(raw)
  let body: unknown
  if (rawBody) {
    try {
      body = JSON.parse(rawBody)
    } catch {
      body = undefined
    }
  }
  const req: Request = {
    method: (raw.method ?? 'GET').toUpperCase(),
    path: url.pathname,
    segments: splitPath(url.pathname),
    query: url.searchParams,
    headers: raw.headers,
    body,
    rawBody,
    params: {},
    raw,
    res,
  }
  if (req.method === 'OPTIONS') {
    answerPreflight(raw, res)
    record(service, req, 204, started, true)
    return
  }
  let status = 500
  try {
    let answer: Answer | undefined
    if (req.path.startsWith('/__stub/')) {
      if (!isLoopback(raw)) answer = { status: 403, body: { detail: 'control routes answer loopback peers only' } }
      else {
        const found = service.control.match(req.method, req.segments)
        if (found) {
          req.params = found.params
          answer = await found.handler(req)
        } else answer = { status: 404, body: { detail: 'Not Found' } }
      }
    } else {
      const rule = takeRule(service.faults, req.method, req.path)
      if (rule && (await applyFault(rule, req)) === 'answered') {
        status = rule.hang || rule.drop ? 0 : (rule.status ?? 200)
        record(service, req, status, started, false)
        return
      }
      answer = await service.before?.(req)
      if (!answer) {
        const found = service.routes.match(req.method, req.segments)
        if (found) {
          req.params = found.params
          answer = await found.handler(req)
        } else answer = { status: 404, body: { detail: 'Not Found' } }
      }
    }
    if (answer === 'handled') {
      status = res.headersSent ? res.statusCode : 0 // 0: held without an answer
    } else {
      status = answer.status ?? 200
      writeJson(raw, res, status, answer.body, answer.reason)
    }
  } catch (error) {
    status = 500
    if (!res.headersSent) writeJson(raw, res, 500, { detail: (error as Error).message || 'stand-in failure' })
    else res.destroy()
  }
  record(service, req, status, started, false)
}

export function createServiceServer(service: Service): Server {
  const server = createServer((req, res) => {
    handle(service, req, res).catch(() => res.destroy())
  })
  // Long-lived event streams must not be cut by Node's own time-outs.
  server.requestTimeout = 0
  server.headersTimeout = 60_000
  server.keepAliveTimeout = 5_000
  return server
}

/** Control routes every service offers: the call log and fault rules. */
export function addCommonControl(service: Service): void {
  service.control
    .add('GET', '/__stub/calls', (req) => {
      const path = req.query.get('path')
      const method = req.query.get('method')
      const calls = service.calls.filter(
        (c) => (!path || c.path === path) && (!method || c.method === method.toUpperCase()) && !c.preflight,
      )
      return { body: { calls } }
    })
    .add('DELETE', '/__stub/calls', () => {
      service.calls.length = 0
      return { body: { ok: true } }
    })
    .add('GET', '/__stub/faults', () => ({ body: { faults: service.faults } }))
    .add('POST', '/__stub/faults', (req) => {
      const rules = Array.isArray(req.body) ? req.body : [req.body]
      for (const rule of rules) {
        if (!rule || typeof rule !== 'object' || typeof (rule as FaultRule).path !== 'string') {
          return { status: 400, body: { detail: 'a fault rule needs a "path"' } }
        }
      }
      service.faults.push(...(rules as FaultRule[]))
      return { body: { faults: service.faults } }
    })
    .add('DELETE', '/__stub/faults', () => {
      service.faults.length = 0
      return { body: { ok: true } }
    })
}
