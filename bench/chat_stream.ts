/**
 * The AI sidebar's streamed answer in Chromium: a 20 KB answer with code blocks in several
 * languages arrives as 2,000 pieces at 200 a second into one answer row, as the panel applies the
 * stream's deltas. Prints the cost of handling a piece, the cost of every frame from its start to
 * the end of its paint while the answer grows, a piece's handling plus the frame that first shows
 * it (the time to apply one piece and paint it; the wait for the next frame is neither), and
 * whether the view keeps up with the pieces.
 * The panel runs whole; only the page's fetch is replaced by answers made in the page.
 * Usage: node --import tsx bench/chat_stream.ts
 */
import { withComponentPage } from './componentPage.ts'

const CODE: Array<[string, string]> = [
  ['c', '#include <stdio.h>\n#define MAX_PATH 260\nint main(void) {\n  char buf[MAX_PATH];\n  printf("%s\\n", buf);\n  return 0;\n}'],
  ['python', 'def fib(n: int) -> int:\n    """Fibonacci."""\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n\nprint([fib(i) for i in range(10)])'],
  ['typescript', 'export async function load(id: string): Promise<number> {\n  const r = await fetch(`/api/${id}`)\n  return (await r.json()).count as number\n}'],
  ['bash', 'for f in *.md; do\n  echo "$f" | tr a-z A-Z\ndone'],
  ['sql', 'SELECT id, title FROM pages\nWHERE updated_at > ?\nORDER BY updated_at DESC LIMIT 20;'],
]

function answer(bytes: number): string {
  const parts: string[] = ['## 回答概要']
  let i = 0
  while (Buffer.byteLength(parts.join('\n\n')) < bytes) {
    const [lang, code] = CODE[i % CODE.length]!
    parts.push(`第 ${i + 1} 步：先读取配置，再调用 **接口** 处理 \`item_${i}\`，注意 *边界* 情况与错误处理。`)
    parts.push(`- 要点一：检查输入\n- 要点二：记录日志\n- 要点三：返回结果 ${i}`)
    parts.push('```' + lang + '\n' + code + '\n```')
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

const text = answer(20_500)
await withComponentPage('chat_stream', async (tab) => {
  await tab.waitForFunction(() => typeof window.runChatStreamBench === 'function')
  const f = await tab.evaluate(([a, d]) => window.runChatStreamBench(a, d, 200), [text, pieces(text, 2000)] as const)
  const ms = (v: number) => `${v.toFixed(2)} ms`
  console.log(`answer: ${(f.answerBytes! / 1024).toFixed(1)} KB with code in ${CODE.length} languages, as ${f.deltas} pieces at 200 a second into the sidebar panel`)
  console.log(`a piece handled (read and parsed; the panel applies a frame's pieces in that frame): median ${ms(f.applyMedian!)}, p95 ${ms(f.applyP95!)}`)
  console.log(`frames while streaming (start to end of paint: the frame's pieces applied, the answer drawn): ${f.frames} frames, median ${ms(f.frameMedian!)}, p95 ${ms(f.frameP95!)}`)
  console.log(`for reference, frames of the same page while nothing changes: median ${ms(f.idleMedian!)}, p95 ${ms(f.idleP95!)}`)
  console.log(`a piece handled and painted (its handling plus the whole frame that first shows it): median ${ms(f.pieceMedian!)}, p95 ${ms(f.pieceP95!)}`)
  console.log(`keeping up: pieces arrived over ${f.streamSeconds!.toFixed(2)} s (schedule ${f.idealSeconds!.toFixed(2)} s, worst arrival ${ms(f.lateMax!)} late); the last piece was painted ${ms(f.lastPainted!)} after it arrived; the final answer was in place ${ms(f.finishedAfter!)} after it`)
  console.log(`for comparison, the whole answer rendered at once: ${ms(f.fullRenderMedian!)} (median of 9)`)
})
