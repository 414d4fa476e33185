// The journal editor's extensions: rich text over Markdown, highlighted code blocks, tables,
// links (our glossary and reveal schemes included), block images, task lists, and glossary links
// inside code shown by their label. What a page holds beyond them is found by journalMarkdown.ts.
import { Extension, type MarkdownTokenizer } from '@tiptap/core'
import Image from '@tiptap/extension-image'
import { OrderedList, TaskItem, TaskList } from '@tiptap/extension-list'
import { Paragraph } from '@tiptap/extension-paragraph'
import { Table, TableKit } from '@tiptap/extension-table'
import { Placeholder } from '@tiptap/extensions'
import { Markdown } from '@tiptap/markdown'
import { Plugin, PluginKey } from '@tiptap/pm/state'
import { Decoration, DecorationSet } from '@tiptap/pm/view'
import type { Node as PmNode } from '@tiptap/pm/model'
import StarterKit from '@tiptap/starter-kit'
import { Marked, type marked } from 'marked'
import { JournalCodeBlock } from './codeBlockHighlight'
import { codeHighlighter } from './codeHighlighter'
import { glossaryCodeLinkPattern } from './renderMarkdown'

function glossaryDecorations(doc: PmNode): DecorationSet {
  const decorations: Decoration[] = []
  doc.descendants((node, pos) => {
    // Other text blocks hold no code blocks: the walk stays at the level of blocks.
    if (node.type.name !== 'codeBlock') return !node.isTextblock
    const text = node.textContent
    if (!text.includes('lirn-glossary:')) return false
    for (const match of text.matchAll(glossaryCodeLinkPattern)) {
      const from = pos + 1 + (match.index ?? 0)
      decorations.push(
        Decoration.inline(from, from + match[0].length, {
          class: 'lirn-glossary-code-md',
          'data-label': match[1] ?? '',
          title: match[2] ?? '',
        }),
      )
    }
    return false
  })
  return DecorationSet.create(doc, decorations)
}

const glossaryCodeKey = new PluginKey<DecorationSet>('lirnGlossaryCodeBlockDecorations')

export const glossaryCodeBlockDecorations = Extension.create({
  name: 'glossaryCodeBlockDecorations',
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: glossaryCodeKey,
        // Worked out when the page changes, not each time the view asks (every selection change).
        state: {
          init: (_config, state) => glossaryDecorations(state.doc),
          apply: (tr, set) => (tr.docChanged ? glossaryDecorations(tr.doc) : set),
        },
        props: { decorations: (state) => glossaryCodeKey.getState(state) },
      }),
    ]
  },
})

/**
 * Where a table may begin in the rest of a page: the same answer as the table extension's own
 * check, which splits the whole remaining page into lines each time the Markdown parser asks, once
 * per block, and so takes a time that grows with the square of the page's length.
 */
export function tableStart(src: string): number {
  const firstBreak = src.indexOf('\n')
  if (firstBreak < 0 || !hasTableSeparator(src, firstBreak)) return -1
  return src.slice(0, firstBreak).includes('|') ? 0 : -1
}

/** Whether the second line of `src` is a table's separator row (dashes, colons and pipes). */
function hasTableSeparator(src: string, firstBreak = src.indexOf('\n')): boolean {
  if (firstBreak < 0) return false
  const secondBreak = src.indexOf('\n', firstBreak + 1)
  const separator = secondBreak < 0 ? src.slice(firstBreak + 1) : src.slice(firstBreak + 1, secondBreak)
  return /^[ \t|:]*-[ \t|:-]*$/.test(separator) && separator.includes('|')
}

const stockTableTokenizer = Table.config.markdownTokenizer as MarkdownTokenizer

const JournalTable = Table.extend({
  markdownTokenizer: {
    ...stockTableTokenizer,
    start: tableStart,
    // Asked at every block of the page: most have no separator row and need no closer look.
    tokenize: (src, tokens, lexer) => (hasTableSeparator(src) ? stockTableTokenizer.tokenize(src, tokens, lexer) : undefined),
  },
})

/**
 * Empty paragraphs are written as empty lines, which the Markdown reading turns back into empty
 * paragraphs; the stock paragraph writes the second of two as "&nbsp;", which then stays in the
 * stored page as text. (A paragraph of just "&nbsp;", as earlier saves wrote it, still reads as an
 * empty one and is written as an empty line from then on.)
 */
const JournalParagraph = Paragraph.extend({
  renderMarkdown: (node, helpers) => (node.content?.length ? helpers.renderChildren(node.content) : ''),
})

/**
 * Ordered lists read by the Markdown parser's own list rule. The stock rule of the list extension
 * strips one space too few from an item's further lines, so a code block in a numbered item grew by
 * a space at each save; it also took "a." and "I." lines for lists, which the page reader shows as
 * text.
 */
const JournalOrderedList = OrderedList.extend({
  markdownTokenizer: { name: 'orderedList', level: 'block', start: () => -1, tokenize: () => undefined },
})

const stockTaskListTokenizer = TaskList.config.markdownTokenizer as MarkdownTokenizer
const TASK_ITEM_LINE = /^[ \t]*[-+*][ \t]+\[[ xX]\][ \t]/
const firstLine = (src: string) => {
  const end = src.indexOf('\n')
  return end < 0 ? src : src.slice(0, end)
}

/**
 * Task lists, asked at every block of the page like tables: the stock check splits the whole rest
 * of the page into lines each time, so only a block whose first line is a task item gets it.
 */
const JournalTaskList = TaskList.extend({
  markdownTokenizer: {
    ...stockTaskListTokenizer,
    tokenize: (src, tokens, lexer) =>
      TASK_ITEM_LINE.test(firstLine(src)) ? stockTaskListTokenizer.tokenize(src, tokens, lexer) : undefined,
  },
})

/**
 * A Markdown parser for one editor. The Markdown extension adds the tokenizers of the editor's
 * extensions to the parser it is given; on the window's shared parser they would pile up with every
 * editor opened (each parse slower than the last) and reach the page renderer, which has no output
 * for their tokens. The extension uses only the methods an instance has.
 */
const editorMarked = () => new Marked() as unknown as typeof marked

export function journalEditorExtensions() {
  return [
    StarterKit.configure({
      // Every level a page can have: a level the editor lacked was saved as a plain paragraph.
      heading: { levels: [1, 2, 3, 4, 5, 6] },
      codeBlock: false,
      paragraph: false,
      orderedList: false,
      link: {
        openOnClick: false,
        autolink: true,
        defaultProtocol: 'https',
        // Reveal links are kept too, so an edit never drops a link the page already had.
        protocols: ['http', 'https', 'mailto', 'lirn-glossary', 'lirn-reveal'],
        HTMLAttributes: { class: 'lirn-glossary-link', target: null, rel: null },
        isAllowedUri: (url) => /^(https?:|mailto:|lirn-glossary:|lirn-reveal:|#|\/)/i.test(url.trim()),
      },
    }),
    JournalParagraph,
    JournalOrderedList,
    // Task items keep their box and its state through a save ("- [ ] 待办", "- [x] 完成").
    JournalTaskList,
    TaskItem.configure({ nested: true }),
    JournalCodeBlock.configure({ lowlight: codeHighlighter }),
    TableKit.configure({ table: false }),
    JournalTable.configure({ resizable: false }),
    Image.configure({ inline: false, allowBase64: false }),
    Placeholder.configure({ placeholder: '开始书写手记…' }),
    Markdown.configure({ marked: editorMarked(), markedOptions: { gfm: true, breaks: true } }),
    glossaryCodeBlockDecorations,
  ]
}
