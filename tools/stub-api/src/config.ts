// The stand-in's switches. Every switch can be set from the environment (the host starts its
// companion with no arguments), from a scenario file, and at run time through /__stub/switches.
import { readFileSync } from 'node:fs'
import type { FaultRule } from './http'

export type HealthMode = 'ok' | 'hang' | 'keep-open' | number
export type SessionRequired = 'off' | 'until-pushed' | 'always' | number
/**
 * How event streams are cut into writes: "frame" (one write per frame), "all" (one write for
 * everything queued), "utf8" (inside every multi-byte character), "between-lf" (between the two
 * line feeds that end a frame), or a number of bytes.
 */
export type StreamChunking = 'frame' | 'all' | 'utf8' | 'between-lf' | number

export interface Switches {
  version: string
  health: HealthMode
  configBroken: boolean
  sessionRequired: SessionRequired
  autostartSupported: boolean
  outdated: 'off' | 'probes' | 'all'
  delayMs: number
  streamChunking: StreamChunking
  /** The last frame of a stream is written without its closing blank line. */
  streamUnterminated: boolean
  keepaliveMs: number
  /** PATCH /api/settings answers an unknown ui_theme as "system". */
  normalizeSettings: boolean
}

export interface StartupConfig {
  host: string
  port: number
  cloudPort: number | null
  dataDir: string | null
  listenDelayMs: number
  exitAfterMs: number | null
  exitCode: number
  ignoreSigterm: boolean
  requestLog: string | null
  scenario: Scenario | null
  switches: Switches
  faults: FaultRule[]
  accountFaults: FaultRule[]
}

export interface Scenario {
  switches?: Partial<Switches>
  faults?: FaultRule[]
  accountFaults?: FaultRule[]
  /** Merged into the back end's state after seeding. */
  state?: Record<string, unknown>
  /** Merged into the account service's state after seeding. */
  account?: Record<string, unknown>
}

export function defaultSwitches(): Switches {
  return {
    version: 'V0.1.1.350',
    health: 'ok',
    configBroken: false,
    sessionRequired: 'off',
    autostartSupported: true,
    outdated: 'off',
    delayMs: 0,
    streamChunking: 'frame',
    streamUnterminated: false,
    keepaliveMs: 25_000,
    normalizeSettings: false,
  }
}

const truthy = (value: string | undefined) => value !== undefined && /^(1|true|yes|on)$/i.test(value.trim())

function intOf(value: string | undefined, fallback: number): number {
  if (value === undefined || value.trim() === '') return fallback
  const n = Number(value)
  return Number.isFinite(n) ? Math.trunc(n) : fallback
}

export function parseHealth(value: unknown): HealthMode {
  if (value === 'hang' || value === 'keep-open' || value === 'ok') return value
  const n = Number(value)
  return Number.isInteger(n) && n >= 100 && n <= 599 ? n : 'ok'
}

export function parseSessionRequired(value: unknown): SessionRequired {
  if (value === 'off' || value === 'until-pushed' || value === 'always') return value
  const n = Number(value)
  return Number.isInteger(n) && n > 0 ? n : 'off'
}

export function parseChunking(value: unknown): StreamChunking {
  if (value === 'frame' || value === 'all' || value === 'utf8' || value === 'between-lf') return value
  const n = Number(value)
  return Number.isInteger(n) && n > 0 ? n : 'frame'
}

/** Applies switch values given loosely (environment texts, JSON from a test). */
export function applySwitches(target: Switches, input: Record<string, unknown>): void {
  for (const [key, value] of Object.entries(input)) {
    switch (key) {
      case 'version':
        target.version = String(value)
        break
      case 'health':
        target.health = parseHealth(value)
        break
      case 'sessionRequired':
        target.sessionRequired = parseSessionRequired(value)
        break
      case 'streamChunking':
        target.streamChunking = parseChunking(value)
        break
      case 'outdated':
        target.outdated = value === 'probes' || value === 'all' ? value : 'off'
        break
      case 'delayMs':
      case 'keepaliveMs':
        target[key] = Math.max(0, Number(value) || 0)
        break
      case 'configBroken':
      case 'autostartSupported':
      case 'streamUnterminated':
      case 'normalizeSettings':
        target[key] = value === true || (typeof value === 'string' && truthy(value))
        break
      default:
        throw new Error(`unknown switch "${key}"`)
    }
  }
}

function jsonFromEnv<T>(name: string, env: NodeJS.ProcessEnv): T | undefined {
  const text = env[name]
  if (!text) return undefined
  try {
    return JSON.parse(text) as T
  } catch (error) {
    throw new Error(`${name} is not valid JSON: ${(error as Error).message}`)
  }
}

export function readStartupConfig(env: NodeJS.ProcessEnv = process.env): StartupConfig {
  let scenario: Scenario | null = null
  if (env.LIRN_STUB_SCENARIO) scenario = JSON.parse(readFileSync(env.LIRN_STUB_SCENARIO, 'utf8')) as Scenario
  const switches = defaultSwitches()
  if (scenario?.switches) applySwitches(switches, scenario.switches as Record<string, unknown>)
  const fromEnv: Record<string, unknown> = {}
  const map: Array<[string, keyof Switches]> = [
    ['LIRN_STUB_VERSION', 'version'],
    ['LIRN_STUB_HEALTH', 'health'],
    ['LIRN_STUB_CONFIG_BROKEN', 'configBroken'],
    ['LIRN_STUB_SESSION_REQUIRED', 'sessionRequired'],
    ['LIRN_STUB_AUTOSTART_SUPPORTED', 'autostartSupported'],
    ['LIRN_STUB_OUTDATED', 'outdated'],
    ['LIRN_STUB_DELAY_MS', 'delayMs'],
    ['LIRN_STUB_STREAM_CHUNKING', 'streamChunking'],
    ['LIRN_STUB_STREAM_UNTERMINATED', 'streamUnterminated'],
    ['LIRN_STUB_KEEPALIVE_MS', 'keepaliveMs'],
    ['LIRN_STUB_NORMALIZE_SETTINGS', 'normalizeSettings'],
  ]
  for (const [name, key] of map) if (env[name] !== undefined) fromEnv[key] = env[name]
  applySwitches(switches, fromEnv)
  const cloud = env.LIRN_STUB_CLOUD_PORT
  return {
    host: env.LIRN_STUB_HOST || '127.0.0.1',
    port: intOf(env.LIRN_STUB_PORT, 8765),
    cloudPort: cloud !== undefined && /^(off|0|none)$/i.test(cloud.trim()) ? null : intOf(cloud, 8787),
    dataDir: env.LIRN_STUB_DATA_DIR || null,
    listenDelayMs: Math.max(0, intOf(env.LIRN_STUB_LISTEN_DELAY_MS, 0)),
    exitAfterMs: env.LIRN_STUB_EXIT_AFTER_MS !== undefined ? Math.max(0, intOf(env.LIRN_STUB_EXIT_AFTER_MS, 0)) : null,
    exitCode: intOf(env.LIRN_STUB_EXIT_CODE, 0),
    ignoreSigterm: truthy(env.LIRN_STUB_IGNORE_SIGTERM),
    requestLog: env.LIRN_STUB_REQUEST_LOG || null,
    scenario,
    switches,
    faults: [...(scenario?.faults ?? []), ...(jsonFromEnv<FaultRule[]>('LIRN_STUB_FAULTS', env) ?? [])],
    accountFaults: [...(scenario?.accountFaults ?? []), ...(jsonFromEnv<FaultRule[]>('LIRN_STUB_ACCOUNT_FAULTS', env) ?? [])],
  }
}
