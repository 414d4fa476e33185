// @vitest-environment jsdom
// The journal editor's round trip: a page read into the editor and written back unchanged is the
// page it read, for everything the editor lets the user save; what it cannot hold opens read-only.
import { Editor } from '@tiptap/core'
import { Marked } from 'marked'
import { afterEach, describe, expect, it } from 'vitest'
import { journalEditorExtensions } from './journalEditorExtensions'
import { unholdableMarkdown } from './journalMarkdown'

const editors: Editor[] = []
afterEach(() => editors.splice(0).forEach((editor) => editor.destroy()))

/** Reads the page into the journal editor and writes it back, as a save without edits does. */
function roundTrip(markdown: string): string {
  const editor = new Editor({
    element: document.createElement('div'),
    extensions: journalEditorExtensions(),
    content: markdown,
    contentType: 'markdown',
  })
  editors.push(editor)
  return editor.getMarkdown().trim()
}

/** The page as the editor's own Markdown reading shows it. */
const looks = (markdown: string) =>
  String(new Marked({ gfm: true, breaks: true }).parse(markdown))
    .replace(/>\s+</g, '><')
    .trim()

// Each construct as the editor writes it: reading and writing it again gives it back to the byte.
const HELD: Array<[string, string]> = [
  ['headings of every level', '# 一\n\n## 二\n\n### 三\n\n#### 四\n\n##### 五\n\n###### 六'],
  ['marks', '**粗** *斜* ~~删~~ `码` ***粗斜***'],
  ['links, the glossary link and a label with escaped brackets', '[网页](https://e.com "标题") [计数器](lirn-glossary:%E8%AE%A1%E6%95%B0%E5%99%A8) [a\\]b](lirn-glossary:a%5Db)'],
  ['an attached image and one with a title', '![截图](../附件/pg1/snip-1.png)\n\n![图](a.png "说明")'],
  ['bullet, ordered and nested lists', '- 一\n  - 二\n    - 三\n\n3. 第三\n4. 第四\n   1. 子项'],
  ['task lists with their state, nested and with a second paragraph', '- [ ] 待办\n  - [x] 已完成的子项\n- [x] 完成\n\n  补充说明'],
  ['a code block inside an ordered list item', '1. 运行：\n   ```bash\n   make test\n   ```'],
  ['a code block inside a task item', '- [ ] 试一下\n  ```js\n  x()\n  ```'],
  ['a quote, a rule and a hard break', '> 引用  \n> 第二行\n\n---\n\n第一行  \n第二行'],
  ['code blocks with and without a language, keeping blank lines and a glossary link', '```c\n#define MAX 1\n\n\nint n;\n```\n\n```\n[计数](lirn-glossary:x)\n```'],
  ['a table', '| 名称  | 数量  |\n| --- | --- |\n| 苹果  | 3   |'],
  ['escaped characters', '2 \\* 3 \\_x\\_ \\[y\\] a\\\\b \\~\\~z\\~\\~ \\`c\\`'],
  ['one empty line between paragraphs', '段落一\n\n\n\n段落二'],
  ['three empty lines and empty lines before a code block', '生命周期\n\n\n\n\n\n\n\n说明\n\n\n\n\n\n```rust\nfn main() {}\n```'],
]

describe('the journal editor keeps what it holds', () => {
  it.each(HELD)('%s', (_name, markdown) => {
    expect(unholdableMarkdown(markdown)).toBeNull()
    expect(roundTrip(markdown)).toBe(markdown)
  })

  it('writes empty paragraphs as empty lines, never as "&nbsp;", and reads old "&nbsp;" lines as empty paragraphs', () => {
    const editor = new Editor({
      element: document.createElement('div'),
      extensions: journalEditorExtensions(),
      content: {
        type: 'doc',
        content: [
          { type: 'paragraph', content: [{ type: 'text', text: 'a' }] },
          { type: 'paragraph' },
          { type: 'paragraph' },
          { type: 'codeBlock', attrs: { language: 'rust' }, content: [{ type: 'text', text: 'x' }] },
        ],
      },
    })
    editors.push(editor)
    const written = editor.getMarkdown()
    expect(written).toBe('a\n\n\n\n\n\n```rust\nx\n```')
    expect(roundTrip(written)).toBe(written)
    expect(roundTrip('生命周期\n\n\n\n&nbsp;\n\n```rust\nfn main() {}\n```')).toBe('生命周期\n\n\n\n\n\n```rust\nfn main() {}\n```')
  })
})

