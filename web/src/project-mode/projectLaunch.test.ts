import { afterEach, describe, expect, it, vi } from 'vitest'
import { launchProject, type LaunchOptions } from './projectLaunch'

afterEach(() => vi.unstubAllGlobals())

async function sentBody(options?: LaunchOptions): Promise<unknown> {
  const fetch = vi.fn(async () => new Response(JSON.stringify({ result: { ok: true, success: [], failed: [] } })))
  vi.stubGlobal('fetch', fetch)
  await launchProject('p 1', options)
  const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit]
  expect(url).toMatch(/\/api\/projects\/p%201\/launch$/)
  return JSON.parse(String(init.body))
}

describe('launchProject', () => {
  it.each<[string, LaunchOptions | undefined, unknown]>([
    ['no options', undefined, { include: null, delay_ms: null, session_enable: null }],
    ['options left out', {}, { include: null, delay_ms: null, session_enable: null }],
    [
      'every option',
      { include: ['folders'], delayMs: 300, sessionEnable: [{ group_key: 'applications', item_index: 2 }] },
      { include: ['folders'], delay_ms: 300, session_enable: [{ group_key: 'applications', item_index: 2 }] },
    ],
    ['an empty session list', { include: null, delayMs: null, sessionEnable: [] }, { include: null, delay_ms: null, session_enable: null }],
  ])('sends every member of the body, null for what is not given: %s', async (_name, options, body) => {
    expect(await sentBody(options)).toEqual(body)
  })
})
