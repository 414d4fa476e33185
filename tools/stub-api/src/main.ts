// The stand-in companion back end and account service. Configuration comes from the environment
// only (the host starts its companion with no arguments); see README.md for every switch.
import { mkdirSync, readdirSync, rmSync } from 'node:fs'
import type { Server } from 'node:http'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { createAccountService } from './account'
import { createBackend } from './backend'
import { readStartupConfig } from './config'
import { createServiceServer } from './service'
import { deepMerge } from './state'

function log(message: string): void {
  process.stdout.write(`[lirn-api stand-in] ${message}\n`)
}

const DATA_DIR_PREFIX = 'lirn-stub-'

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0)
    return true
  } catch (error) {
    return (error as NodeJS.ErrnoException).code === 'EPERM'
  }
}

/**
 * The data folder when none is configured: <tmp>/lirn-stub-<pid>. The host ends its companion
 * with SIGKILL, so folders of processes that no longer exist are removed here.
 */
function ownDataDir(): string {
  const root = tmpdir()
  for (const entry of readdirSync(root)) {
    const match = new RegExp(`^${DATA_DIR_PREFIX}(\\d+)$`).exec(entry)
    if (match && !alive(Number(match[1]))) rmSync(join(root, entry), { recursive: true, force: true })
  }
  return join(root, `${DATA_DIR_PREFIX}${process.pid}`)
}

function main(): void {
  let config
  try {
    config = readStartupConfig()
  } catch (error) {
    process.stderr.write(`[lirn-api stand-in] ${(error as Error).message}\n`)
    process.exit(2)
  }
  const dataDir = config.dataDir ?? ownDataDir()
  mkdirSync(dataDir, { recursive: true })
  if (!config.dataDir) {
    // A folder of our own making goes with the process; one left by a killed stand-in is
    // removed by the next start (ownDataDir).
    process.on('exit', () => rmSync(dataDir, { recursive: true, force: true }))
  }

  const exit = (afterMs: number, code: number) => {
    setTimeout(() => {
      log(`exiting with code ${code}`)
      process.exit(code)
    }, afterMs)
  }
  if (config.exitAfterMs !== null) {
    setTimeout(() => {
      log(`exiting with code ${config.exitCode} as asked`)
      process.exit(config.exitCode)
    }, config.exitAfterMs)
  }

  process.on('SIGTERM', () => {
    if (config.ignoreSigterm) {
      log('SIGTERM ignored as asked')
      return
    }
    process.exit(0)
  })
  process.on('SIGINT', () => process.exit(0))

  const scenario = config.scenario
  const backend = createBackend({
    dataDir,
    switches: config.switches,
    faults: config.faults,
    requestLog: config.requestLog,
    exit,
    reseed: (state) => {
      if (scenario?.state) deepMerge(state as unknown as Record<string, unknown>, scenario.state)
    },
  })
  if (scenario?.state) deepMerge(backend.state as unknown as Record<string, unknown>, scenario.state)

  const servers: Array<[Server, number, string]> = [[createServiceServer(backend.service), config.port, 'back end']]
  if (config.cloudPort !== null) {
    const account = createAccountService({
      faults: config.accountFaults,
      requestLog: config.requestLog,
      reseed: (state) => {
        if (scenario?.account) deepMerge(state as unknown as Record<string, unknown>, scenario.account)
      },
    })
    if (scenario?.account) deepMerge(account.state as unknown as Record<string, unknown>, scenario.account)
    servers.push([createServiceServer(account.service), config.cloudPort, 'account service'])
  }

  const listen = () => {
    for (const [server, port, name] of servers) {
      server.on('error', (error: NodeJS.ErrnoException) => {
        process.stderr.write(`[lirn-api stand-in] ${name} cannot listen on ${config.host}:${port}: ${error.message}\n`)
        process.exit(1)
      })
      server.listen(port, config.host, () => log(`${name} listening on http://${config.host}:${port} (data ${dataDir})`))
    }
  }
  if (config.listenDelayMs > 0) {
    log(`waiting ${config.listenDelayMs} ms before listening`)
    setTimeout(listen, config.listenDelayMs)
  } else {
    listen()
  }
}

main()
