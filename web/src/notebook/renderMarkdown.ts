// The one Markdown renderer of the window: marked with highlighted code blocks, glossary links kept
// clickable inside code, back-end URLs made absolute, and the result sanitised before it reaches
// the page.
import DOMPurify from 'dompurify'
import { Marked, type Tokens } from 'marked'
import { apiUrl } from '../shell/api/api'
import { escapeHtml, highlightCodeToHtml } from './codeHighlighter'
import { reuseListPatterns } from './markdownListPatterns'

/** A Markdown link to a glossary term: label (no "]") and the term after the scheme. */
export const glossaryCodeLinkPattern = /\[([^\]]*)\]\(lirn-glossary:([^)\s]+)\)/g
const GLOSSARY_SCHEME = 'lirn-glossary:'

function glossaryAnchor(label: string, term: string): string {
  return `<a href="${GLOSSARY_SCHEME}${term}" class="lirn-glossary-link">${label}</a>`
}

function placeholder(index: number): string {
  return `ZZLIRNGLOSS${index}ZZ`
}

export function renderCodeBlock(token: Pick<Tokens.Code, 'text' | 'lang' | 'escaped'>): string {
  const lang = (token.lang ?? '').trim().split(/\s+/)[0] ?? ''
  const code = token.text.replace(/\n$/, '')
  const links: Array<[string, string]> = []
  let shielded = code
  if (code.includes(GLOSSARY_SCHEME)) {
    shielded = code.replace(glossaryCodeLinkPattern, (_whole, label: string, term: string) => {
      links.push([label, term])
      return placeholder(links.length - 1)
    })
  }
  let html: string
  try {
    html = highlightCodeToHtml(shielded, lang || null)
  } catch {
    html = token.escaped ? shielded : escapeHtml(shielded)
  }
  if (links.length > 0) {
    html = html.replace(/ZZLIRNGLOSS(\d+)ZZ/g, (whole, index: string) => {
      const link = links[Number(index)]
      return link ? glossaryAnchor(escapeHtml(link[0]), escapeHtml(link[1])) : whole
    })
  }
  const cls = lang ? `hljs language-${escapeHtml(lang)}` : 'hljs'
  return `<pre><code class="${cls}">${html}</code></pre>\n`
}

