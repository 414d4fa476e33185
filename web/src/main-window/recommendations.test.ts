import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { mount } from '@vue/test-utils'
import {
  buildBoostReasons,
  mergeBoostIds,
  quizAnswer,
  recommendActionKind,
  recommendActionProjectId,
  recommendAckText,
  type LirnRecommendRecord,
} from './recommendations'
import { useRecommendationPoll } from './useRecommendationPoll'

const record = (actions: LirnRecommendRecord['actions'], projectIds: string[] = []): LirnRecommendRecord => ({
  signalId: 's',
  sceneKey: 'k',
  projectIds,
  actions,
})

describe('recommendation rules', () => {
  it.each([
    ['dismiss', 'dismiss'],
    [' open_project ', 'open_project'],
    ['update_weekly_index', 'update_weekly_index'],
    ['confirm_roster', 'confirm_roster'],
    ['quiz_opt_b', 'quiz_option'],
    ['', 'unknown'],
    ['other', 'unknown'],
  ])('action %j is %s', (id, kind) => {
    expect(recommendActionKind(id)).toBe(kind)
  })

  it('finds the project of an action in its payload, else the first listed id', () => {
    const r = record(
      [
        { id: 'a', label: 'A', payload: { project_id: ' p1 ' } },
        { id: 'b', label: 'B', payload: { projectId: 'p2' } },
        { id: 'c', label: 'C' },
      ],
      [' ', 'p3'],
    )
    expect(['a', 'b', 'c', 'x'].map((id) => recommendActionProjectId(r, id))).toEqual(['p1', 'p2', 'p3', 'p3'])
    expect(recommendActionProjectId(record([]), 'x')).toBe('')
  })

  it.each([
    [true, true],
    ['Yes ', true],
    ['n', false],
    [2, true],
    [0, false],
    ['maybe', null],
    [undefined, null],
  ])('a quiz answer marked %j is right: %s', (correct, expected) => {
    const answer = quizAnswer(record([{ id: 'quiz_opt_a', label: ' 甲 ', payload: { correct } }]), 'quiz_opt_a')
    expect(answer.correct).toBe(expected)
    expect(answer.label).toBe('甲')
    expect(answer.message).toBe(expected === true ? '答对了，不错' : expected === false ? '这次先记下，下次再巩固' : '已记录你的选择')
  })

  it('acknowledges unknown actions plainly', () => {
    expect([recommendAckText(''), recommendAckText('unknown'), recommendAckText('confirm_roster')]).toEqual([
      '已收到',
      '已收到',
      '已记下，这项稍后再说',
    ])
  })

  it('merges boosts and titles them: a temporary boost wins over the reason', () => {
    expect(mergeBoostIds(['new'], [' p1', 'new', '', null, 'p1'])).toEqual(['new', 'p1'])
    const signal = { id: 's', scene_key: 'k', reason_label: ' 常用 ', project_ids: [], actions: [] }
    expect(buildBoostReasons(['new'], ['new', 'p1'], signal)).toEqual({ new: '刚创建，临时置顶', p1: '常用' })
    expect(buildBoostReasons([], ['p1'], null)).toEqual({ p1: 'Lirn推荐' })
  })
})

describe('the recommendation poll', () => {
  afterEach(() => {
    vi.unstubAllGlobals()
    vi.useRealTimers()
  })

  function answer(body: unknown, status = 200) {
    return Promise.resolve(new Response(JSON.stringify(body), { status }))
  }

  it('takes the signal and non-blank boosts, keeps them on failure and drops answers after stop', async () => {
    vi.useFakeTimers()
    const fetch = vi.fn(() => answer({ signal: { id: 's1' }, boost_project_ids: [' ', 'p1', null] }))
    vi.stubGlobal('fetch', fetch)
    let poll!: ReturnType<typeof useRecommendationPoll>
    const wrapper = mount(defineComponent({ setup: () => ((poll = useRecommendationPoll({ pollMs: 1000 })), () => h('div')) }))
    poll.start()
    await vi.waitFor(() => expect(poll.boostProjectIds.value).toEqual(['p1']))
    expect(poll.allowed.value).toBe(true)
    expect(poll.pendingSignal.value?.id).toBe('s1')

    fetch.mockImplementation(() => answer({ detail: 'x' }, 500))
    await vi.advanceTimersByTimeAsync(1000)
    expect(fetch).toHaveBeenCalledTimes(2)
    expect(poll.boostProjectIds.value).toEqual(['p1'])

    let release!: (r: Response) => void
    fetch.mockImplementation(() => new Promise<Response>((r) => (release = r)))
    void poll.refresh()
    poll.stop()
    release(new Response(JSON.stringify({ signal: null, boost_project_ids: ['late'] })))
    await nextTick()
    await vi.advanceTimersByTimeAsync(5000)
    expect(poll.boostProjectIds.value).toEqual(['p1'])
    expect(fetch).toHaveBeenCalledTimes(3)
    wrapper.unmount()
  })
})
