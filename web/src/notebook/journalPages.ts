// Rules of journal pages: the title of a new page and the title heading kept in step with a rename.

const BASE_TITLE = '未命名手记'

export function nextJournalTitle(titles: string[], now = Date.now()): string {
  const taken = new Set(titles.map((t) => t.trim()))
  if (!taken.has(BASE_TITLE)) return BASE_TITLE
  for (let n = 2; n <= 999; n++) {
    const candidate = `${BASE_TITLE} ${n}`
    if (!taken.has(candidate)) return candidate
  }
  return `${BASE_TITLE} ${now}`
}

/** Replaces the page's level-1 title heading, or puts one in front when the page has none. */
export function syncTitleHeading(markdown: string, title: string): string {
  const t = title.trim()
  if (!t) return markdown
  const lines = markdown.split('\n')
  const first = lines.findIndex((line) => line.trim() !== '')
  if (first < 0) return `# ${t}\n\n`
  const line = lines[first]!
  // Only "# …" with a blank after the hash is a heading; "#标签" is the user's own text.
  if (/^#(?:[ \t]|$)/.test(line.trim())) {
    lines[first] = `# ${t}${line.endsWith('\r') ? '\r' : ''}`
    return lines.join('\n')
  }
  return `# ${t}\n\n${markdown}`
}

/**
 * What was added at the end of a page that otherwise stayed as its opened version (as a snip
 * appended to it does), or null when it changed in any other way. Trailing blank lines of the
 * opened version may have been dropped by the addition.
 */
export function appendedTail(opened: string, current: string): string | null {
  const kept = opened.trimEnd()
  return current.startsWith(kept) ? current.slice(kept.length) : null
}

/** An edited page with what was appended to the page meanwhile put after it. */
export function withAppendedTail(edited: string, tail: string): string {
  const head = edited.trimEnd()
  return head ? head + tail : tail.trimStart()
}
