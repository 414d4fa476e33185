import { describe, expect, it } from 'vitest'
import { aliasSummary, countNotice, isMovableShortcut, parseAliases } from './toolbox'

describe('toolbox rules', () => {
  it.each([
    [[], '尚未设置自定义口令'],
    [['整理桌面'], '「整理桌面」'],
    [['a', 'b', 'c'], '「a」、「b」 等 3 条'],
  ])('aliasSummary(%j)', (aliases, text) => {
    expect(aliasSummary(aliases)).toBe(text)
  })

  it('reads one phrase a line, dropping blanks', () => {
    expect(parseAliases(' 整理桌面 \r\n\n帮我整理\n  ')).toEqual(['整理桌面', '帮我整理'])
  })

  it.each([
    [{ kind: 'file', action: 'keep', name: 'a.LNK' }, true],
    [{ kind: 'file', action: 'move', name: 'a.txt' }, true],
    [{ kind: 'file', action: 'keep', name: 'a.txt', category_id: 'shortcuts' }, true],
    [{ kind: 'dir', action: 'move', name: 'x.lnk' }, false],
    [{ kind: 'file', action: 'keep', name: '编辑器.desktop' }, true],
    [{ kind: 'file', action: 'keep', name: 'notes.desktop.txt' }, false],
  ])('isMovableShortcut %#', (entry, movable) => {
    expect(isMovableShortcut({ path: '', ...entry })).toBe(movable)
  })

  it.each([
    [3, 0, 'success', '已撤销：3 个快捷方式已移回桌面'],
    [3, 1, 'warning', '已撤销 3 个，1 个失败'],
    [0, 2, 'error', '撤销失败（2 项）'],
    [0, 0, 'info', '没有可撤销的项目'],
  ])('undo notice for %i/%i', (s, f, tone, text) => {
    const texts = { all: '已撤销：<s> 个快捷方式已移回桌面', mixed: '已撤销 <s> 个，<f> 个失败', failed: '撤销失败（<f> 项）', none: '没有可撤销的项目' }
    expect(countNotice(s, f, texts)).toEqual({ tone, text })
  })
})
