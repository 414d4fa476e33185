/**
 * The front end's event-stream reader over real HTTP from the stand-in, whose stream is cut at
 * awkward byte boundaries: inside multi-byte characters, between the two line feeds of a frame,
 * every few bytes. Runs the page's reader module in Node (it needs only fetch and TextDecoder).
 */
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { readEventStream, type StreamFrame } from '../../web/src/shell/api/eventStream'
import { API_ORIGIN } from './support/env'
import { StandIn } from './support/standIn'
import { waitFor } from './support/wait'

let standIn: StandIn

describe('event streams cut at awkward places', () => {
  before(async () => {
    standIn = await StandIn.start({}, 'stream')
    await standIn.api.patchState({ library: { download_watch_enabled: true } })
  })
  after(async () => standIn?.stop())

  for (const chunking of ['utf8', 'between-lf', 3, 'frame'] as const) {
    it(`reads every frame whole when the stream is cut by "${chunking}"`, async () => {
      await standIn.api.post('/__stub/switches', { streamChunking: chunking })
      const controller = new AbortController()
      const response = await fetch(`${API_ORIGIN}/api/library/download-watch/stream`, {
        headers: { Accept: 'text/event-stream', Origin: 'http://127.0.0.1' },
        signal: controller.signal,
      })
      assert.equal(response.status, 200)
      const frames: StreamFrame[] = []
      const reading = (async () => {
        for await (const frame of readEventStream(response, controller.signal)) frames.push(frame)
      })()
      const names = ['季度报告（终稿）.docx', '数据 ✓ 汇总.xlsx']
      for (const name of names) {
        await standIn.api.post('/__stub/download-watch/emit', { path: `/home/u/下载/${name}`, name, size_bytes: 2048, to: 'page' })
      }
      await waitFor('both frames', () => frames.length === names.length)
      controller.abort()
      await assert.rejects(reading, { name: 'AbortError' })
      assert.deepEqual(
        frames,
        names.map((name) => ({ type: 'detected', path: `/home/u/下载/${name}`, name, size_bytes: 2048 })),
      )
    })
  }

  it('switching the watch off sends "disabled" on the open stream', async () => {
    await standIn.api.post('/__stub/switches', { streamChunking: 'frame' })
    const controller = new AbortController()
    const response = await fetch(`${API_ORIGIN}/api/library/download-watch/stream`, { signal: controller.signal })
    const frames: StreamFrame[] = []
    const reading = (async () => {
      for await (const frame of readEventStream(response, controller.signal)) frames.push(frame)
    })()
    await waitFor('the stream to be open', async () => {
      const control = (await fetch(`${API_ORIGIN}/__stub/state`).then((r) => r.json())) as { streams: number }
      return control.streams > 0
    })
    const settings = await fetch(`${API_ORIGIN}/api/library/settings`).then((r) => r.json())
    await fetch(`${API_ORIGIN}/api/library/settings`, {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ ...settings.settings, download_watch_enabled: false }),
    })
    await waitFor('the disabled frame', () => frames.some((f) => f.type === 'disabled'))
    controller.abort()
    await assert.rejects(reading, { name: 'AbortError' })
  })
})
