// A project window in the real host: a launch without a scope opens the frameless, transparent
// window; a quick drag with the real pointer flings it to the left edge, where it docks, hides
// to a strip after the delay and opens again under the pointer; closing it finishes the record.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { API, click, control, painted, signedInHost, waitFor, withDesktop, type Host } from './harness'
import { launchItem, projectRecord } from '../projectRecords.ts'

const PROJECT = projectRecord('weekly', '周报', { sort_order: 0, txt_config_files: [launchItem('清单', '/home/user/周报/清单.txt')] })
const LABEL = `project-mode-${Buffer.from('weekly').toString('hex')}`

function shellClasses(host: Host): Promise<string> {
  return host.driver.execute<string>(`return document.querySelector('.project-mode-shell')?.className ?? ''`)
}

test('a project window follows a drag to the edge, docks, hides and reveals, and finishes its record on close', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedInHost(desktop, {
      state: {
        projectStore: { projects: [PROJECT] },
        settings: { user_identity: 'student', ui_theme: 'light', project_mode_edge_hide: true, project_mode_edge_hide_delay_ms: 300 },
      },
      ready: '就绪 · 共 1 个项目',
    })
    await click(host, '[data-project-id="weekly"] [data-test="card-launch"]')
    await waitFor('the project window', async () => (await host.webviews()).has(LABEL), { timeoutMs: 30_000 })
    await host.use(LABEL)
    await waitFor('the command line', () => host.driver.execute<boolean>(`return !!document.querySelector('[data-test="command"]')`), {
      timeoutMs: 30_000,
    })
    const win = await host.windowTitled('周报')
    assert.equal(await desktop.x.isDecorated(win), false, 'frameless')
    const state = (await desktop.x.property(win, '_NET_WM_STATE')) ?? ''
    assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/)
    const background = await host.driver.execute<string>(`return getComputedStyle(document.querySelector('.project-mode-shell')).backgroundColor`)
    assert.equal(background, 'rgba(0, 0, 0, 0)', 'the page around the card is transparent')

    // The window's height follows the card.
    const card = await host.driver.execute<number>(`return Math.ceil(document.querySelector('.project-mode-shell__panel').getBoundingClientRect().height)`)
    await waitFor('the height to follow the card', async () => Math.abs((await desktop.x.geometry(win)).height - Math.max(100, card)) <= 1)

    // Pinning puts it above other windows.
    await click(host, '[data-test="pin"]')
    await waitFor('always on top', async () => /_NET_WM_STATE_ABOVE/.test((await desktop.x.property(win, '_NET_WM_STATE')) ?? ''))

    // A drag to the left by the title that carries the cursor past the edge: however far the
    // follow and the glide got on a busy machine, the window ends flush with the edge.
    await desktop.x.move(win, 360, 300)
    await waitFor('the window placed', async () => (await desktop.x.geometry(win)).x === 360)
    const start = await desktop.x.geometry(win)
    const grabX = start.x + 60
    const grabY = start.y + 20
    const steps = Array.from({ length: 16 }, (_, i) => ['mousemove', String(Math.max(1, grabX - (i + 1) * 25)), String(grabY), 'sleep', '0.016']).flat()
    // The press reaches the page through the web process before the follow starts; on a busy
    // machine that can be after the last move, so the button stays down (the pointer nudged by a
    // pixel, as a hand would) until the window is near the edge, and only then is released. A
    // press the page never saw is released and made again, at most three times.
    const followedToEdge = async (): Promise<boolean> => {
      await desktop.x.xdotool('mousemove', String(grabX), String(grabY), 'sleep', '0.1', 'mousedown', '1', 'sleep', '0.1', ...steps)
      let nudge = 0
      try {
        await waitFor(
          'the window to follow the cursor to the edge',
          async () => {
            nudge = 1 - nudge
            await desktop.x.xdotool('mousemove', String(1 + nudge), String(grabY))
            return (await desktop.x.geometry(win)).x <= 40
          },
          { timeoutMs: 5_000 },
        )
        return true
      } catch {
        return false
      } finally {
        await desktop.x.xdotool('mouseup', '1')
      }
    }
    let followed = false
    for (let attempt = 0; attempt < 3 && !followed; attempt++) {
      if (attempt > 0) {
        await desktop.x.move(win, 360, 300)
        await waitFor('the window placed again', async () => (await desktop.x.geometry(win)).x === 360)
      }
      followed = await followedToEdge()
    }
    assert.ok(followed, 'the window follows a drag by its title')
    await waitFor('the window flush at the left edge', async () => (await desktop.x.geometry(win)).x === 0, { timeoutMs: 10_000 })

    // The pointer leaves: after the delay the card narrows to the strip and lets clicks through.
    await desktop.x.xdotool('mousemove', '900', '600')
    await waitFor('the strip', async () => (await shellClasses(host)).includes('project-mode-shell--edge-hidden'), { timeoutMs: 10_000 })
    assert.match(await shellClasses(host), /project-mode-shell--edge-left/)
    await desktop.screenshot('project-window-docked')

    // The pointer touches the strip: the card opens again.
    const docked = await desktop.x.geometry(win)
    await desktop.x.xdotool('mousemove', '6', String(docked.y + 40))
    await waitFor('the card open again', async () => !(await shellClasses(host)).includes('project-mode-shell--clip-peek'), { timeoutMs: 10_000 })
    await host.driver.evaluateOk(`await Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined)))`)
    await painted(host.driver)
    await desktop.screenshot('project-window-expanded')

    // Closing finishes the work record and closes the window.
    await host.driver.execute(`document.querySelector('[data-test="command"]').focus()`)
    await host.driver.execute(
      `const input = document.querySelector('[data-test="command"]'); input.value = '写完周报'; input.dispatchEvent(new Event('input'));
       input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true }))`,
    )
    await waitFor('the note', async () => {
      const s = await control<{ notes: Record<string, Array<{ entries: Array<{ text: string }> }>> }>(API, 'GET', '/__stub/project-mode')
      return s.notes.weekly?.[0]?.entries.some((e) => e.text === '写完周报')
    })
    await click(host, '[data-test="close"]')
    await waitFor('the window to close', async () => !(await host.webviews()).has(LABEL), { timeoutMs: 15_000 })
    const s = await control<{ notes: Record<string, Array<{ meta: { status: string } }>> }>(API, 'GET', '/__stub/project-mode')
    assert.equal(s.notes.weekly?.[0]?.meta.status, 'final')
    await host.use('main')
    await host.stop()
  })
})
