// The main window's own drag in the real host: a press in the page's title bar and a move drag
// the frameless window along with the cursor; the release or a cancel ends the drag; the
// drag-debug hotkey writes the capture report to the host's log.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { hostLog, invokeOk, signedInHost, waitFor, withDesktop, type Desktop } from './harness'

function logged(desktop: Desktop, pattern: RegExp): boolean {
  return hostLog(desktop).some((line) => pattern.test(line.text))
}

function count(desktop: Desktop, pattern: RegExp): number {
  return hostLog(desktop).filter((line) => pattern.test(line.text)).length
}

test('a press in the title bar drags the main window with the cursor; release and cancel end it', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedInHost(desktop)
    const main = await host.windowTitled('Lirn 助手')
    await waitFor('the custom drag to be on', () => logged(desktop, /^\[main-drag\] native watcher custom=true hwnd=\d+$/))
    const x = desktop.x
    const start = await x.geometry(main)

    // Press 300 px in and 15 px down, then move in steps; the window follows each step.
    await x.xdotool('mousemove', String(start.x + 300), String(start.y + 15), 'mousedown', '1')
    await waitFor('the drag to start', () => logged(desktop, /^\[main-drag\] native pre-webview drag start token=\d+$/))
    // The mouse-capture report the main view asks for once it is ready may come mid-drag: reading
    // the grabs must not take the focus away, which would end the drag.
    await invokeOk(host.driver, 'debug_mouse_capture', { release: false })
    assert.ok(logged(desktop, /^\[drag-debug\] reason=invoke /))
    const samples: { x: number; y: number }[] = []
    for (let step = 1; step <= 6; step += 1) {
      await x.xdotool('mousemove', String(start.x + 300 + step * 20), String(start.y + 15 + step * 10))
      const want = { x: start.x + step * 20, y: start.y + step * 10 }
      samples.push(
        await waitFor(`the window at step ${step}`, async () => {
          const now = await x.geometry(main)
          return now.x === want.x && now.y === want.y ? { x: now.x, y: now.y } : false
        }),
      )
    }
    assert.equal(samples.length, 6)
    assert.ok(!logged(desktop, /^\[focus-probe\] window-focus label=main focused=false$/), 'the main window kept the focus')

    // The release ends the drag: moving on leaves the window where it is.
    const ends = count(desktop, /^\[main-drag\] native pre-webview drag end token=\d+$/)
    await x.xdotool('mouseup', '1')
    await waitFor('the drag to end', () => count(desktop, /^\[main-drag\] native pre-webview drag end/) > ends)
    const released = await x.geometry(main)
    await x.xdotool('mousemove', String(start.x + 500), String(start.y + 300))
    const after = await x.geometry(main)
    assert.deepEqual([after.x, after.y], [released.x, released.y])

    // A cancel (the window losing focus) ends a drag while the button is still held.
    await x.xdotool('mousemove', String(released.x + 300), String(released.y + 15), 'mousedown', '1')
    await waitFor('the second drag to start', () => count(desktop, /^\[main-drag\] native pre-webview drag start/) === 2)
    await x.xdotool('mousemove', String(released.x + 320), String(released.y + 25))
    await waitFor('the window to follow', async () => (await x.geometry(main)).x === released.x + 20)
    await invokeOk(host.driver, 'main_window_drag_cancel')
    await waitFor('the cancel to end the drag', () => count(desktop, /^\[main-drag\] native pre-webview drag end/) === 2)
    const cancelled = await x.geometry(main)
    await x.xdotool('mousemove', String(released.x + 400), String(released.y + 200))
    const still = await x.geometry(main)
    await x.xdotool('mouseup', '1')
    assert.deepEqual([still.x, still.y], [cancelled.x, cancelled.y])
  })
})

test('Ctrl+Shift+Alt+D writes the mouse-capture report to the host log', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedInHost(desktop)
    await host.windowTitled('Lirn 助手')
    await waitFor('the hotkey watcher', () => logged(desktop, /^\[drag-debug\] hotkey watcher ready: Ctrl\+Shift\+Alt\+D/))
    await desktop.x.xdotool('keydown', 'ctrl+shift+alt+d')
    await waitFor('the report', () => logged(desktop, /^\[drag-debug\] sent Esc after dump/))
    await desktop.x.xdotool('keyup', 'ctrl+shift+alt+d')
    const lines = hostLog(desktop).filter((line) => line.text.startsWith('[drag-debug]'))
    const reason = lines.find((line) => line.text.startsWith('[drag-debug] reason=hotkey-ctrl-shift-alt-d'))
    assert.ok(reason, 'the reason line')
    assert.equal(reason.level, 'WARN')
    assert.equal(reason.target, 'app_lib::debug_capture::win')
    assert.ok(lines.some((line) => /^\[drag-debug\] WIN hwnd=0x[0-9A-F]+ .* title="Lirn 助手"$/.test(line.text)))

    // The command answers the report to the page.
    const report = await invokeOk<{ captureHwnd: string; windows: { title: string }[] }>(host.driver, 'debug_mouse_capture', { release: false })
    assert.equal(report.captureHwnd, '0x0')
    assert.ok(report.windows.some((w) => w.title === 'Lirn 助手'))
  })
})
