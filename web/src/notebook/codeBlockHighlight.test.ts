// @vitest-environment jsdom
import { Editor } from '@tiptap/core'
import CodeBlockLowlight from '@tiptap/extension-code-block-lowlight'
import { Table } from '@tiptap/extension-table'
import type { MarkdownTokenizer } from '@tiptap/core'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { marked } from 'marked'
import { codeHighlighter } from './codeHighlighter'
import { journalEditorExtensions, tableStart } from './journalEditorExtensions'
import { renderMarkdown } from './renderMarkdown'

const PAGE = [
  '# 标题',
  '```c\n#define MAX_PATH 260\nint main(void) { return MAX_PATH; }\n```',
  '正文',
  '```python\ndef f(x):\n    return "s" + x\n```',
  '```\nSELECT id FROM pages WHERE id = 1;\n```',
].join('\n\n')
// Enough text to take the code blocks after it past the screens an opened page shows.
const LEAD = Array.from({ length: 60 }, (_, i) => `第 ${i + 1} 段`).join('\n\n')

const editors: Editor[] = []
afterEach(() => {
  editors.splice(0).forEach((editor) => editor.destroy())
  vi.unstubAllGlobals()
})

function journalEditor(markdown: string, onUpdate = () => {}): Editor {
  const editor = new Editor({
    element: document.body.appendChild(document.createElement('div')),
    extensions: journalEditorExtensions(),
    content: markdown,
    contentType: 'markdown',
    onUpdate,
  })
  editors.push(editor)
  return editor
}

