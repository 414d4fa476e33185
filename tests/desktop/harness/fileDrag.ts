/**
 * Files dragged from another program, as from a file manager: a small GTK window
 * (tools/drag_source.c, compiled for the test) offers them as a URI list, and the pointer carries
 * them with the button down to a point of the screen until the target shows the drag.
 */
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { repoRoot, type Desktop } from './desktop'
import type { Host } from './host'
import { waitFor } from './wait'

/**
 * Drags `paths` onto the middle of the element `selector` of the page `host` is using, in the
 * native window `window`, and keeps the button down until `over()` is true (`what` names that in
 * a time-out); the caller then releases with `mouseup 1`.
 */
export async function dragFilesOnto(
  desktop: Desktop,
  paths: string[],
  onto: { host: Host; window: number; selector: string },
  what: string,
  over: () => Promise<boolean>,
): Promise<void> {
  const dragSource = join(desktop.root, 'drag-source')
  execFileSync('sh', ['-c', `cc -o "$1" "$2" $(pkg-config --cflags --libs gtk+-3.0)`, 'cc', dragSource, join(repoRoot(), 'tests/desktop/tools/drag_source.c')])
  desktop.processes.start('drag-source', dragSource, paths, { env: desktop.env })
  const source = await waitFor('the drag source window', async () => {
    for (const id of await desktop.x.clientWindows()) if ((await desktop.x.title(id)) === 'drag-source') return id
    return null
  })
  await waitFor('the drag source to be viewable', () => desktop.x.isViewable(source))
  const from = await desktop.x.geometry(source)
  const frame = await desktop.x.geometry(onto.window)
  const middle = await onto.host.driver.execute<{ x: number; y: number }>(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`,
    onto.selector,
  )
  const to = { x: frame.x + middle.x, y: frame.y + middle.y }
  await desktop.x.xdotool('mousemove', String(from.x + 40), String(from.y + 40))
  await desktop.x.xdotool('mousedown', '1')
  for (const step of [10, 30, 60]) {
    await desktop.x.xdotool('mousemove', String(from.x + 40 + step), String(from.y + 40 + step))
  }
  await desktop.x.xdotool('mousemove', String(to.x - 5), String(to.y))
  await desktop.x.xdotool('mousemove', String(to.x), String(to.y))
  await waitFor(what, async () => {
    await desktop.x.xdotool('mousemove', String(to.x), String(to.y + 1))
    return over()
  })
}
