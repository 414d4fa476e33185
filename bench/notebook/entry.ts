// The page of the notebook benchmark: the renderer, term linking and the journal editor, timed in
// the browser on a generated page.
import { createApp, h, ref } from 'vue'
import {
  invalidateGlossaryTermCache,
  linkifyTermInMarkdown,
  loadGlossaryTermCache,
  lookupGlossaryTerm,
} from '../../web/src/notebook/glossary'
import NotebookJournalEditor from '../../web/src/notebook/NotebookJournalEditor.vue'
import { renderMarkdown } from '../../web/src/notebook/renderMarkdown'

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!

function time(run: () => void, times: number): number[] {
  const out: number[] = []
  for (let i = 0; i < times; i++) {
    const start = performance.now()
    run()
    out.push(performance.now() - start)
  }
  return out
}

async function openEditor(markdown: string): Promise<number> {
  const host = document.getElementById('editor')!
  const start = performance.now()
  const app = createApp({ setup: () => () => h(NotebookJournalEditor, { modelValue: ref(markdown).value, projectId: 'p', pageId: 'pg' }) })
  app.mount(host)
  await new Promise<void>((resolve) => {
    const check = () => (host.querySelector('.notebook-journal-editor__surface > *') ? resolve() : requestAnimationFrame(check))
    check()
  })
  await new Promise((r) => requestAnimationFrame(() => r(null)))
  const elapsed = performance.now() - start
  app.unmount()
  return elapsed
}

declare global {
  interface Window {
    runNotebookBench(page: string, terms: string[]): Promise<Record<string, number>>
  }
}

window.runNotebookBench = async (page, terms) => {
  const coldStart = performance.now()
  renderMarkdown(page) // first use: grammars and marked set up, code blocks highlighted
  const cold = performance.now() - coldStart
  const render = time(() => renderMarkdown(page), 21)

  // A glossary of 1,000 terms, served to the term cache as the back end would.
  const entries = terms.map((term, i) => ({ id: `g${i}`, term, explanation: `**${term}** 的解释`, source: '' }))
  const realFetch = window.fetch
  window.fetch = async () => new Response(JSON.stringify({ entries, folders: [] }), { status: 200 })
  invalidateGlossaryTermCache()
  const cacheStart = performance.now()
  await loadGlossaryTermCache()
  const cacheLoad = performance.now() - cacheStart
  window.fetch = realFetch
  const lookups = time(() => terms.forEach((t) => lookupGlossaryTerm(t)), 11)
  const context = '这一段提到了术语 0500 以及它的上下文'
  const linkOne = time(() => linkifyTermInMarkdown(page, terms[500]!, '', context), 21)
  const linkAllStart = performance.now()
  let linked = page
  for (const term of terms) linked = linkifyTermInMarkdown(linked, term, '', '')
  const linkAll = performance.now() - linkAllStart

  const editor: number[] = []
  for (let i = 0; i < 5; i++) editor.push(await openEditor(page))

  return {
    pageBytes: new TextEncoder().encode(page).length,
    renderCold: cold,
    renderMedian: median(render),
    renderP90: [...render].sort((a, b) => a - b)[Math.floor(render.length * 0.9)]!,
    cacheLoad,
    lookupsMedian: median(lookups),
    linkOneMedian: median(linkOne),
    linkAll,
    editorMedian: median(editor),
    editorFirst: editor[0]!,
  }
}
