/**
 * Figures of the notebook's front end in Chromium, on a generated 100 KB journal page with code in
 * several languages and 1,000 glossary terms:
 *   - renderMarkdown: the first render, then median and 90th percentile of 21 more;
 *   - the glossary: loading the term cache of 1,000 terms, looking every term up, linking one term
 *     on the page (median of 21), and linking all 1,000 terms one after another;
 *   - the journal editor opening the page (mount to the first painted frame), median of 5.
 * Usage: node --import tsx bench/notebook_render.ts
 */
import { withComponentPage } from './componentPage.ts'

const CODE: Array<[string, string]> = [
  ['c', '#include <stdio.h>\n#define MAX_PATH 260\nint main(void) {\n  char buf[MAX_PATH];\n  printf("%s\\n", buf);\n  return 0;\n}'],
  ['python', 'def fib(n: int) -> int:\n    """Fibonacci."""\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n'],
  ['typescript', 'export async function load(id: string): Promise<number> {\n  const r = await fetch(`/api/${id}`)\n  return (await r.json()).count as number\n}'],
  ['rust', 'fn main() {\n    let v: Vec<u32> = (1..10).map(|x| x * x).collect();\n    println!("{:?}", v);\n}'],
  ['sql', 'SELECT id, title FROM pages WHERE updated_at > ? ORDER BY updated_at DESC LIMIT 20;'],
  ['bash', 'for f in *.md; do\n  echo "$f" | tr a-z A-Z\ndone'],
  ['', 'function plain() { return 42 }'],
]

function page(terms: string[]): string {
  const parts: string[] = ['# 基准页面']
  let i = 0
  while (parts.join('\n\n').length < 100_000) {
    const [lang, code] = CODE[i % CODE.length]!
    parts.push(`## 第 ${i + 1} 节 ${terms[i % terms.length]}`)
    parts.push(`这是第 ${i + 1} 段正文，**重点**与 *强调*，提到 ${terms[(i * 7) % terms.length]} 和 [链接](https://example.com/${i})。`)
    parts.push(`- 列表一 \`C:\\\\work\\\\file${i}.txt\`\n- 列表二 ${terms[(i * 13) % terms.length]}\n- 列表三`)
    parts.push('```' + lang + '\n' + code + '\n```')
    if (i % 5 === 0) parts.push('| 列 | 值 |\n| --- | --- |\n| a | 1 |\n| b | 2 |')
    i++
  }
  return parts.join('\n\n')
}

const terms = Array.from({ length: 1000 }, (_, i) => `术语${String(i).padStart(4, '0')}`)
await withComponentPage('notebook', async (tab) => {
  await tab.waitForFunction(() => typeof window.runNotebookBench === 'function')
  const figures = await tab.evaluate(([p, t]) => window.runNotebookBench(p, t), [page(terms), terms] as const)
  const ms = (v: number) => `${v.toFixed(1)} ms`
  console.log(`page: ${(figures.pageBytes! / 1024).toFixed(0)} KB, ${CODE.length} code languages`)
  console.log(`renderMarkdown: first ${ms(figures.renderCold!)}; again: median ${ms(figures.renderMedian!)}, p90 ${ms(figures.renderP90!)}`)
  console.log(`term cache of 1,000 terms: load ${ms(figures.cacheLoad!)}, all 1,000 lookups ${ms(figures.lookupsMedian!)}`)
  console.log(`linking one term on the page: median ${ms(figures.linkOneMedian!)}; all 1,000 terms one after another: ${ms(figures.linkAll!)}`)
  console.log(`journal editor opening the page: median ${ms(figures.editorMedian!)} (first ${ms(figures.editorFirst!)})`)
})
