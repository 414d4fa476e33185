/**
 * A tiny HTTP server run as its own process (so that a host clearing a port ends only this):
 * answers every request with 200 and a JSON body, admits any origin, and appends each request as
 * one JSON line to a file. Usage: tiny-server.ts <port> <requests file>
 */
import { appendFileSync } from 'node:fs'
import { createServer } from 'node:http'

const port = Number(process.argv[2])
const seenFile = process.argv[3]

const server = createServer((request, response) => {
  appendFileSync(
    seenFile,
    `${JSON.stringify({ method: request.method, url: request.url, origin: request.headers.origin ?? null })}\n`,
  )
  response.writeHead(200, {
    'content-type': 'application/json',
    'access-control-allow-origin': '*',
    'access-control-allow-headers': '*',
    'access-control-allow-methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
  })
  response.end(JSON.stringify({ ok: true, port }))
})
server.on('error', (error: NodeJS.ErrnoException) => {
  console.error(`tiny-server: ${error.code ?? error.message}`)
  process.exit(3)
})
server.listen(port, '127.0.0.1', () => console.log(`tiny-server listening on ${port}`))
process.on('SIGTERM', () => server.close(() => process.exit(0)))
