// Reader of the back end's streamed answers: "data: <json>" lines in frames separated by a blank
// line. Decodes UTF-8 across chunk boundaries and stops at once when the caller aborts.

export interface StreamFrame {
  type: string
  [key: string]: unknown
}

function abortError(): DOMException {
  return new DOMException('Aborted', 'AbortError')
}

function* framesOf(block: string): Generator<StreamFrame> {
  for (const rawLine of block.split('\n')) {
    const line = rawLine.trim()
    if (!line.startsWith('data:')) continue
    const value = line.slice(5).trim()
    if (!value) continue
    yield JSON.parse(value) as StreamFrame
  }
}

export async function* readEventStream(
  response: Response,
  signal?: AbortSignal,
): AsyncGenerator<StreamFrame, void, undefined> {
  const body = response.body
  if (!body || typeof body.getReader !== 'function') throw new Error('流式响应不可用')
  const reader = body.getReader()
  const onAbort = () => {
    reader.cancel().catch(() => undefined)
  }
  signal?.addEventListener('abort', onAbort)
  const decoder = new TextDecoder('utf-8')
  let buffer = ''
  try {
    if (signal?.aborted) onAbort()
    for (;;) {
      if (signal?.aborted) throw abortError()
      const { done, value } = await reader.read()
      if (done) break
      buffer += decoder.decode(value, { stream: true })
      const pieces = buffer.split('\n\n')
      buffer = pieces.pop() ?? ''
      for (const piece of pieces) {
        for (const frame of framesOf(piece)) {
          if (signal?.aborted) throw abortError()
          yield frame
        }
      }
    }
    if (signal?.aborted) throw abortError()
    buffer += decoder.decode()
    if (buffer.trim()) {
      for (const frame of framesOf(buffer)) {
        if (signal?.aborted) throw abortError()
        yield frame
      }
    }
  } finally {
    signal?.removeEventListener('abort', onAbort)
    try {
      reader.releaseLock()
    } catch {
      // Already released, or the stream is gone with the page.
    }
  }
}
