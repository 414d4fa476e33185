/**
 * The AI sidebar's streamed answer, in WebKitGTK and in Chromium (bench/enginePage.ts): an answer
 * of 20 KB (--answer-kb) with code blocks in several languages arrives as 2,000 pieces
 * (--pieces) at 200 a second into one answer row, as the panel applies the stream's deltas.
 * Prints, per engine, the cost of handling a piece; every frame while the answer grows, from its
 * start to its pixels on screen (and to the end of the page's work on it); a piece's handling plus
 * the frame that first shows it, up to the screen (the time to apply one piece and paint it; the
 * wait for the next frame is neither); and whether the view keeps up with the pieces.
 * The panel runs whole; only the page's fetch is replaced by answers made in the page.
 * Usage: node --import tsx bench/chat_stream.ts <build folder> [--answer-kb N] [--pieces N]
 *        [--engines webkit,chromium]
 */
import { parseArgs } from 'node:util'
import { buildBenchPage, ENGINE_NAMES, runInEngine, type Engine } from './enginePage.ts'
import { loadAverage, printFigures } from './figures.ts'

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: { 'answer-kb': { type: 'string', default: '20' }, pieces: { type: 'string', default: '2000' }, engines: { type: 'string', default: 'webkit,chromium' } },
})
if (positionals[0]) process.env.LIRN_BUILD = positionals[0]
const engines = options.engines.split(',') as Engine[]
const RATE = 200

/** What the page (bench/chat_stream/entry.ts) gets. */
export interface ChatStreamArgs {
  answer: string
  deltas: string[]
  ratePerSecond: number
}

const CODE: Array<[string, string]> = [
  ['c', '#include <stdio.h>\n#define MAX_PATH 260\nint main(void) {\n  char buf[MAX_PATH];\n  printf("%s\\n", buf);\n  return 0;\n}'],
  ['python', 'def fib(n: int) -> int:\n    """Fibonacci."""\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n\nprint([fib(i) for i in range(10)])'],
  ['typescript', 'export async function load(id: string): Promise<number> {\n  const r = await fetch(`/api/${id}`)\n  return (await r.json()).count as number\n}'],
  ['bash', 'for f in *.md; do\n  echo "$f" | tr a-z A-Z\ndone'],
  ['sql', 'SELECT id, title FROM pages\nWHERE updated_at > ?\nORDER BY updated_at DESC LIMIT 20;'],
]

function answer(bytes: number): string {
  const parts: string[] = ['## 回答概要']
  let size = 0
  let i = 0
  while (size < bytes) {
    const [lang, code] = CODE[i % CODE.length]!
    const section = [
      `第 ${i + 1} 步：先读取配置，再调用 **接口** 处理 \`item_${i}\`，注意 *边界* 情况与错误处理。`,
      `- 要点一：检查输入\n- 要点二：记录日志\n- 要点三：返回结果 ${i}`,
      '```' + lang + '\n' + code + '\n```',
    ]
    parts.push(...section)
    size += Buffer.byteLength(section.join('\n\n')) + 2
    i++
  }
  parts.push('以上步骤完成后即可得到结果。（完）')
  return parts.join('\n\n')
}

/** Cuts the text into `count` pieces of about equal length (code points, never inside one). */
function pieces(text: string, count: number): string[] {
  const chars = Array.from(text)
  const out: string[] = []
  for (let i = 0; i < count; i++) out.push(chars.slice(Math.floor((i * chars.length) / count), Math.floor(((i + 1) * chars.length) / count)).join(''))
  return out
}

const text = answer(Number(options['answer-kb']) * 1024)
const args: ChatStreamArgs = { answer: text, deltas: pieces(text, Number(options.pieces)), ratePerSecond: RATE }
const page = await buildBenchPage('chat_stream')
const results = new Map<Engine, Record<string, number>>()
try {
  console.log(`load average before: ${loadAverage()}`)
  for (const engine of engines) results.set(engine, await runInEngine<Record<string, number>>(engine, page, args))
  console.log(`load average after: ${loadAverage()}`)
} finally {
  page.remove()
}

const first = results.get(engines[0]!)!
const kb = (first.answerBytes! / 1024).toFixed(1)
console.log(`answer: ${kb} KB with code in ${CODE.length} languages, as ${first.deltas} pieces at ${RATE} a second into the sidebar panel`)
const webkit = results.get('webkit')
const chromium = results.get('chromium')
const figure = (measure: string, key: string, target?: number) =>
  webkit ? { measure, webkit: webkit[key]!, chromium: chromium?.[key], target } : { measure: `${measure} (Chromium)`, webkit: chromium![key]! }
printFigures([
  figure(`chat ${kb} KB: a piece handled and painted (on screen), median`, 'pieceMedian', 4),
  figure(`chat ${kb} KB: a piece handled and painted (on screen), p95`, 'pieceP95', 16),
  figure(`chat ${kb} KB: a piece handled (read and parsed), median`, 'applyMedian'),
  figure(`chat ${kb} KB: a piece handled, p95`, 'applyP95'),
  figure(`chat ${kb} KB: frames while streaming, start to on screen, median`, 'frameScreenMedian'),
  figure(`chat ${kb} KB: frames while streaming, start to on screen, p95`, 'frameScreenP95'),
  figure(`chat ${kb} KB: frames while streaming, start to the end of the page's work, median`, 'frameMedian'),
  figure(`chat ${kb} KB: frames while streaming, start to the end of the page's work, p95`, 'frameP95'),
  figure(`chat ${kb} KB: a piece handled and painted, up to the end of the page's work (no screen), median`, 'pieceScriptMedian'),
  figure(`chat ${kb} KB: frames changing only the marker (the engine's floor), start to on screen, median`, 'idleScreenMedian'),
  figure(`chat ${kb} KB: the last piece on screen after it arrived`, 'lastPainted'),
  figure(`chat ${kb} KB: the whole answer rendered at once (median of 9)`, 'fullRenderMedian'),
])
for (const [engine, f] of results) {
  console.log(
    `${ENGINE_NAMES[engine]}: pieces arrived over ${f.streamSeconds!.toFixed(2)} s (schedule ${f.idealSeconds!.toFixed(2)} s, worst arrival ${f.lateMax!.toFixed(1)} ms late); ` +
      `${f.frames} frames, ${f.framesMarked} marked, ${f.framesSeen} seen on screen; ${f.piecesUnseen} pieces without a frame seen`,
  )
}
