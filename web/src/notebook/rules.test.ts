import { describe, expect, it } from 'vitest'
import { relativeToLibraryRoot, sanitizeExportFileName } from './docCenterRules'
import { appendedTail, nextJournalTitle, syncTitleHeading, withAppendedTail } from './journalPages'
import { filterMdPaths, hitTestZones, toLogicalPoint } from './notebookMdImport'
import { mergeExplanations, sameMeaningFallback, selectionContext } from './selectionExplain'

describe('nextJournalTitle', () => {
  it.each([
    [[], '未命名手记'],
    [['未命名手记', ' 未命名手记 2 '], '未命名手记 3'],
    [['未命名手记', '未命名手记 3'], '未命名手记 2'],
  ])('after %j gives %s', (titles, next) => {
    expect(nextJournalTitle(titles)).toBe(next)
  })

  it('falls back to the time once 2 to 999 are taken', () => {
    const titles = ['未命名手记', ...Array.from({ length: 998 }, (_, i) => `未命名手记 ${i + 2}`)]
    expect(nextJournalTitle(titles, 1234)).toBe('未命名手记 1234')
  })
})

describe('a page that grew at its end meanwhile', () => {
  it.each([
    ['# 今天\n\n写了周报\n\n\n', '# 今天\n\n写了周报\n\n![截图](../附件/p/s.png)\n', '\n\n![截图](../附件/p/s.png)\n'],
    ['', '\n\n![截图](x.png)\n', '\n\n![截图](x.png)\n'],
    ['一\n\n二', '一\n\n二', ''],
    ['一\n\n二', '一\n\n[二](lirn-glossary:%E4%BA%8C)', null],
    ['一\n\n二', '一', null],
  ])('opened as %j and now %j: appended %j', (opened, current, tail) => {
    expect(appendedTail(opened, current)).toBe(tail)
  })

  it('puts the appended text after the edit', () => {
    expect(withAppendedTail('# 今天\n\n写了周报，又补一句\n', '\n\n![截图](s.png)\n')).toBe('# 今天\n\n写了周报，又补一句\n\n![截图](s.png)\n')
    expect(withAppendedTail('  \n', '\n\n![截图](s.png)\n')).toBe('![截图](s.png)\n')
  })
})

describe('syncTitleHeading', () => {
  it.each([
    ['', '新', '# 新\n\n'],
    ['\n# 旧\r\n正文', '新', '\n# 新\r\n正文'],
    ['## 小节\n正文', '新', '# 新\n\n## 小节\n正文'],
    ['#标签 正文', '新', '# 新\n\n#标签 正文'],
    ['正文', '  ', '正文'],
  ])('%j renamed to %j gives %j', (body, title, result) => {
    expect(syncTitleHeading(body, title)).toBe(result)
  })
})

describe('sanitizeExportFileName', () => {
  it.each([
    ['a<b>:c"d/e\\f|g?h*', 'a_b__c_d_e_f_g_h_'],
    ['', '项目'],
    ['  \u0007 \n', '项目'],
    ['报\t告\u0000', '报告'],
  ])('%j gives %j', (name, clean) => {
    expect(sanitizeExportFileName(name)).toBe(clean)
  })
})

describe('relativeToLibraryRoot', () => {
  it.each([
    ['C:\\Lib\\Projects\\Demo', 'c:/lib/', 'Projects/Demo'],
    ['/lib', '/lib', null],
    ['/library2/x', '/lib', null],
    ['/elsewhere/x', '/lib', null],
  ])('%s under %s is %j', (path, root, rel) => {
    expect(relativeToLibraryRoot(path, root)).toBe(rel)
  })
})

describe('drop zones', () => {
  const section = { id: 'section', left: 0, top: 0, width: 400, height: 300 }
  const folder = { id: 'folder', left: 100, top: 50, width: 200, height: 100 }

  it.each([
    [150, 100, 'folder'],
    [100, 50, 'folder'],
    [20, 20, 'section'],
    [500, 20, null],
  ])('a drop at (%d, %d) goes to %s', (x, y, zone) => {
    expect(hitTestZones([section, folder], x, y)).toBe(zone)
  })

  it('tests a drop at physical (300, 150) on a 150 % display at logical (200, 100)', () => {
    const point = toLogicalPoint({ x: 300, y: 150 }, 1.5)
    expect(point).toEqual({ x: 200, y: 100 })
    expect(hitTestZones([{ id: 'z', left: 199, top: 99, width: 2, height: 2 }], point.x, point.y)).toBe('z')
  })

  it('keeps the first of .md paths that differ in case only', () => {
    expect(filterMdPaths([' /a/Notes.MD ', '/a/notes.md', '/a/x.markdown', '/a/y.txt', '', '/b/c.md'])).toEqual([
      '/a/Notes.MD',
      '/b/c.md',
    ])
  })
})

describe('explanation rules', () => {
  it.each([
    ['计数器 counter', '**计数器** counter', true],
    ['a counter that counts loop iterations', 'counter that counts loop iterations here', true],
    ['alpha beta gamma delta epsilon', 'alpha beta gamma zeta eta', true],
    ['alpha beta gamma delta epsilon', 'alpha beta omega zeta eta', false],
    ['', 'x', false],
  ])('%j and %j mean the same: %s', (a, b, same) => {
    expect(sameMeaningFallback(a, b)).toBe(same)
  })

  it.each([
    ['旧', ' 新 ', '日常聊天', '旧\n\n### 补充（日常聊天）\n\n新'],
    ['旧', '新', ' ', '旧\n\n### 补充释义\n\n新'],
    ['旧', ' ', 'x', '旧'],
    ['', '新', 'x', '新'],
  ])('merges %j and %j', (existing, incoming, label, merged) => {
    expect(mergeExplanations(existing, incoming, label)).toBe(merged)
  })

  it('takes 120 characters either side of the selection as its context', () => {
    const root = document.createElement('div')
    root.textContent = `${'前'.repeat(200)}  目标\n词  ${'后'.repeat(200)}`
    document.body.appendChild(root)
    const text = root.firstChild!
    const start = 202
    const range = document.createRange()
    range.setStart(text, start)
    range.setEnd(text, start + 4)
    const context = selectionContext(root, range, '目标\n词')
    // The blanks around the selection count among the 120 characters.
    expect(context).toBe(`${'前'.repeat(119)} 目标 词 ${'后'.repeat(119)}`)
    expect(selectionContext(root, null, ' ')).toBe('')
    expect(selectionContext(root, null, 'x')).toHaveLength(400)
    root.remove()
  })
})