/** The same page with the stock lowlight extension in place of ours. */
function stockEditor(markdown: string): Editor {
  const extensions = journalEditorExtensions().map((extension) =>
    extension.name === 'codeBlock' ? CodeBlockLowlight.configure({ lowlight: codeHighlighter }) : extension,
  )
  const editor = new Editor({
    element: document.body.appendChild(document.createElement('div')),
    extensions,
    content: markdown,
    contentType: 'markdown',
  })
  editors.push(editor)
  return editor
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
const codeHtml = (editor: Editor) => Array.from(editor.view.dom.querySelectorAll('pre'), (pre) => pre.innerHTML)

/** An intersection observer the test drives by hand. */
function stubIntersectionObserver() {
  const observers: Array<{ callback: IntersectionObserverCallback; targets: Set<Element> }> = []
  class FakeObserver {
    private readonly entry: { callback: IntersectionObserverCallback; targets: Set<Element> }
    constructor(callback: IntersectionObserverCallback) {
      this.entry = { callback, targets: new Set() }
      observers.push(this.entry)
    }
    observe(target: Element) {
      this.entry.targets.add(target)
    }
    unobserve(target: Element) {
      this.entry.targets.delete(target)
    }
    disconnect() {
      this.entry.targets.clear()
    }
  }
  vi.stubGlobal('IntersectionObserver', FakeObserver)
  return {
    show(target: Element, isIntersecting = true) {
      for (const { callback, targets } of observers) {
        if (targets.has(target)) callback([{ target, isIntersecting } as IntersectionObserverEntry], {} as IntersectionObserver)
      }
    },
  }
}

describe('journal code blocks', () => {
  it('highlight exactly as the stock lowlight extension does', async () => {
    const ours = journalEditor(PAGE)
    await settle()
    const stock = codeHtml(stockEditor(PAGE))
    expect(stock.join('')).toContain('hljs-keyword')
    expect(codeHtml(ours)).toEqual(stock)
  })

  it('colour the blocks of the first screens with the page, leaving the text, the history and the rest alone', () => {
    stubIntersectionObserver()
    const onUpdate = vi.fn()
    const editor = journalEditor(`${PAGE}\n\n${LEAD}\n\n\`\`\`c\nint far = MAX_PATH;\n\`\`\``, onUpdate)
    const html = codeHtml(editor)
    expect(html.slice(0, 3)).toEqual(codeHtml(stockEditor(PAGE)))
    expect(html[3]).not.toContain('hljs-')
    expect(onUpdate).not.toHaveBeenCalled()
    expect(editor.can().undo()).toBe(false)
  })

  it('highlight only blocks on screen, then follow edits without touching the text or the history', async () => {
    const screen = stubIntersectionObserver()
    const onUpdate = vi.fn()
    const editor = journalEditor(`${LEAD}\n\n${PAGE}`, onUpdate)
    await settle()
    const blocks = () => Array.from(editor.view.dom.querySelectorAll('pre'))
    expect(codeHtml(editor).some((html) => html.includes('hljs-'))).toBe(false)

    screen.show(blocks()[1]!)
    await settle()
    const [first, second, third] = codeHtml(editor)
    expect(second).toEqual(codeHtml(stockEditor(PAGE))[1])
    expect(first).not.toContain('hljs-')
    expect(third).not.toContain('hljs-')
    expect(onUpdate).not.toHaveBeenCalled()
    expect(editor.can().undo()).toBe(false)

    // Typing a keyword into the shown block colours it at once.
    let at = -1
    editor.state.doc.descendants((node, pos) => {
      if (node.isText && node.text?.startsWith('def f')) at = pos
    })
    expect(at).toBeGreaterThan(-1)
    editor.chain().insertContentAt(at, 'import os\n').run()
    await settle()
    expect(blocks()[1]!.innerHTML).toMatch(/<span class="hljs-keyword">import<\/span> os/)
    expect(editor.can().undo()).toBe(true)
  })
})

describe('glossary links inside code blocks', () => {
  it('show by their label on open and after edits of the block', () => {
    const editor = journalEditor('```\nsee [缓存](lirn-glossary:cache) here\n```\n\n正文')
    const labels = () => Array.from(editor.view.dom.querySelectorAll('.lirn-glossary-code-md'), (el) => el.getAttribute('data-label'))
    expect(labels()).toEqual(['缓存'])
    let end = -1
    editor.state.doc.descendants((node, pos) => {
      if (node.isText && node.text?.endsWith(' here')) end = pos + node.text.length
    })
    editor.chain().insertContentAt(end, ' [锁](lirn-glossary:lock)').run()
    expect(labels()).toEqual(['缓存', '锁'])
    editor.commands.setTextSelection(editor.state.doc.content.size - 1)
    expect(labels()).toEqual(['缓存', '锁'])
  })
})

describe("the journal editor's Markdown parser", () => {
  it('is its own: opening editors leaves the page renderer as it was', () => {
    const page = 'a <u>b</u> c\n\n3. x\n4. y\n\n| k | v |\n| --- | --- |\n| 1 | 2 |'
    const rendered = renderMarkdown(page)
    const editors = [journalEditor(page), journalEditor(page)]
    expect(renderMarkdown(page)).toBe(rendered)
    expect(marked.defaults.extensions ?? null).toBeNull()
    for (const editor of editors) {
      const json = JSON.stringify(editor.getJSON())
      expect(json).toContain('"underline"')
      expect(json).toContain('"orderedList","attrs":{"start":3')
      expect(json).toContain('"tableHeader"')
    }
  })
})

describe('tableStart', () => {
  const stock = (Table.config.markdownTokenizer as MarkdownTokenizer).start as (src: string) => number
  it.each([
    '| a | b |\n| --- | --- |\n| 1 | 2 |',
    '| a |\n|---|',
    'a | b\n--- | ---',
    '| a | b |\n| --- | --- |',
    'text\n| --- |',
    '| a |\nno separator',
    '| a |',
    '',
    '\n| - |',
    'a\n---\n| x |',
    '| a |\n| :-: |\nrest\n\nmore',
  ])('answers like the stock check for %j', (src) => {
    expect(tableStart(src)).toBe(stock(src))
  })
})
