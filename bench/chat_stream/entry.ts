// The page of the chat-stream benchmark: the AI sidebar panel asks a question and its answer
// arrives from a stream that hands out one piece of text at a time at a fixed rate. Each piece is
// timed from its arrival until the page has handled it, and each frame from its start until the
// page's work on it ended and until its pixels were on screen; a piece costs its handling plus the
// frame that first paints it, up to the screen.
import { createApp, h } from 'vue'
import type { ChatStreamArgs } from '../chat_stream'
import { framesOnScreen, markFrame, paintedAt, runBench } from '../pageFrames'
import '../../web/src/shell/styles/tokens.css'
import '../../web/src/shell/styles/global.css'
import AiSidebarPanel from '../../web/src/assistant/AiSidebarPanel.vue'
import { renderMarkdown } from '../../web/src/notebook/renderMarkdown'

/** The q-quantile of the values that are numbers (a piece whose frame was never seen is NaN). */
const quantile = (values: number[], q: number) => {
  const sorted = values.filter((v) => !Number.isNaN(v)).sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))] ?? 0
}

/** Resolves with the time at which a task posted now runs: after the current task, its
 *  microtasks and, when posted from a frame callback, that frame's rendering. */
const taskChannel = new MessageChannel()
const waitingForTask: Array<(time: number) => void> = []
taskChannel.port1.onmessage = () => waitingForTask.shift()?.(performance.now())
const nextTask = () =>
  new Promise<number>((resolve) => {
    waitingForTask.push(resolve)
    taskChannel.port2.postMessage(null)
  })

const json = (body: unknown) => new Response(JSON.stringify(body), { headers: { 'Content-Type': 'application/json' } })

