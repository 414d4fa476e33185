import { describe, expect, it } from 'vitest'
import { readEventStream, type StreamFrame } from './eventStream'

const encoder = new TextEncoder()

/** A response whose body delivers the given byte chunks, then ends (or waits forever). */
function chunked(chunks: Uint8Array[], end = true): Response {
  let i = 0
  const stream = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (i < chunks.length) controller.enqueue(chunks[i++]!)
      else if (end) controller.close()
      else return new Promise(() => undefined)
    },
  })
  return new Response(stream)
}

function splitAt(text: string, ...offsets: number[]): Uint8Array[] {
  const bytes = encoder.encode(text)
  const parts: Uint8Array[] = []
  let start = 0
  for (const offset of offsets) {
    parts.push(bytes.slice(start, offset))
    start = offset
  }
  parts.push(bytes.slice(start))
  return parts
}

async function collect(response: Response, signal?: AbortSignal): Promise<StreamFrame[]> {
  const frames: StreamFrame[] = []
  for await (const frame of readEventStream(response, signal)) frames.push(frame)
  return frames
}

describe('readEventStream', () => {
  it('completes a multi-byte character and a frame split across chunks', async () => {
    const text = 'data: {"type":"delta","text":"中文"}\n\ndata: {"type":"done"}\n\n'
    const inCharacter = encoder.encode('data: {"type":"delta","text":"中').length - 1
    const inFrame = encoder.encode(text).length - 8
    const between = encoder.encode(text.slice(0, text.indexOf('\n\n') + 1)).length // between the two line feeds
    expect(inCharacter < between && between < inFrame).toBe(true)
    const frames = await collect(chunked(splitAt(text, inCharacter, between, inFrame)))
    expect(frames).toEqual([{ type: 'delta', text: '中文' }, { type: 'done' }])
  })

  it('delivers a last frame without the closing blank line, only data lines, none for empty data', async () => {
    const text = ': comment\n\nevent: x\nid: 3\ndata: {"type":"a"}\n\ndata:\n\ndata: {"type":"b"}\ndata: {"type":"c"}'
    expect(await collect(chunked([encoder.encode(text)]))).toEqual([{ type: 'a' }, { type: 'b' }, { type: 'c' }])
  })

  it('fails on a value that is not JSON and on a body that cannot be read', async () => {
    await expect(collect(chunked([encoder.encode('data: {oops}\n\n')]))).rejects.toThrow(SyntaxError)
    await expect(collect(new Response(null))).rejects.toThrow('流式响应不可用')
  })

  it('rejects with AbortError when aborted while waiting, and releases the reader', async () => {
    const controller = new AbortController()
    const response = chunked([encoder.encode('data: {"type":"first"}\n\n')], false)
    const frames: StreamFrame[] = []
    const reading = (async () => {
      for await (const frame of readEventStream(response, controller.signal)) {
        frames.push(frame)
        setTimeout(() => controller.abort(), 5)
      }
    })()
    await expect(reading).rejects.toMatchObject({ name: 'AbortError', message: 'Aborted' })
    expect(frames).toEqual([{ type: 'first' }])
    expect(response.body!.locked).toBe(false)
  })

  it('releases the reader when the consumer stops early', async () => {
    const response = chunked([encoder.encode('data: {"type":"a"}\n\ndata: {"type":"b"}\n\n')])
    for await (const frame of readEventStream(response)) {
      expect(frame.type).toBe('a')
      break
    }
    expect(response.body!.locked).toBe(false)
  })
})
