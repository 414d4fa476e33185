// What of a page's Markdown the journal editor can hold. The editor reads a page into its own
// document and writes the whole page back in its own spelling, so a page holding something that
// document has no place for would lose it at the first save: such a page opens read-only. The
// check is one pass over the lines with no parse, so opening a page costs nothing noticeable more.

/** Why a page cannot be edited without loss. */
export type UnholdableReason =
  | 'html'
  | 'footnote'
  | 'definition'
  | 'entity'
  | 'ordered-task'
  | 'linked-image'
  | 'angle-target'
  | 'escaped-marker'
  | 'zero-start'
  | 'long-fence'
  | 'nested-table'

const QUOTE_PREFIX = /^[ \t]*(?:>[ \t]?)*/
const FENCE_OPEN = /^[ \t]*(?:>[ \t]?)*(`{3,}|~{3,})/
const CODE_SPAN = /(`+)(?!`)[\s\S]*?(?<!`)\1(?!`)/g

// Checks of one line outside code, in order; the first that matches names the reason.
const LINE_CHECKS: Array<[UnholdableReason, RegExp]> = [
  ['angle-target', /\]\([ \t]*</],
  // Tags, comments, processing instructions and declarations; an autolink (<https://…>) is none.
  ['html', /<\/?[A-Za-z][A-Za-z0-9-]*(?:\s[^<>]*)?\/?>|<!--|<\?|<![A-Za-z]|<!\[CDATA\[/],
  // An HTML block may start with a tag that closes on a later line.
  ['html', /^ {0,3}(?:>[ \t]?)*<\/?[A-Za-z][A-Za-z0-9-]*(?:\s|$)/],
  ['footnote', /\[\^[^\]]*\]/],
  ['definition', /^ {0,3}(?:>[ \t]?)*\[(?:\\.|[^\]\\])+\]:/],
  // The editor knows these four and numeric references; any other name would be written escaped.
  ['entity', /&(?!(?:amp|lt|gt|quot);)[A-Za-z][A-Za-z0-9]{1,31};/],
  ['ordered-task', /^[ \t]*(?:>[ \t]?)*\d{1,9}[.)][ \t]+\[[ xX]\](?:[ \t]|$)/],
  ['linked-image', /\[!\[/],
  // Text that only stays text because of its backslash: written without it, it would turn into a
  // heading, a list or a quote.
  ['escaped-marker', /^[ \t]*(?:>[ \t]?)*(?:\\[#+\-=|]|\d{1,9}\\[.)])/],
  ['zero-start', /^[ \t]*(?:>[ \t]?)*0+[.)](?:[ \t]|$)/],
  // The editor writes tables only at the top level.
  ['nested-table', /^(?:[ \t]+|(?:[ \t]*[-+*]|[ \t]*\d{1,9}[.)])[ \t]+)\|?[ \t]*:?-+:?[ \t]*\|/],
]

const isBlank = (line: string | undefined) => line === undefined || line.trim() === ''

/** The old spelling of an empty paragraph, on a line of its own: read as an empty line. */
function isEmptyLineMark(lines: string[], index: number): boolean {
  return lines[index]!.trim() === '&nbsp;' && isBlank(lines[index - 1]) && isBlank(lines[index + 1])
}

/**
 * Why the journal editor cannot hold this page, or null when it can write it back without loss.
 * Code blocks and code spans are skipped: their text is kept as it is.
 */
export function unholdableMarkdown(markdown: string): UnholdableReason | null {
  const lines = markdown.split(/\r?\n/)
  let fence: { char: string; length: number } | null = null
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i]!
    const opening = FENCE_OPEN.exec(line)
    if (fence) {
      const run = opening?.[1]
      const bare = line.replace(QUOTE_PREFIX, '').trim()
      if (run && bare === run && run[0] === fence.char && run.length >= fence.length) fence = null
      // The editor fences code with three backticks, which this line would end.
      else if (fence.char === '~' && run?.[0] === '`') return 'long-fence'
      continue
    }
    if (opening) {
      const run = opening[1]!
      // A fence longer than three: its code holds a fence of its own, which the editor cannot keep.
      if (run.length > 3) return 'long-fence'
      fence = { char: run[0]!, length: run.length }
      continue
    }
    const text = line.replace(CODE_SPAN, '')
    for (const [reason, pattern] of LINE_CHECKS) {
      if (!pattern.test(text)) continue
      if (reason === 'entity' && isEmptyLineMark(lines, i)) continue
      return reason
    }
  }
  return null
}
