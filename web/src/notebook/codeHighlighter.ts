// Syntax highlighting for code blocks: one lowlight instance with the common grammars, a fixed
// language choice, and spans for ALL-CAPS symbols (macros, constants) in C-family code.
import { common, createLowlight } from 'lowlight'
import type { Element, ElementContent, Root, RootContent, Text } from 'hast'

const lowlight = createLowlight(common)

const LANGUAGE_ALIASES: Record<string, string> = { c: 'cpp' }

export const AUTO_DETECT_EXCLUDED = new Set([
  'css',
  'scss',
  'less',
  'stylus',
  'xml',
  'markdown',
  'plaintext',
  'wasm',
  'ini',
  'yaml',
  'json',
  'graphql',
  'diff',
  'makefile',
  'php-template',
  'python-repl',
])

export const SYMBOL_SPAN_LANGUAGES = new Set(['c', 'cpp', 'arduino', 'objectivec'])

const SYMBOL_PATTERN = /\b[A-Z][A-Z0-9_]+\b/g
const SKIP_CLASSES = new Set([
  'hljs-comment',
  'hljs-quote',
  'hljs-string',
  'hljs-meta',
  'hljs-doctag',
  'hljs-regexp',
  'hljs-meta-string',
])
const INCLUDE_LINE = /^\s*#\s*(include|define)\b/m

export function normalizeLanguage(name: string): string {
  const lower = name.trim().toLowerCase()
  const mapped = LANGUAGE_ALIASES[lower] ?? lower
  return lowlight.registered(mapped) ? mapped : lower
}

function classesOf(node: Element): string[] {
  const raw: unknown = node.properties?.className
  if (Array.isArray(raw)) return raw.map(String)
  if (typeof raw === 'string') return raw.split(/\s+/).filter(Boolean)
  return []
}

function splitSymbols(text: Text): ElementContent[] {
  const value = text.value
  SYMBOL_PATTERN.lastIndex = 0
  if (!SYMBOL_PATTERN.test(value)) return [text]
  SYMBOL_PATTERN.lastIndex = 0
  const out: ElementContent[] = []
  let at = 0
  for (const match of value.matchAll(SYMBOL_PATTERN)) {
    const start = match.index ?? 0
    if (start > at) out.push({ type: 'text', value: value.slice(at, start) })
    out.push({
      type: 'element',
      tagName: 'span',
      properties: { className: ['hljs-symbol'] },
      children: [{ type: 'text', value: match[0] }],
    })
    at = start + match[0].length
  }
  if (at < value.length) out.push({ type: 'text', value: value.slice(at) })
  return out
}

function walk(nodes: Array<RootContent | ElementContent>, skip: boolean): ElementContent[] {
  const out: ElementContent[] = []
  for (const node of nodes) {
    if (node.type === 'text') {
      out.push(...(skip ? [node] : splitSymbols(node)))
    } else if (node.type === 'element') {
      const skipHere = skip || classesOf(node).some((c) => SKIP_CLASSES.has(c))
      node.children = walk(node.children, skipHere)
      out.push(node)
    } else {
      out.push(node as ElementContent)
    }
  }
  return out
}

export function addSymbolSpans(tree: Root): Root {
  tree.children = walk(tree.children, false) as RootContent[]
  return tree
}

function highlight(language: string, code: string): Root {
  const normalized = normalizeLanguage(language)
  const tree = lowlight.highlight(normalized, code)
  if (SYMBOL_SPAN_LANGUAGES.has(normalized || language)) addSymbolSpans(tree)
  return tree
}

function highlightAuto(code: string, options: { subset?: string[] } = {}): Root {
  if (INCLUDE_LINE.test(code) && lowlight.registered('cpp')) return highlight('cpp', code)
  const subset =
    Array.isArray(options.subset) && options.subset.length > 0
      ? options.subset
      : lowlight.listLanguages().filter((name) => !AUTO_DETECT_EXCLUDED.has(name))
  const tree = lowlight.highlightAuto(code, { subset })
  const detected = tree.data?.language
  if (detected && SYMBOL_SPAN_LANGUAGES.has(detected)) addSymbolSpans(tree)
  return tree
}

function registered(language: string): boolean {
  const lower = language.trim().toLowerCase()
  return lowlight.registered(lower) || lowlight.registered(normalizeLanguage(lower))
}

/** The window's highlighter; the journal editor's code blocks use it as their lowlight. */
export const codeHighlighter = {
  highlight,
  highlightAuto,
  registered,
  listLanguages: () => lowlight.listLanguages(),
  register: lowlight.register,
  registerAlias: lowlight.registerAlias,
}

const HTML_SPECIAL = /[&<>"]/

export function escapeHtml(text: string): string {
  if (!HTML_SPECIAL.test(text)) return text
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;')
}

function toHtml(node: Root | RootContent | ElementContent): string {
  if (node.type === 'text') return escapeHtml(node.value)
  if (node.type === 'root') return node.children.map(toHtml).join('')
  if (node.type === 'element') {
    const classes = classesOf(node)
    const attr = classes.length > 0 ? ` class="${escapeHtml(classes.join(' '))}"` : ''
    return `<${node.tagName}${attr}>${node.children.map(toHtml).join('')}</${node.tagName}>`
  }
  return ''
}

// Pages and chat answers are rendered again and again (every streamed piece, every glossary
// change); their code blocks rarely change, and automatic detection is the costly part. The limit
// holds every block of a long page, so rendering it again highlights nothing.
const HTML_CACHE_LIMIT = 1000
const htmlCache = new Map<string, string>()

export function highlightCodeToHtml(code: string, language?: string | null): string {
  if (!code) return ''
  const lang = (language ?? '').trim().split(/\s+/)[0] ?? ''
  const key = `${lang}\u0000${code}`
  const cached = htmlCache.get(key)
  if (cached !== undefined) return cached
  let html: string
  try {
    const tree = lang && registered(lang) ? highlight(lang, code) : highlightAuto(code)
    html = toHtml(tree) || escapeHtml(code)
  } catch {
    html = escapeHtml(code)
  }
  if (htmlCache.size >= HTML_CACHE_LIMIT) htmlCache.delete(htmlCache.keys().next().value!)
  htmlCache.set(key, html)
  return html
}
