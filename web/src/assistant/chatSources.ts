// Sources of an answer: the reference section an answer may carry at its end, the label of each
// source and whether it names a library file that can be shown in the file manager.
import type { ChatSource } from './aiClient'

export interface ReferenceSplit {
  body: string
  section: string
}

const RULED_SECTION = /\n---\s*\n+(###\s*参考来源[\s\S]*)/i
const SECTION_LINE = /(?:\n|^)\s*(?:#{1,3}\s*)?(?:\*{0,2})参考(?:来源|资料)(?:\*{0,2})?\s*[:：]?\s*(?:\n|$)/i

export function splitReferenceSection(text: string): ReferenceSplit {
  const ruled = RULED_SECTION.exec(text)
  if (ruled) return { body: text.slice(0, ruled.index).trimEnd(), section: ruled[1]!.trim() }
  const line = SECTION_LINE.exec(text)
  if (line) {
    // The section starts at the line itself, not at the line break before it.
    const start = text[line.index] === '\n' ? line.index + 1 : line.index
    let section = text.slice(start).trim()
    if (section.startsWith('参考来源')) section = `### ${section}`
    return { body: text.slice(0, line.index).trimEnd(), section }
  }
  return { body: text.trimEnd(), section: '' }
}

const GLOSSARY_FOLDER = '名词库/'
const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '')

export function sourceLabel(source: ChatSource): string {
  if (source.source_kind === 'glossary') {
    const title = trimmed(source.title)
    return title ? `名词库 · ${title}` : '名词库'
  }
  return trimmed(source.path) || trimmed(source.doc_id) || trimmed(source.title)
}

export function isRevealableSource(source: ChatSource): boolean {
  if (source.source_kind === 'glossary' || source.source_kind === 'knowledge') return false
  if (source.source_kind === 'library') return true
  const path = trimmed(source.path) || trimmed(source.doc_id)
  return path !== '' && !path.startsWith(GLOSSARY_FOLDER)
}

/** Library paths of an answer's non-glossary sources, as the index offer reads them. */
export function librarySourcePaths(sources: readonly ChatSource[]): { paths: string[]; hasHits: boolean } {
  const others = sources.filter((s) => s.source_kind !== 'glossary')
  const paths = others
    .map((s) => trimmed(s.path) || trimmed(s.doc_id))
    .filter((p) => p !== '' && !p.startsWith(GLOSSARY_FOLDER))
  return { paths, hasHits: others.length > 0 }
}
