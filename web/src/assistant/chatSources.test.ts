import { describe, expect, it } from 'vitest'
import { isRevealableSource, librarySourcePaths, sourceLabel, splitReferenceSection } from './chatSources'

describe('splitReferenceSection', () => {
  it.each([
    [
      'a rule followed by the heading',
      '答案正文。  \n---  \n\n### 参考来源\n- a.md\n',
      { body: '答案正文。', section: '### 参考来源\n- a.md' },
    ],
    [
      'a bare line with a full-width colon, variant word',
      '正文\n\n参考资料：\n- x.pdf',
      { body: '正文', section: '参考资料：\n- x.pdf' },
    ],
    [
      'the bare word gets a heading mark',
      '正文\n参考来源\n1. y',
      { body: '正文', section: '### 参考来源\n1. y' },
    ],
    [
      'between double asterisks the line stays as it was',
      '正文\n\n**参考来源**\n- z',
      { body: '正文', section: '**参考来源**\n- z' },
    ],
    ['a heading of level two', '## 参考来源\n- q', { body: '', section: '## 参考来源\n- q' }],
    ['no section: trailing white space goes', '只有正文。\n\n', { body: '只有正文。', section: '' }],
    ['the word inside a sentence is no section', '请看参考来源中的说明。', { body: '请看参考来源中的说明。', section: '' }],
  ])('%s', (_name, text, expected) => {
    expect(splitReferenceSection(text)).toEqual(expected)
  })
})

describe('sources', () => {
  it.each([
    [{ source_kind: 'glossary', title: '' }, '名词库', false],
    [{ source_kind: 'glossary', title: ' 周报 ' }, '名词库 · 周报', false],
    [{ source_kind: 'knowledge', title: '产品', doc_id: 'kb-1' }, 'kb-1', false],
    [{ source_kind: 'library', path: ' 文档/a.md ' }, '文档/a.md', true],
    [{ path: '名词库/周报' }, '名词库/周报', false],
    [{ doc_id: 'docs/b.pdf' }, 'docs/b.pdf', true],
    [{ title: '只有标题' }, '只有标题', false],
  ])('%o is labelled %s (revealable %s)', (source, label, revealable) => {
    expect(sourceLabel(source)).toBe(label)
    expect(isRevealableSource(source)).toBe(revealable)
  })

  it('library paths for the index offer leave out glossary entries', () => {
    expect(
      librarySourcePaths([
        { source_kind: 'glossary', path: '名词库/x' },
        { path: '名词库/y' },
        { source_kind: 'library', path: ' a/b.md ' },
        { source_kind: 'library', doc_id: 'c.md' },
      ]),
    ).toEqual({ paths: ['a/b.md', 'c.md'], hasHits: true })
    expect(librarySourcePaths([{ source_kind: 'glossary', path: '名词库/x' }])).toEqual({ paths: [], hasHits: false })
  })
})