runBench(async ({ answer, deltas, ratePerSecond }: ChatStreamArgs) => {
  renderMarkdown(answer)
  const fullRenders: number[] = []
  for (let i = 0; i < 9; i++) {
    const start = performance.now()
    renderMarkdown(answer)
    fullRenders.push(performance.now() - start)
  }

  const encoder = new TextEncoder()
  const interval = 1000 / ratePerSecond
  const arrivals: number[] = []
  const handled: number[] = []
  let streamStart = 0
  let lateMax = 0
  let sessionShown = false
  const settings = {
    ai_provider_mode: 'byok',
    llm_api_key: 'k',
    llm_base_url: 'http://llm.invalid',
    llm_model: 'm',
    chat_mode: 'daily',
    sidebar_width: 420,
    sidebar_collapsed: false,
  }
  const session = { id: 's1', title: '', mode: 'daily', messages: [], llm_history: [], updated_at: '' }
  window.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
    const path = new URL(String(input), location.href).pathname
    if (path === '/api/ai/settings') return json({ settings, config_path: '' })
    if (path === '/api/library/settings') return json({ settings: { categories: [] } })
    if (path.startsWith('/api/ai/sessions')) {
      // The session shows once its answer was read; the question is asked a few frames later.
      setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => (sessionShown = true))), 0)
      return json({ session })
    }
    if (path !== '/api/ai/chat/stream') return json({})
    void init
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        void feed(controller)
      },
    })
    async function feed(controller: ReadableStreamDefaultController<Uint8Array>) {
        // The server's bytes exist before they arrive, and the message that marks the end of a
        // piece's handling is posted before the clock is read: neither is the page's work.
        const sent = deltas.map((delta) => encoder.encode(`data: ${JSON.stringify({ type: 'delta', delta })}\n\n`))
        streamStart = performance.now()
        for (let i = 0; i < sent.length; i++) {
          const due = streamStart + i * interval
          const wait = due - performance.now()
          if (wait > 0) await new Promise((r) => setTimeout(r, wait))
          lateMax = Math.max(lateMax, performance.now() - due)
          const handledAt = nextTask()
          arrivals.push(performance.now())
          controller.enqueue(sent[i]!)
          void handledAt.then((t) => handled.push(t))
        }
        controller.enqueue(encoder.encode(`data: ${JSON.stringify({ type: 'done', answer, question: 'q', mode: 'daily', sources: [] })}\n\n`))
        controller.close()
    }
    return new Response(body, { headers: { 'Content-Type': 'text/event-stream' } })
  }

  const app = createApp({ setup: () => () => h(AiSidebarPanel) })
  app.mount('#chat')
  const input = await new Promise<HTMLTextAreaElement>((resolve) => {
    const check = () => {
      const el = document.querySelector<HTMLTextAreaElement>('[data-test="chat-input"]')
      // The settings are in once the panel asked for the mode's session.
      if (el && sessionShown) resolve(el)
      else requestAnimationFrame(check)
    }
    check()
  })
  // The renderer is fetched with the first answer; load it before the clock starts.
  await import('../../web/src/notebook/MarkdownMessageBody.vue')

  // A frame is marked for the screen when pieces were handled since the last marked one (and every
  // frame of the idle reference below); `mark` is its marker frame, 0 when unmarked.
  const frames: Array<{ start: number; cost: number; mark: number }> = []
  let framing = true
  let markEveryFrame = true
  let markedPieces = 0
  // A frame's work starts before its animation callbacks with the scroll events it dispatches (the
  // list following the growing answer); the first of them since the last frame marks its start.
  // The message that marks the frame's end is posted there too, before the clock is read.
  let scrolledAt: number | undefined
  let frameEnd: Promise<number> | undefined
  document.addEventListener(
    'scroll',
    () => {
      if (scrolledAt !== undefined) return
      frameEnd = nextTask()
      scrolledAt = performance.now()
    },
    { capture: true, passive: true },
  )
  const frameLoop = () => {
    if (!framing) return
    requestAnimationFrame(frameLoop)
    const end = frameEnd ?? nextTask()
    const start = scrolledAt ?? performance.now()
    scrolledAt = frameEnd = undefined
    let mark = 0
    if (markEveryFrame || handled.length > markedPieces) {
      markedPieces = handled.length
      mark = markFrame()
    }
    void end.then((t) => frames.push({ start, cost: t - start, mark }))
  }
  requestAnimationFrame(frameLoop)

  // Frames of the same page with nothing changing but the marker, for reference: the engine's
  // own cost of a frame, from its start to the screen.
  await new Promise((r) => setTimeout(r, 2000))
  markEveryFrame = false
  const idleFrames = frames.splice(0)
  await paintedAt(idleFrames[idleFrames.length - 1]!.mark)

  input.value = '写一段示例'
  input.dispatchEvent(new Event('input'))
  document.querySelector<HTMLFormElement>('[data-test="chat-form"]')!.requestSubmit()

  // Done once the final answer replaced the stream and the panel is free again. Polled from timer
  // tasks, so that the frames timed hold only the page's own work.
  await new Promise<void>((resolve, reject) => {
    const give = setTimeout(() => reject(new Error('the answer never finished')), 60_000)
    const check = () => {
      if (handled.length === deltas.length && document.querySelector('[data-test="chat-send"]')) {
        clearTimeout(give)
        resolve()
      } else setTimeout(check, 20)
    }
    check()
  })
  const finished = await nextTask()
  // The last piece may be drawn by a frame that starts only now: time frames until one did.
  await new Promise<void>((resolve) => {
    const giveUp = performance.now() + 2000
    const check = () => (frames.some((f) => f.start >= handled[handled.length - 1]!) || performance.now() > giveUp ? resolve() : setTimeout(check, 5))
    check()
  })
  framing = false
  const lastMark = Math.max(...frames.map((f) => f.mark))
  await paintedAt(lastMark)
  const seen = await framesOnScreen()
  app.unmount()
  // A marked frame is on screen once it or a later marked frame was seen there (two frames drawn
  // in quick succession may show the watcher only the second).
  const seenMarks = [...seen.keys()].sort((a, b) => a - b)
  const onScreen = (mark: number) => {
    const first = seenMarks.find((m) => m >= mark)
    return first === undefined ? NaN : seen.get(first)!
  }
  const toScreen = (f: { start: number; mark: number }) => onScreen(f.mark) - f.start
  const idleToScreen = idleFrames.map(toScreen).filter((v) => !Number.isNaN(v))

  // A frame that ran between a piece's arrival and the end of its handling is not the piece's.
  const applyCosts = arrivals.map((a, i) => {
    const between = frames.filter((f) => f.start >= a && f.start + f.cost <= handled[i]!)
    return handled[i]! - a - between.reduce((sum, f) => sum + f.cost, 0)
  })
  const frameCosts = frames.map((f) => f.cost)
  const marked = frames.filter((f) => f.mark > 0)
  const markedToScreen = marked.map(toScreen).filter((v) => !Number.isNaN(v))
  // A piece is painted by the first frame that starts after it was handled, once that frame (or
  // the next marked one) is on screen.
  const paintingFrame = (t: number) => marked.find((f) => f.start >= t)
  const perPiece = handled.map((t, i) => {
    const frame = paintingFrame(t)
    return applyCosts[i]! + (frame ? toScreen(frame) : NaN)
  })
  const perPieceScript = handled.map((t, i) => {
    const frame = frames.find((f) => f.start >= t)
    return applyCosts[i]! + (frame ? frame.cost : 0)
  })
  const lastFrame = paintingFrame(handled[handled.length - 1]!)
  return {
    deltas: deltas.length,
    answerBytes: encoder.encode(answer).length,
    fullRenderMedian: quantile(fullRenders, 0.5),
    applyMedian: quantile(applyCosts, 0.5),
    applyP95: quantile(applyCosts, 0.95),
    pieceMedian: quantile(perPiece, 0.5),
    pieceP95: quantile(perPiece, 0.95),
    piecesUnseen: perPiece.filter((v) => Number.isNaN(v)).length,
    pieceScriptMedian: quantile(perPieceScript, 0.5),
    pieceScriptP95: quantile(perPieceScript, 0.95),
    frames: frames.length,
    frameMedian: quantile(frameCosts, 0.5),
    frameP95: quantile(frameCosts, 0.95),
    framesMarked: marked.length,
    framesSeen: seenMarks.filter((m) => m > idleFrames[idleFrames.length - 1]!.mark).length,
    frameScreenMedian: quantile(markedToScreen, 0.5),
    frameScreenP95: quantile(markedToScreen, 0.95),
    idleMedian: quantile(idleFrames.map((f) => f.cost), 0.5),
    idleScreenMedian: quantile(idleToScreen, 0.5),
    idleScreenP95: quantile(idleToScreen, 0.95),
    streamSeconds: (arrivals[arrivals.length - 1]! - streamStart) / 1000,
    idealSeconds: ((deltas.length - 1) * interval) / 1000,
    lateMax,
    lastPainted: lastFrame ? onScreen(lastFrame.mark) - arrivals[arrivals.length - 1]! : NaN,
    finishedAfter: finished - arrivals[arrivals.length - 1]!,
  }
})
