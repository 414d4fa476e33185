import { afterEach, describe, expect, it, vi } from 'vitest'
import { DEFAULT_AI_SETTINGS } from './aiSettings'
import { readAiSettings, updateAiSettings } from './aiSettingsRecord'

/** A back end holding one settings record; every answer waits until the test lets it go. */
function backEnd() {
  let stored: Record<string, unknown> = { ...DEFAULT_AI_SETTINGS }
  const held: Array<() => void> = []
  const log: string[] = []
  vi.stubGlobal(
    'fetch',
    vi.fn(async (_url: string, init?: RequestInit) => {
      const method = init?.method ?? 'GET'
      log.push(method)
      if (method === 'PUT') stored = JSON.parse(String(init?.body))
      const body = JSON.stringify({ settings: { ...stored, llm_ready: true }, config_path: '/c.json' })
      await new Promise<void>((release) => held.push(release))
      return new Response(body)
    }),
  )
  return {
    stored: () => stored,
    log,
    async releaseAll() {
      while (held.length || (await Promise.resolve(), held.length)) {
        held.shift()!()
        await new Promise((r) => setTimeout(r, 0))
      }
    },
  }
}

afterEach(() => vi.unstubAllGlobals())

describe('the AI settings record', () => {
  it('writers that overlap keep each other\'s fields, and a read waits for the writes before it', async () => {
    const server = backEnd()
    const layout = updateAiSettings({ sidebar_width: 600, sidebar_collapsed: true })
    const mode = updateAiSettings({ chat_mode: 'library' })
    const dialog = updateAiSettings({ llm_model: 'm2' })
    const read = readAiSettings()
    await server.releaseAll()
    await Promise.all([layout, mode, dialog])
    expect(server.stored()).toMatchObject({ sidebar_width: 600, sidebar_collapsed: true, chat_mode: 'library', llm_model: 'm2' })
    expect(server.stored()).not.toHaveProperty('llm_ready')
    expect((await read).settings).toMatchObject({ sidebar_width: 600, chat_mode: 'library', llm_model: 'm2' })
    expect(server.log).toEqual(['GET', 'PUT', 'GET', 'PUT', 'GET', 'PUT', 'GET'])
  })

  it('a failed write does not stop the next one', async () => {
    const server = backEnd()
    vi.mocked(fetch).mockImplementationOnce(async () => new Response('{"detail":"磁盘已满"}', { status: 500 }))
    const failing = updateAiSettings({ top_k: 9 })
    const next = updateAiSettings({ top_k: 3 })
    await expect(failing).rejects.toThrow('磁盘已满')
    await server.releaseAll()
    await next
    expect(server.stored()).toMatchObject({ top_k: 3 })
  })
})
