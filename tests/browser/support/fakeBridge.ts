/**
 * The fake host bridge for browser tests: its options and the init script that installs it.
 * The page side lives in fake-bridge.page.js (plain JavaScript, run in the page as it stands).
 */
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { grantTable } from './grants'

export type CannedAnswer = { value: unknown } | { error: string }

export interface FakeBridgeOptions {
  label: string
  capabilities?: Record<string, boolean>
  /** Answers by command key; `window.__lirnFake.answer(cmd, …)` changes them later. */
  answers?: Record<string, CannedAnswer>
  /** Further windows that exist besides the page's own. */
  windows?: string[]
}

export interface RecordedCall {
  cmd: string
  args: Record<string, unknown>
  at: number
}

const pageScript = readFileSync(join(import.meta.dirname, 'fake-bridge.page.js'), 'utf8')
const grants = grantTable()

export function fakeBridgeScript(options: FakeBridgeOptions): string {
  return `window.__LIRN_FAKE_OPTIONS__ = ${JSON.stringify({ ...options, grants })};\n${pageScript}`
}