// Other spellings of the same page: written in the editor's spelling, looking the same.
const RESPELLED: Array<[string, string]> = [
  ['star bullets and underscores', '* _斜_ __粗__\n* 二'],
  ['a setext heading and a star rule', '标题\n===\n\n***'],
  ['an indented code block', '说明\n\n    code'],
  ['a tilde fence', '~~~\ncode\n~~~'],
  ['a single line break', '第一行\n第二行'],
  ['a bare web address', '见 https://e.com/a_b'],
  ['a reference-free autolink', '<https://e.com>'],
  ['an ordered list with ")" and repeated numbers', '1) 一\n1) 二'],
  ['ampersands and angle brackets in text', 'a & b, 1 < 2 > 0, &amp; &lt;'],
  ['Windows line ends', '一\r\n\r\n二'],
  ['a table written tightly', '| a | b |\n|:--|--:|\n| 1 | `x\\|y` |'],
  ['extra blank lines', '一\n\n\n二'],
]

describe('the journal editor keeps the meaning of other spellings', () => {
  it.each(RESPELLED)('%s', (_name, markdown) => {
    expect(unholdableMarkdown(markdown)).toBeNull()
    const written = roundTrip(markdown)
    expect(looks(written)).toBe(looks(markdown))
    expect(roundTrip(written)).toBe(written)
  })
})

// What the editor has no place for: such a page opens read-only.
const UNHOLDABLE: Array<[string, string, string]> = [
  ['a footnote', '文本[^1]\n\n[^1]: 脚注', 'footnote'],
  ['a link reference definition', '[文档][d]\n\n[d]: https://e.com', 'definition'],
  ['an HTML block', '<details>\n<summary>概要</summary>\n\n内容\n\n</details>', 'html'],
  ['inline HTML', 'H<sub>2</sub>O', 'html'],
  ['an HTML comment', '前 <!-- 备注 --> 后', 'html'],
  ['an unclosed HTML block start', '<div\n  class="x">', 'html'],
  ['a named character reference', '版权 &copy; 与 a&nbsp;b', 'entity'],
  ['an ordered task item', '1. [ ] 有序待办', 'ordered-task'],
  ['a linked image', '[![图](a.png)](https://e.com)', 'linked-image'],
  ['a link target in angle brackets', '[文件](<my file.md>)', 'angle-target'],
  ['an escaped heading mark', '第一行\n\\# 不是标题', 'escaped-marker'],
  ['an escaped list mark', '\\- 不是列表\n\n1\\. 也不是', 'escaped-marker'],
  ['a list starting at zero', '0. 零\n1. 一', 'zero-start'],
  ['a fence of four backticks', '````\n```\n内层\n```\n````', 'long-fence'],
  ['backticks inside a tilde fence', '~~~\n```\n~~~', 'long-fence'],
  ['a table inside a list item', '- 表：\n  | a | b |\n  | --- | --- |\n  | 1 | 2 |', 'nested-table'],
]

describe('a page the editor cannot hold', () => {
  it.each(UNHOLDABLE)('is recognised: %s', (_name, markdown, reason) => {
    expect(unholdableMarkdown(markdown)).toBe(reason)
  })

  it.each([
    ['inside a code span', '用 `<div>` 与 `&copy;` 与 `[^1]`'],
    ['inside a code block', '```html\n<details>&copy;</details>\n[^1]: x\n```'],
    ['an autolink and comparisons', '<https://e.com> <a@b.cn> 1 < 2 and a<b'],
    ['the old empty-line mark on its own line', '一\n\n&nbsp;\n\n二'],
    ['numeric references and the four the editor knows', '&#20013; &#x4e2d; &amp; &lt; &gt; &quot;'],
  ])('is not mistaken: %s', (_name, markdown) => {
    expect(unholdableMarkdown(markdown)).toBeNull()
  })
})
