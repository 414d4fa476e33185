// The page of the notebook benchmark: the renderer, term linking and the journal editor, timed in
// the engine on a generated page; the editor's opening until its pixels are on screen.
import { createApp, h, ref } from 'vue'
import type { BenchPages } from '../notebook_render'
import { markFrame, paintedAt, runBench } from '../pageFrames'
import {
  invalidateGlossaryTermCache,
  linkifyTermInMarkdown,
  loadGlossaryTermCache,
  lookupGlossaryTerm,
} from '../../web/src/notebook/glossary'
import NotebookJournalEditor from '../../web/src/notebook/NotebookJournalEditor.vue'
import { renderMarkdown } from '../../web/src/notebook/renderMarkdown'

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!
const p90 = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length * 0.9)]!

function time(run: () => void, times: number): number[] {
  const out: number[] = []
  for (let i = 0; i < times; i++) {
    const start = performance.now()
    run()
    out.push(performance.now() - start)
  }
  return out
}

// Open means readable: the page drawn and the code blocks on screen highlighted (the editor
// highlights code blocks as they come into view, those of the first screens with the page).
function pageShown(host: HTMLElement): boolean {
  const surface = host.querySelector('.notebook-journal-editor__surface')
  if (!surface?.firstElementChild) return false
  const onScreen = (el: Element) => {
    const box = el.getBoundingClientRect()
    return box.bottom > 0 && box.top < window.innerHeight
  }
  const blocks = [...surface.querySelectorAll('pre')].filter(onScreen)
  return blocks.every((pre) => pre.querySelector('[class*="hljs-"]'))
}

/** From the mount to the first frame on screen that shows the page readable. */
async function openEditor(markdown: string): Promise<number> {
  const host = document.getElementById('editor')!
  const start = performance.now()
  const app = createApp({ setup: () => () => h(NotebookJournalEditor, { modelValue: ref(markdown).value, projectId: 'p', pageId: 'pg' }) })
  app.mount(host)
  // Checked in each frame's callbacks: the frame that finds the page readable is the one that
  // paints it, and paints its marker with it.
  const frame = await new Promise<number>((resolve) => {
    const check = () => (pageShown(host) ? resolve(markFrame()) : requestAnimationFrame(check))
    requestAnimationFrame(check)
  })
  const elapsed = (await paintedAt(frame)) - start
  app.unmount()
  return elapsed
}


runBench(async ({ same: page, fresh, terms, runs, editorRuns }: BenchPages) => {
  const coldStart = performance.now()
  renderMarkdown(page) // first use: grammars and marked set up, code blocks highlighted
  const cold = performance.now() - coldStart
  // Cold: every run gets a page none of whose code blocks has been highlighted before.
  const renderCold = fresh.map((variant) => time(() => renderMarkdown(variant), 1)[0]!)
  const render = time(() => renderMarkdown(page), runs)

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
  const linkOne = time(() => linkifyTermInMarkdown(page, terms[500]!, '', context), runs)
  const linkAllStart = performance.now()
  let linked = page
  for (const term of terms) linked = linkifyTermInMarkdown(linked, term, '', '')
  const linkAll = performance.now() - linkAllStart
  // The page with its 1,000 terms linked, rendered: glossary anchors through the renderer's passes.
  const linkedFresh = fresh.map((_, run) => linked.replaceAll('版本 same-', `版本 l${run}-`))
  const linkedCold = linkedFresh.map((variant) => time(() => renderMarkdown(variant), 1)[0]!)
  const linkedWarm = time(() => renderMarkdown(linked), runs)

  const editor: number[] = []
  for (let i = 0; i < editorRuns; i++) editor.push(await openEditor(page))

  return {
    pageBytes: new TextEncoder().encode(page).length,
    codeBlocks: page.split('```').length / 2 - 0.5,
    linkedBytes: new TextEncoder().encode(linked).length,
    renderFirst: cold,
    renderColdMedian: median(renderCold),
    renderColdP90: p90(renderCold),
    renderMedian: median(render),
    renderP90: p90(render),
    linkedColdMedian: median(linkedCold),
    linkedWarmMedian: median(linkedWarm),
    cacheLoad,
    lookupsMedian: median(lookups),
    linkOneMedian: median(linkOne),
    linkAll,
    editorMedian: median(editor),
    editorFirst: editor[0]!,
  }
})