// Our two link schemes and the ordinary ones; everything else (javascript:, vbscript:, …) goes.
const ALLOWED_URI = /^(?:(?:https?|mailto|lirn-glossary|lirn-reveal):|data:image\/(?:png|jpe?g|gif|webp);|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i
// eslint-disable-next-line no-control-regex
const URI_IGNORED = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g

// Characters encodeURI keeps as they are, and "%", which safeUrl keeps too.
const URI_AS_IS = /^[\w;,/?:@&=+$\-.!~*'()#%]*$/

function safeUrl(href: string): string | null {
  if (!ALLOWED_URI.test(href.replace(URI_IGNORED, ''))) return null
  if (URI_AS_IS.test(href)) return href
  try {
    return encodeURI(href).replace(/%25/g, '%')
  } catch {
    return null
  }
}

const opensOutside = (href: string) => /^(https?:|mailto:)/i.test(href)

// Set when the parse met raw HTML (blocks and inline tags, anywhere in the page).
let rawHtmlRendered = false

reuseListPatterns()

// A parser of its own: the journal editor registers its Markdown tokenizers (underline, task lists,
// its table check) on the shared one each time an editor is built; those would change what pages
// render to here, make every render slower, and fail on tokens this renderer cannot draw.
const markdownParser = new Marked({
  gfm: true,
  breaks: true,
  renderer: {
    code: (token: Tokens.Code) => renderCodeBlock(token),
    html(token: Tokens.HTML | Tokens.Tag) {
      rawHtmlRendered = true
      return token.text
    },
    // Links and images check their address here, so a page without raw HTML needs no sanitising.
    link(token: Tokens.Link) {
      const text = this.parser.parseInline(token.tokens)
      const href = safeUrl(token.href)
      if (href === null) return text
      const title = token.title ? ` title="${escapeHtml(token.title)}"` : ''
      const outside = opensOutside(href) ? ' target="_blank" rel="noopener noreferrer"' : ''
      return `<a href="${escapeHtml(href)}"${title}${outside}>${text}</a>`
    },
    image(token: Tokens.Image) {
      const src = safeUrl(token.href)
      if (src === null) return escapeHtml(token.text)
      const title = token.title ? ` title="${escapeHtml(token.title)}"` : ''
      return `<img src="${escapeHtml(src)}" alt="${escapeHtml(token.text)}"${title}>`
    },
  },
})

const BACKEND_URL_ATTR = /\b(src|href)\s*=\s*(["'])(\/api\/[^"']*)\2/gi
const WHITESPACE = /\s/

/**
 * Glossary links written inside `<code>` elements become anchors. A page with glossary links holds
 * hundreds of code elements, so they are found with indexOf rather than a pattern that walks every
 * character of every block: an element runs from `<code>` (or `<code` and a space, up to the next
 * ">") to the first `</code>` after it.
 */
function linkInlineCode(html: string): string {
  if (!html.includes(GLOSSARY_SCHEME)) return html
  let linkedHtml = ''
  let copied = 0
  let from = 0
  for (;;) {
    const open = html.indexOf('<code', from)
    if (open < 0) break
    const next = html.charAt(open + 5)
    let contentStart: number
    if (next === '>') {
      contentStart = open + 6
    } else if (next !== '' && WHITESPACE.test(next)) {
      const tagEnd = html.indexOf('>', open + 6)
      if (tagEnd < 0) break
      contentStart = tagEnd + 1
    } else {
      from = open + 1
      continue
    }
    const close = html.indexOf('</code>', contentStart)
    if (close < 0) break
    const content = html.slice(contentStart, close)
    if (content.includes(GLOSSARY_SCHEME)) {
      const linked = content.replace(glossaryCodeLinkPattern, (_m, label: string, term: string) =>
        glossaryAnchor(label, term),
      )
      linkedHtml += html.slice(copied, contentStart) + linked
      copied = close
    }
    from = close + '</code>'.length
  }
  return copied === 0 ? html : linkedHtml + html.slice(copied)
}

function absoluteBackendUrls(html: string): string {
  return html.replace(BACKEND_URL_ATTR, (_whole, name: string, _quote: string, value: string) => {
    return `${name}="${apiUrl(value)}"`
  })
}

let purifierReady = false

function sanitize(html: string): string {
  if (!purifierReady) {
    DOMPurify.addHook('afterSanitizeAttributes', (node) => {
      if (node.tagName !== 'A') return
      const href = node.getAttribute('href') ?? ''
      if (/^(https?:|mailto:)/i.test(href)) {
        node.setAttribute('target', '_blank')
        node.setAttribute('rel', 'noopener noreferrer')
      }
    })
    purifierReady = true
  }
  return DOMPurify.sanitize(html, { ALLOWED_URI_REGEXP: ALLOWED_URI, ADD_ATTR: ['target'] })
}

export function renderMarkdown(markdown: string): string {
  const text = (markdown ?? '').trim()
  if (!text) return ''
  // Markdown without raw HTML renders only escaped text and checked addresses; raw HTML, which can
  // carry anything, goes through the sanitiser.
  rawHtmlRendered = false
  const html = absoluteBackendUrls(linkInlineCode(markdownParser.parser(markdownParser.lexer(text))))
  return rawHtmlRendered ? sanitize(html) : html
}

/** Inline code that names a local file: a drive path, a network path or an absolute POSIX path. */
export function looksLikeLocalPath(text: string): boolean {
  if (text.length < 3) return false
  return /^[A-Za-z]:[\\/]/.test(text) || text.startsWith('\\\\') || text.startsWith('/')
}
