import { afterEach, describe, expect, it, vi } from 'vitest'
import { fetchAiSettings, streamChat, updateChatSession, type ChatStreamFrame } from './aiClient'

const encoder = new TextEncoder()

/** A response whose body hands out the given pieces of text, one per read, then ends. */
function streamed(pieces: string[], init: ResponseInit = {}): Response {
  let i = 0
  return new Response(
    new ReadableStream<Uint8Array>({
      pull(controller) {
        if (i < pieces.length) controller.enqueue(encoder.encode(pieces[i++]!))
        else controller.close()
      },
    }),
    init,
  )
}

function serve(response: () => Response) {
  const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => response())
  vi.stubGlobal('fetch', fetchMock)
  return fetchMock
}

afterEach(() => vi.unstubAllGlobals())

const frame = (f: ChatStreamFrame) => `data: ${JSON.stringify(f)}\n\n`
const request = { question: '你好', mode: 'daily' as const, include_projects: true as const }

async function collect(signal?: AbortSignal, onFrame?: (f: ChatStreamFrame) => void) {
  const frames: ChatStreamFrame[] = []
  for await (const f of streamChat(request, signal)) {
    frames.push(f)
    onFrame?.(f)
  }
  return frames
}

describe('streamChat', () => {
  it('hands out every frame in order, across pieces cut inside a frame and a character', async () => {
    const text = frame({ type: 'meta', phase: 'searching_files', sources: [] }) + frame({ type: 'delta', delta: '中文答案' }) + frame({ type: 'done', answer: '中文答案' })
    const bytes = encoder.encode(text)
    const cut = bytes.indexOf(0xe4) + 1 // inside the first Chinese character
    const fetchMock = serve(
      () =>
        new Response(
          new ReadableStream<Uint8Array>({
            start(c) {
              for (const piece of [bytes.slice(0, 20), bytes.slice(20, cut), bytes.slice(cut)]) c.enqueue(piece)
              c.close()
            },
          }),
        ),
    )
    expect((await collect()).map((f) => f.type)).toEqual(['meta', 'delta', 'done'])
    const [url, init] = fetchMock.mock.calls[0]!
    expect(url).toMatch(/\/api\/ai\/chat\/stream$/)
    expect(JSON.parse(String(init?.body))).toEqual(request)
  })

  it('a stream closed in the middle of a frame ends after the whole frames, or fails on the broken rest', async () => {
    serve(() => streamed([frame({ type: 'delta', delta: 'a' }), 'data: {"type":"delta","delta":"b"}']))
    expect(await collect()).toEqual([
      { type: 'delta', delta: 'a' },
      { type: 'delta', delta: 'b' },
    ])
    serve(() => streamed([frame({ type: 'delta', delta: 'a' }), 'data: {"type":"del']))
    const seen: ChatStreamFrame[] = []
    await expect(collect(undefined, (f) => seen.push(f))).rejects.toThrow(SyntaxError)
    expect(seen).toEqual([{ type: 'delta', delta: 'a' }])
  })

  it('an abort between two frames of one read hands out nothing more and ends with AbortError', async () => {
    serve(() => streamed([frame({ type: 'delta', delta: 'a' }) + frame({ type: 'delta', delta: 'b' })]))
    const controller = new AbortController()
    const seen: ChatStreamFrame[] = []
    await expect(collect(controller.signal, (f) => (seen.push(f), controller.abort()))).rejects.toMatchObject({ name: 'AbortError' })
    expect(seen).toHaveLength(1)
  })

  it.each([
    ['a text detail', 502, 'Bad Gateway', { detail: 'upstream 502' }, 'upstream 502'],
    ['an object detail gives the status text', 422, 'Unprocessable', { detail: { msg: 'x' } }, 'Unprocessable'],
    ['nothing usable gives the status', 500, '', 'not json', '请求失败 (500)'],
  ])('fails before the stream with %s', async (_name, status, statusText, body, message) => {
    serve(() => new Response(typeof body === 'string' ? body : JSON.stringify(body), { status, statusText }))
    await expect(collect()).rejects.toThrow(message)
    await expect(fetchAiSettings()).rejects.toThrow(message)
  })

  it('an answer without a body fails before any frame', async () => {
    serve(() => new Response(null, { status: 200 }))
    await expect(collect()).rejects.toThrow('流式响应不可用')
  })
})

describe('requests', () => {
  it('session ids are encoded into the path and the JSON header is sent', async () => {
    const fetchMock = serve(() => new Response(JSON.stringify({ session: { id: 'a/b' } })))
    await updateChatSession('a/b ?', { messages: [], title: 't' })
    const [url, init] = fetchMock.mock.calls[0]!
    expect(url).toMatch(/\/api\/ai\/sessions\/a%2Fb%20%3F$/)
    expect(init?.method).toBe('PUT')
    expect(init?.headers).toMatchObject({ 'Content-Type': 'application/json' })
    expect(JSON.parse(String(init?.body))).toEqual({ messages: [], title: 't' })
  })
})
