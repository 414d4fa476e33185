import { describe, expect, it } from 'vitest'
import { buildLibrarySyncOffer, commonSourcePrefix, isTaxonomyCommand, isWeeklyIndexCommand } from './libraryCommands'

describe('library commands typed in the chat', () => {
  it.each([
    ['同步一下周报索引', true],
    ['把周报索引更新一下', true],
    ['更新资料库里的周学习总结', true],
    ['刷新下学习总结的检索索引', true],
    ['  更新周报  ', true],
    ['帮我看看最新的周报', false],
    ['查看周报更新了什么', false],
    ['最新的周报写了什么', false],
    ['最新周报更新了吗，同步一下周报', true],
    ['周报怎么写', false],
    ['', false],
    [`更新周报${'很'.repeat(77)}`, false], // 81 characters: too long to be a command
    [`更新周报${'很'.repeat(76)}`, true],
  ])('isWeeklyIndexCommand(%j) is %s', (text, expected) => {
    expect(isWeeklyIndexCommand(text)).toBe(expected)
  })

  it.each([
    ['新增周报类', true],
    ['删除「旧资料」这个类', true],
    ['列出所有类目', true],
    ['有哪些分类', true],
    ['把它加进去', true],
    ['今天天气怎么样', false],
    ['   ', false],
  ])('isTaxonomyCommand(%j) is %s', (text, expected) => {
    expect(isTaxonomyCommand(text)).toBe(expected)
  })
})

describe('the offer to update part of the library index', () => {
  it.each([
    [['资料/论文/a.pdf', '资料/论文/b.pdf'], '资料/论文'],
    [['资料/a.pdf', '笔记/b.md'], '资料'],
    [['笔记/b.md', '资料/a.pdf', '资料/c.pdf'], '资料'],
    [['a.pdf'], 'a.pdf'],
    [['\\资料\\论文\\a.pdf', '资料/论文/b.pdf/'], '资料/论文'],
    [['名词库/x', '名词库', ''], null],
    [[], null],
  ])('commonSourcePrefix(%j) is %j', (paths, expected) => {
    expect(commonSourcePrefix(paths)).toBe(expected)
  })

  it('takes the weekly topic from the question, else 周报 when only a source path names it', () => {
    expect(buildLibrarySyncOffer('这周的周学习总结呢', null, [], true)).toMatchObject({
      kind: 'weekly',
      topic: '周学习总结',
      buttonLabel: '更新周学习总结',
      hint: '结果不对或缺少最新的「周学习总结」？可只更新该范围索引后再问。',
    })
    expect(buildLibrarySyncOffer('学习总结在哪', null, [], false)).toMatchObject({
      topic: '学习总结',
      hint: '没有找到「学习总结」？可先更新该范围索引后再问。',
    })
    expect(buildLibrarySyncOffer('上周做了什么', '论文', ['工作/周报/w1.md'], true)).toMatchObject({ kind: 'weekly', topic: '周报' })
  })

  it('falls back to the scope category, then to the folder the sources share', () => {
    expect(buildLibrarySyncOffer('实验结果', ' 论文 ', ['资料/a.pdf'], false)).toEqual({
      topic: '论文',
      hasHits: false,
      kind: 'prefix',
      pathPrefix: '论文',
      buttonLabel: '更新「论文」',
      hint: '没有找到相关内容？可先更新「论文」类目索引后再问。',
    })
    expect(buildLibrarySyncOffer('实验结果', '', ['资料/论文/a.pdf', '资料/论文/b.pdf'], true)).toMatchObject({
      pathPrefix: '资料/论文',
      buttonLabel: '更新「资料/论文」',
      hint: '结果不对或缺少最新文件？可只更新「资料/论文」范围索引后再问。',
    })
    expect(buildLibrarySyncOffer('实验结果', null, [], false)).toBeNull()
    expect(buildLibrarySyncOffer('   ', '论文', ['a/b.pdf'], true)).toBeNull()
  })

  it('shows a long prefix cut to 20 characters but sends it whole', () => {
    const prefix = '一二三四五六七八九十一二三四五六七八九十甲乙丙丁戊'
    const offer = buildLibrarySyncOffer('问题', null, [`${prefix}/a.pdf`, `${prefix}/b.pdf`], true)!
    expect(offer.pathPrefix).toBe(prefix)
    expect(offer.buttonLabel).toBe(`更新「${prefix.slice(0, 20)}…」`)
    expect(offer.topic).toBe(`${prefix.slice(0, 20)}…`)
  })
})
