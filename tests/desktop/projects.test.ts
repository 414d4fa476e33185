// The project launcher in the real host: the main view lists the stand-in's projects in the main
// window, light and dark, and "启动" opens the project's own window and launches it once.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { API, click, control, painted, signedInHost, waitFor, waitForStatus, withDesktop, type Host } from './harness'
import { launchItem, projectRecord } from '../projectRecords.ts'

const PROJECTS = [
  projectRecord('research', '论文写作', {
    sort_order: 0,
    pinned: true,
    tags: ['learning'],
    description: '文献、草稿与参考网站',
    folders: [launchItem('草稿', '/home/user/论文/草稿'), launchItem('文献', '/home/user/论文/文献')],
    websites: [launchItem('学术搜索', 'https://scholar.example.com')],
  }),
  projectRecord('weekly', '周报', { sort_order: 1, tags: ['work', 'weekly'], txt_config_files: [launchItem('清单', '/home/user/周报/清单.txt')] }),
  projectRecord('sdk', 'Rust SDK', { sort_order: 2, applications: [launchItem('终端', '/usr/bin/xterm', false)] }),
]

interface Launch {
  id: string
  body: unknown
}

async function launches(): Promise<Launch[]> {
  const { state } = await control<{ state: { projectStore: { launches: Launch[] } } }>(API, 'GET', '/__stub/state')
  return state.projectStore.launches
}

/** Waits until the cards' own animations have ended, then for a painted frame. */
async function settled(host: Host): Promise<void> {
  await host.driver.evaluateOk(
    `await Promise.all(document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity).map((a) => a.finished.catch(() => undefined)))`,
  )
  await painted(host.driver)
}

test('the main view lists the projects in light and dark, and a launch opens the project window once', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedInHost(desktop, {
      state: { projectStore: { projects: PROJECTS } },
      ready: '就绪 · 共 3 个项目',
    })
    const names = await host.driver.execute<string[]>(
      `return [...document.querySelectorAll('[data-test="card-name"]')].map((el) => el.textContent)`,
    )
    assert.deepEqual(names, ['论文写作', '周报', 'Rust SDK'])
    await settled(host)
    await desktop.screenshot('main-view-light')

    await control(API, 'PATCH', '/__stub/state', { settings: { ui_theme: 'dark' } })
    await host.driver.execute(`location.reload()`)
    await waitForStatus(host, '就绪 · 共 3 个项目')
    await waitFor('the dark theme', () => host.driver.execute<boolean>(`return document.documentElement.classList.contains('dark')`))
    await settled(host)
    await desktop.screenshot('main-view-dark')

    await click(host, '[data-project-id="weekly"] [data-test="card-launch"]')
    await waitFor('the launch at the stand-in', async () => (await launches()).length === 1, { timeoutMs: 30_000 })
    assert.deepEqual(await launches(), [{ id: 'weekly', body: { include: null, delay_ms: null, session_enable: null } }])
    await waitForStatus(host, '已启动: 周报（1 项）')
    const label = `project-mode-${Buffer.from('weekly').toString('hex')}`
    assert.ok((await host.webviews()).has(label), 'the project window exists')

    // Asked again, the open window only comes forward: nothing more is launched.
    await host.use('main')
    await click(host, '[data-project-id="weekly"] [data-test="card-launch"]')
    await waitForStatus(host, '项目模式：周报')
    assert.equal((await launches()).length, 1)
    await host.stop()
  })
})
