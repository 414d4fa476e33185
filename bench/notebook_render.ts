/**
 * Figures of the notebook's front end in Chromium, on a generated journal page of 100 KB in UTF-8
 * with code in several languages and 1,000 glossary terms:
 *   - renderMarkdown: the first render in the window; cold renders (21 runs, each on a page whose
 *     code no earlier run highlighted, so the highlight cache does not help), also with every code
 *     block of the page different; warm renders (the same page 21 times);
 *   - the glossary: loading the term cache of 1,000 terms, looking every term up, linking one term
 *     on the page (median of 21), linking all 1,000 terms one after another, and rendering the page
 *     with those 1,000 links (cold and warm, 21 runs each);
 *   - the journal editor opening the page (mount to the frame after the page is drawn and the code
 *     blocks on screen are highlighted), median of 5.
 * Usage: node --import tsx bench/notebook_render.ts
 */
import { loadavg } from 'node:os'
import { withComponentPage } from './componentPage.ts'
import type { BenchPages } from './notebook/entry.ts'

// Language, code, line comment.
const CODE: Array<[string, string, string]> = [
  ['c', '#include <stdio.h>\n#define MAX_PATH 260\nint main(void) {\n  char buf[MAX_PATH];\n  printf("%s\\n", buf);\n  return 0;\n}', '//'],
  ['python', 'def fib(n: int) -> int:\n    """Fibonacci."""\n    return n if n < 2 else fib(n - 1) + fib(n - 2)', '#'],
  ['typescript', 'export async function load(id: string): Promise<number> {\n  const r = await fetch(`/api/${id}`)\n  return (await r.json()).count as number\n}', '//'],
  ['rust', 'fn main() {\n    let v: Vec<u32> = (1..10).map(|x| x * x).collect();\n    println!("{:?}", v);\n}', '//'],
  ['sql', 'SELECT id, title FROM pages WHERE updated_at > ? ORDER BY updated_at DESC LIMIT 20;', '--'],
  ['bash', 'for f in *.md; do\n  echo "$f" | tr a-z A-Z\ndone', '#'],
  ['', 'function plain() { return 42 }', '//'],
]

const PAGE_BYTES = 100 * 1024
const utf8 = new TextEncoder()
const utf8Bytes = (text: string) => utf8.encode(text).length

/**
 * The generated page: sections with a heading, a paragraph with a link, a list with inline code and
 * a code block (the 7 snippets above in turn), a table every fifth section, glossary terms in the
 * text. Each code block ends with a comment naming `version(section)`, which lets a run change the
 * code without changing the page's shape.
 */
function page(terms: string[], version: (section: number) => string): string {
  const parts: string[] = ['# 基准页面']
  let i = 0
  // 100 KB as the page is stored: UTF-8 bytes, not characters (the Chinese text takes three bytes
  // a character, so 100,000 characters would be a 127 KB page).
  while (utf8Bytes(parts.join('\n\n')) < PAGE_BYTES) {
    const [lang, code, comment] = CODE[i % CODE.length]!
    parts.push(`## 第 ${i + 1} 节 ${terms[i % terms.length]}`)
    parts.push(`这是第 ${i + 1} 段正文，**重点**与 *强调*，提到 ${terms[(i * 7) % terms.length]} 和 [链接](https://example.com/${i})。`)
    parts.push(`- 列表一 \`C:\\\\work\\\\file${i}.txt\`\n- 列表二 ${terms[(i * 13) % terms.length]}\n- 列表三`)
    parts.push('```' + lang + '\n' + code + `\n${comment} 版本 ${version(i)}` + '\n```')
    if (i % 5 === 0) parts.push('| 列 | 值 |\n| --- | --- |\n| a | 1 |\n| b | 2 |')
    i++
  }
  return parts.join('\n\n')
}

const terms = Array.from({ length: 1000 }, (_, i) => `术语${String(i).padStart(4, '0')}`)
const runs = Array.from({ length: 21 }, (_, run) => run)
const pages: BenchPages = {
  same: page(terms, () => 'same'),
  fresh: runs.map((run) => page(terms, () => `r${run}`)),
  distinct: runs.map((run) => page(terms, (section) => `d${run}-${section}`)),
}
await withComponentPage('notebook', async (tab) => {
  await tab.waitForFunction(() => typeof window.runNotebookBench === 'function')
  const figures = await tab.evaluate(([p, t]) => window.runNotebookBench(p, t), [pages, terms] as const)
  const ms = (v: number) => `${v.toFixed(1)} ms`
  const kb = (v: number) => `${(v / 1024).toFixed(0)} KB`
  console.log(`load average: ${loadavg().map((v) => v.toFixed(2)).join(' ')}`)
  console.log(`page: ${kb(figures.pageBytes!)}, ${figures.codeBlocks} code blocks in ${CODE.length} languages (the same ${CODE.length} snippets in turn)`)
  console.log(`renderMarkdown, first in the window (set-up included): ${ms(figures.renderFirst!)}`)
  console.log(`renderMarkdown, cold (no block highlighted before): median ${ms(figures.renderColdMedian!)}, p90 ${ms(figures.renderColdP90!)}`)
  console.log(`renderMarkdown, cold, every code block different: median ${ms(figures.renderDistinctMedian!)}`)
  console.log(`renderMarkdown, warm (the same page again): median ${ms(figures.renderMedian!)}, p90 ${ms(figures.renderP90!)}`)
  console.log(`glossary: term cache of 1,000 terms loaded in ${ms(figures.cacheLoad!)}, all 1,000 lookups ${ms(figures.lookupsMedian!)}`)
  console.log(`glossary linking: one term on the page ${ms(figures.linkOneMedian!)} (median); all 1,000 terms one after another ${ms(figures.linkAll!)}`)
  console.log(`renderMarkdown of the page with 1,000 terms linked (${kb(figures.linkedBytes!)}): cold median ${ms(figures.linkedColdMedian!)}, warm median ${ms(figures.linkedWarmMedian!)}`)
  console.log(`journal editor opening the page (code on screen highlighted): median ${ms(figures.editorMedian!)} (first ${ms(figures.editorFirst!)})`)
})
