import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import LaunchScopePanel from './LaunchScopePanel.vue'
import { newProject, type Project } from './projects'

const item = (target: string, enabled = true) => ({ label: target, target, enabled, global_launch: false })

function project(): Project {
  return { ...newProject('p1'), folders: [item('/a')], websites: [item('https://x.y', false), item('https://z.w')] }
}

function stubBackend(precheck: { status: number; body: unknown }) {
  const calls: Array<{ url: string; body?: unknown }> = []
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init?: RequestInit) => {
      calls.push({ url: String(url), body: init?.body ? JSON.parse(String(init.body)) : undefined })
      if (String(url).includes('/launch-precheck/')) return new Response(JSON.stringify(precheck.body), { status: precheck.status })
      return new Response(JSON.stringify({ found: false, data_url: '', ok: true }))
    }),
  )
  return calls
}

describe('the launch scope panel', () => {
  afterEach(() => vi.unstubAllGlobals())

  it('pre-ticks a suggested disabled item for this launch; unticking declines it once, ticking again sends nothing', async () => {
    const calls = stubBackend({
      status: 200,
      body: { items: [{ group_key: 'websites', item_index: 0, scene_key: 'scene', stat_key: 'stat-1', reason_label: '常用' }] },
    })
    const wrapper = mount(LaunchScopePanel, { props: { project: project() } })
    await flushPromises()
    const panel = wrapper.vm as unknown as { getSessionEnable(): unknown[]; getSelectedCategories(): Set<string> }
    expect(panel.getSessionEnable()).toEqual([{ group_key: 'websites', item_index: 0 }])
    expect([...panel.getSelectedCategories()]).toEqual(['folders'])
    expect(wrapper.text()).toContain('高频未勾选项可能带彩边预勾')
    const suggested = wrapper.findAll('[data-group="websites"] [data-test="item-tile"]')[0]!
    expect(suggested.classes()).toContain('item-tile--recommended')
    expect(suggested.attributes('title')).toBe('https://x.y · 常用')

    const acks = () => calls.filter((c) => c.url.endsWith('/api/recommend/ack'))
    await suggested.find('input[type="checkbox"]').setValue(false)
    await flushPromises()
    expect(panel.getSessionEnable()).toEqual([])
    expect(acks().map((c) => c.body)).toEqual([{ scene_key: 'scene', signal_id: 'stat-1', kind: 'dismiss', action_id: 'uncheck_precheck' }])
    await suggested.find('input[type="checkbox"]').setValue(true)
    await flushPromises()
    expect(panel.getSessionEnable()).toEqual([{ group_key: 'websites', item_index: 0 }])
    expect(acks()).toHaveLength(1)
    expect(wrapper.emitted('item-enabled-change')).toBeUndefined()
  })

  it('behaves as without suggestions when the pre-check is refused', async () => {
    stubBackend({ status: 403, body: { detail: '推荐已关闭' } })
    const wrapper = mount(LaunchScopePanel, { props: { project: project() } })
    await flushPromises()
    const panel = wrapper.vm as unknown as { getSessionEnable(): unknown[] }
    expect(panel.getSessionEnable()).toEqual([])
    expect(wrapper.text()).not.toContain('高频未勾选项')
    await wrapper.findAll('[data-group="websites"] [data-test="item-tile"]')[0]!.find('input[type="checkbox"]').setValue(true)
    expect(wrapper.emitted('item-enabled-change')).toEqual([['websites', 0, true]])
  })
})
