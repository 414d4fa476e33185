// The journal editor's extensions: rich text over Markdown, highlighted code blocks, tables,
// links (our glossary and reveal schemes included), block images, and glossary links inside code
// shown by their label.
import { Extension, type MarkdownTokenizer } from '@tiptap/core'
import Image from '@tiptap/extension-image'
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
 * A Markdown parser for one editor. The Markdown extension adds the tokenizers of the editor's
 * extensions to the parser it is given; on the window's shared parser they would pile up with every
 * editor opened (each parse slower than the last) and reach the page renderer, which has no output
 * for their tokens. The extension uses only the methods an instance has.
 */
const editorMarked = () => new Marked() as unknown as typeof marked

export function journalEditorExtensions() {
  return [
    StarterKit.configure({
      heading: { levels: [1, 2, 3] },
      codeBlock: false,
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
    JournalCodeBlock.configure({ lowlight: codeHighlighter }),
    TableKit.configure({ table: false }),
    JournalTable.configure({ resizable: false }),
    Image.configure({ inline: false, allowBase64: false }),
    Placeholder.configure({ placeholder: '开始书写手记…' }),
    Markdown.configure({ marked: editorMarked(), markedOptions: { gfm: true, breaks: true } }),
    glossaryCodeBlockDecorations,
  ]
}
