// A folder dragged from another program onto the assistant's sidebar in the real host: the web
// view reports the drop, the sidebar classifies it as a folder, runs the import stream without
// applying, and the main window opens the preview of the plan.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { test } from 'node:test'
import { API, control, painted, repoRoot, signedInHost, waitFor, withDesktop } from './harness'

test('a folder dropped on the sidebar starts an import plan', async (t) => {
  await withDesktop(t, async (desktop) => {
    const dragSource = join(desktop.root, 'drag-source')
    execFileSync('sh', ['-c', `cc -o "$1" "$2" $(pkg-config --cflags --libs gtk+-3.0)`, 'cc', dragSource, join(repoRoot(), 'tests/desktop/tools/drag_source.c')])
    const folder = join(desktop.root, '课程资料')
    mkdirSync(join(folder, 'week1'), { recursive: true })
    writeFileSync(join(folder, 'syllabus.md'), '# 课程大纲\n')
    writeFileSync(join(folder, 'week1', 'notes.txt'), '第一周\n')

    const host = await signedInHost(desktop)
    const main = await host.windowTitled('Lirn 助手')
    await waitFor('the sidebar panel', () => host.driver.execute<boolean>(`return !!document.querySelector('[data-test="ai-panel"]')`))
    await desktop.x.move(main, 200, 60)
    desktop.processes.start('drag-source', dragSource, [folder], { env: desktop.env })
    const source = await waitFor('the drag source window', async () => {
      for (const id of await desktop.x.clientWindows()) if ((await desktop.x.title(id)) === 'drag-source') return id
      return null
    })
    await waitFor('the drag source to be viewable', () => desktop.x.isViewable(source))
    const from = await desktop.x.geometry(source)
    const frame = await desktop.x.geometry(main)
    const target = await host.driver.execute<{ x: number; y: number }>(
      `const r = document.querySelector('[data-test="ai-panel"]').getBoundingClientRect();
       return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`,
    )
    const to = { x: frame.x + target.x, y: frame.y + target.y }
    await desktop.x.xdotool('mousemove', String(from.x + 40), String(from.y + 40))
    await desktop.x.xdotool('mousedown', '1')
    for (const step of [10, 30, 60]) {
      await desktop.x.xdotool('mousemove', String(from.x + 40 + step), String(from.y + 40 + step))
    }
    await desktop.x.xdotool('mousemove', String(to.x - 5), String(to.y))
    await desktop.x.xdotool('mousemove', String(to.x), String(to.y))
    await waitFor('the sidebar to light up under the dragged folder', async () => {
      await desktop.x.xdotool('mousemove', String(to.x), String(to.y + 1))
      return host.driver.execute<boolean>(`return !!document.querySelector('[data-test="ai-sidebar-drop-overlay"]')`)
    })
    await painted(host.driver)
    await desktop.screenshot('assistant-sidebar-drag-over')
    await desktop.x.xdotool('mouseup', '1')

    await waitFor('the import preview', () =>
      host.driver.execute<boolean>(
        `const d = document.querySelector('[data-test="import-preview"]'); return !!d && d.getBoundingClientRect().width > 0`,
      ),
    )
    const { calls } = await control<{ calls: Array<{ body: unknown }> }>(API, 'GET', '/__stub/calls?path=/api/library/import-stream&method=POST')
    assert.equal(calls.length, 1)
    assert.deepEqual(calls[0]!.body, { paths: [folder], apply: false })
    const card = await host.driver.execute<string>(
      `const c = document.querySelector('[data-test="import-user-card"]'); return c ? c.textContent : ''`,
    )
    assert.match(card, /整理文件夹「课程资料」/)
    assert.match(card, /共 2 个文件/)
    await painted(host.driver)
    await desktop.screenshot('assistant-sidebar-import-plan')
    await host.stop()
  })
})
