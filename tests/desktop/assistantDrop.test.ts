// A folder dragged from another program onto the assistant's sidebar in the real host: the web
// view reports the drop, the sidebar classifies it as a folder, runs the import stream without
// applying, and the main window opens the preview of the plan.
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { test } from 'node:test'
import { API, control, dragFilesOnto, painted, signedInHost, waitFor, withDesktop } from './harness'

test('a folder dropped on the sidebar starts an import plan', async (t) => {
  await withDesktop(t, async (desktop) => {
    const folder = join(desktop.root, '课程资料')
    mkdirSync(join(folder, 'week1'), { recursive: true })
    writeFileSync(join(folder, 'syllabus.md'), '# 课程大纲\n')
    writeFileSync(join(folder, 'week1', 'notes.txt'), '第一周\n')

    const host = await signedInHost(desktop)
    const main = await host.windowTitled('Lirn 助手')
    await waitFor('the sidebar panel', () => host.driver.execute<boolean>(`return !!document.querySelector('[data-test="ai-panel"]')`))
    await desktop.x.move(main, 200, 60)
    await dragFilesOnto(desktop, [folder], { host, window: main, selector: '[data-test="ai-panel"]' }, 'the sidebar to light up under the dragged folder', () =>
      host.driver.execute<boolean>(`return !!document.querySelector('[data-test="ai-sidebar-drop-overlay"]')`),
    )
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
