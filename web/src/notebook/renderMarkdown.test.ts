// DOMPurify needs a faithful DOM: happy-dom drops elements and attributes it should keep or remove.
// @vitest-environment jsdom
import { Editor } from '@tiptap/core'
import { describe, expect, it } from 'vitest'
import { codeHighlighter, highlightCodeToHtml, normalizeLanguage } from './codeHighlighter'
import { journalEditorExtensions } from './journalEditorExtensions'
import { renderMarkdown } from './renderMarkdown'

const fence = (lang: string, code: string) => '```' + lang + '\n' + code + '\n```'

describe('language choice', () => {
  it.each([
    [' C ', 'cpp'],
    ['Python', 'python'],
    ['nosuchlang', 'nosuchlang'],
  ])('normalises %s to %s', (given, normalized) => {
    expect(normalizeLanguage(given)).toBe(normalized)
  })

  it('registers the 37 common grammars', () => {
    expect(codeHighlighter.listLanguages()).toHaveLength(37)
    expect(codeHighlighter.registered('C')).toBe(true)
    expect(codeHighlighter.registered('stylus')).toBe(false)
  })

  it('highlights untagged code with an include line as cpp', () => {
    const tree = codeHighlighter.highlightAuto('#include <stdio.h>\nint main() { return MAX_PATH; }')
    expect(tree.data?.language).toBe('cpp')
  })

  it('auto-detects an unknown tag among the allowed languages, reading only its first word', () => {
    const html = renderMarkdown(fence('nosuch extra words', 'def f(x):\n    return x + 1'))
    expect(html).toContain('class="hljs language-nosuch"')
    expect(html).toContain('hljs-keyword')
  })
})

describe('symbol spans', () => {
  it.each([
    ['c', 'int a = MAX_PATH;', true],
    ['cpp', 'int a = X;', false],
    ['c', '// MAX_PATH here\nchar *s = "MAX_PATH";', false],
    ['python', 'a = MAX_PATH', false],
  ])('%s code %j has a symbol span: %s', (lang, code, expected) => {
    const html = highlightCodeToHtml(code, lang)
    expect(html.includes('<span class="hljs-symbol">MAX_PATH</span>')).toBe(expected)
  })

  it('falls back to the escaped code when nothing can be highlighted', () => {
    expect(highlightCodeToHtml('', 'c')).toBe('')
    expect(highlightCodeToHtml('<b>&', 'plaintext')).toBe('&lt;b&gt;&amp;')
  })
})

describe('glossary links in code', () => {
  it('keeps a glossary link clickable inside a highlighted code block, label shown literally', () => {
    const html = renderMarkdown(fence('c', 'int n = 0; // [<b>计数</b>](lirn-glossary:%E8%AE%A1%E6%95%B0)'))
    const doc = new DOMParser().parseFromString(html, 'text/html')
    const anchor = doc.querySelector('pre code a.lirn-glossary-link')
    expect(anchor?.getAttribute('href')).toBe('lirn-glossary:%E8%AE%A1%E6%95%B0')
    expect(anchor?.textContent).toBe('<b>计数</b>')
    expect(doc.querySelector('pre b')).toBeNull()
  })

  it('turns glossary links in inline code into anchors', () => {
    const html = renderMarkdown('see `[词](lirn-glossary:%E8%AF%8D)` here')
    expect(html).toContain('<code><a href="lirn-glossary:%E8%AF%8D" class="lirn-glossary-link">词</a></code>')
  })

  it.each([
    ['`a` then `[b](lirn-glossary:b)`', '<code>a</code> then <code><a href="lirn-glossary:b" class="lirn-glossary-link">b</a></code>'],
    ['`[a](lirn-glossary:a) [b](lirn-glossary:b)` `c`', '<code><a href="lirn-glossary:a" class="lirn-glossary-link">a</a> <a href="lirn-glossary:b" class="lirn-glossary-link">b</a></code> <code>c</code>'],
    ['`<code>` `[b](lirn-glossary:b)`', '<code>&lt;code&gt;</code> <code><a href="lirn-glossary:b" class="lirn-glossary-link">b</a></code>'],
    ['[a](lirn-glossary:a) `x`', '<a href="lirn-glossary:a">a</a> <code>x</code>'],
  ])('links only the code spans that hold glossary links: %s', (markdown, html) => {
    expect(renderMarkdown(markdown)).toBe(`<p>${html}</p>\n`)
  })
})

describe('renderMarkdown', () => {
  it('renders blank input as an empty text', () => {
    expect(renderMarkdown('  \n ')).toBe('')
  })

  it('makes back-end URLs absolute', () => {
    const html = renderMarkdown('![a](/api/projects/p/notebook/pages/x/file?path=a.png) [d](/api/x)')
    expect(html).toMatch(/<img[^>]+src="http:\/\/127\.0\.0\.1:8765\/api\/projects\/p/)
    expect(html).toContain('href="http://127.0.0.1:8765/api/x"')
  })

  it('keeps line breaks, tables and our link schemes and opens web links outside', () => {
    const html = renderMarkdown(
      'a\nb\n\n| x | y |\n|---|---|\n| 1 | 2 |\n\n[t](lirn-glossary:t) [r](lirn-reveal:%2Ftmp) [w](https://e.com)',
    )
    expect(html).toContain('a<br>b')
    expect(html).toContain('<table>')
    expect(html).toContain('href="lirn-glossary:t"')
    expect(html).toContain('href="lirn-reveal:%2Ftmp"')
    expect(html).toMatch(/href="https:\/\/e\.com" target="_blank" rel="noopener noreferrer"/)
  })

  it('nests lists of every bullet and indent width', () => {
    const html = renderMarkdown('- a\n  1. b\n     * c\n       10) d\n  2. e\n- f')
    const doc = new DOMParser().parseFromString(html, 'text/html')
    const path = (text: string) => {
      const item = [...doc.querySelectorAll('li')].find((li) => li.firstChild?.textContent?.trim() === text)
      const lists: string[] = []
      for (let el = item?.parentElement; el && el !== doc.body; el = el.parentElement) {
        if (el.tagName === 'UL' || el.tagName === 'OL') lists.push(el.tagName)
      }
      return lists.reverse().join('>')
    }
    expect(['a', 'b', 'c', 'd', 'e', 'f'].map(path)).toEqual(['UL', 'UL>OL', 'UL>OL>UL', 'UL>OL>UL>OL', 'UL>OL', 'UL'])
    expect(doc.querySelector('ol ul ol')?.getAttribute('start')).toBe('10')
  })

  it.each([
    ['<script>alert(1)</script>x', '<script'],
    ['<img src=x onerror="alert(1)">', 'onerror'],
    ['[c](javascript:alert(1))', 'javascript:'],
    ['![i](vbscript:x)', 'vbscript'],
    ['[c](JAVASCRIPT:alert(1))', 'JAVASCRIPT'],
    ['[c](https://e.com "t\\" onmouseover=\\"x")', '" onmouseover'],
    ['<iframe src="https://e.com"></iframe>', '<iframe'],
    // raw HTML nested in lists, table cells, quotes and emphasis
    ['- a\n  - b <img src=x onerror="alert(1)">', 'onerror'],
    ['| a |\n| - |\n| <img src=x onerror="alert(1)"> |', 'onerror'],
    ['| <img src=x onerror="alert(1)"> |\n| - |\n| a |', 'onerror'],
    ['> **<img src=x onerror="alert(1)">**', 'onerror'],
  ])('sanitises %s', (markdown, forbidden) => {
    expect(renderMarkdown(markdown)).not.toContain(forbidden)
  })
})

describe('beside the journal editor', () => {
  // The editor's Markdown support registers tokenizers (underline, task lists, its table check) on
  // the parser it is given, each time an editor is built.
  it('renders pages the same after editors were opened in the window', () => {
    const pages = ['a <u>under</u> b', '1. one\n2. two', '- [ ] task\n- [x] done', '| a | b |\n| - | - |\n| 1 | 2 |']
    const before = pages.map(renderMarkdown)
    for (let i = 0; i < 2; i++) {
      new Editor({ element: document.createElement('div'), extensions: journalEditorExtensions() }).destroy()
    }
    expect(pages.map(renderMarkdown)).toEqual(before)
    expect(before[0]).toBe('<p>a <u>under</u> b</p>\n')
    expect(before[1]).toBe('<ol>\n<li>one</li>\n<li>two</li>\n</ol>\n')
  })
})
