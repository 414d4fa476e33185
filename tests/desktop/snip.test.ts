// Screen snipping end to end: the real host under Xvfb + openbox, the page calling the snip
// commands through the bridge, the native overlay and pin windows driven with xdotool and read
// from X (their WM_CLASS names them), the clipboard read back with xclip.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { connect } from 'node:net'
import { join } from 'node:path'
import { test } from 'node:test'
import { promisify } from 'node:util'
import { deflateSync } from 'node:zlib'
import {
  eventsIn,
  invokeIn,
  invokeOk,
  listenIn,
  nextEventIn,
  pageLoaded,
  startHost,
  waitFor,
  withDesktop,
  within,
  type Desktop,
  type Host,
} from './harness'

const run = promisify(execFile)
const MAIN_TITLE = 'Lirn 助手'
const OVERLAY_CLASS = 'LirnSnipOverlayWindow'
const PIN_CLASS = 'LirnSnipPinWindow'

// ── test pictures ──

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

function crc32(bytes: Buffer): number {
  let c = 0xffffffff
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function chunk(type: string, data: Buffer): Buffer {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data])
  const out = Buffer.alloc(body.length + 8)
  out.writeUInt32BE(data.length, 0)
  body.copy(out, 4)
  out.writeUInt32BE(crc32(body), body.length + 4)
  return out
}

/** An RGB PNG whose pixel (x, y) is `color(x, y)`. */
function png(width: number, height: number, color: (x: number, y: number) => [number, number, number]): Buffer {
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header[8] = 8 // bit depth
  header[9] = 2 // RGB
  const raw = Buffer.alloc((width * 3 + 1) * height)
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1)
    for (let x = 0; x < width; x++) {
      const [r, g, b] = color(x, y)
      raw[row + 1 + x * 3] = r
      raw[row + 2 + x * 3] = g
      raw[row + 3 + x * 3] = b
    }
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

/** Width and height from a PNG's header. */
function pngSize(bytes: Buffer): [number, number] {
  assert.equal(bytes.subarray(1, 4).toString('ascii'), 'PNG', 'a PNG')
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)]
}

/** A desktop-like capture: a blue-green gradient with light panels. */
function capture(width: number, height: number): Buffer {
  return png(width, height, (x, y) =>
    (Math.floor(x / 160) + Math.floor(y / 120)) % 2 === 0
      ? [235, 238, 242]
      : [40 + Math.floor((x * 60) / width), 110 + Math.floor((y * 80) / height), 170],
  )
}

// ── the host and its native windows ──

/** Whether something accepts connections on the back end's loopback port. */
function portTaken(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port })
    socket.once('connect', () => {
      socket.destroy()
      resolve(true)
    })
    socket.once('error', () => resolve(false))
  })
}

async function startWithMain(desktop: Desktop): Promise<Host> {
  // The host starts its own stand-in companion on the back end's port.
  await waitFor('port 8765 to be free', async () => !(await portTaken(8765)), { timeoutMs: 10_000 })
  const host = await startHost(desktop, { env: { LIRN_STUB_DATA_DIR: join(desktop.root, 'stand-in') } })
  await host.use('main')
  await pageLoaded(host.driver)
  const main = await host.windowTitled(MAIN_TITLE)
  await waitFor('the main window to be viewable', () => desktop.x.isViewable(main))
  return host
}

/** Viewable windows of a class (override-redirect ones included, so not from the WM's list). */
async function windowsOfClass(desktop: Desktop, name: string): Promise<number[]> {
  let out = ''
  try {
    out = await desktop.x.xdotool('search', '--onlyvisible', '--class', name)
  } catch {
    return [] // xdotool answers 1 when nothing matches
  }
  return out
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map(Number)
}

async function theWindowOfClass(desktop: Desktop, name: string): Promise<number> {
  return waitFor(`a visible ${name}`, async () => {
    const found = await windowsOfClass(desktop, name)
    return found.length === 1 ? found[0] : null
  })
}

async function noWindowOfClass(desktop: Desktop, name: string): Promise<void> {
  await waitFor(`no visible ${name}`, async () => (await windowsOfClass(desktop, name)).length === 0)
}

async function geometryOf(desktop: Desktop, id: number) {
  const g = await desktop.x.geometry(id)
  return { x: g.x, y: g.y, width: g.width, height: g.height }
}

/** Presses at `from`, moves in steps to `to`, releases there. */
async function drag(desktop: Desktop, from: [number, number], to: [number, number]): Promise<void> {
  const x = desktop.x
  await x.xdotool('mousemove', String(from[0]), String(from[1]))
  await x.xdotool('mousedown', '1')
  for (let step = 1; step <= 5; step++) {
    const px = Math.round(from[0] + ((to[0] - from[0]) * step) / 5)
    const py = Math.round(from[1] + ((to[1] - from[1]) * step) / 5)
    await x.xdotool('mousemove', String(px), String(py))
  }
  await x.xdotool('mouseup', '1')
}

async function clipboardPng(desktop: Desktop): Promise<Buffer | null> {
  try {
    const targets = await run('xclip', ['-selection', 'clipboard', '-t', 'TARGETS', '-o'], { env: desktop.env })
    if (!targets.stdout.includes('image/png')) return null
    const { stdout } = await run('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-o'], {
      env: desktop.env,
      encoding: 'buffer',
      maxBuffer: 64 * 1024 * 1024,
    })
    return stdout
  } catch {
    return null
  }
}

test('the overlay covers the screen with the capture; a dragged selection and "贴图" report "confirmed" with its rectangle', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await startWithMain(desktop)
    await listenIn(host.driver, 'snip-overlay-native-result')
    const { width, height } = desktop.display
    const imageBase64 = capture(width, height).toString('base64')
    const answer = await invokeOk(host.driver, 'snip_overlay_start', {
      args: { sessionId: 'cap-1', imageBase64, width, height },
    })
    assert.equal(answer, null)

    const overlay = await theWindowOfClass(desktop, OVERLAY_CLASS)
    assert.deepEqual(await geometryOf(desktop, overlay), { x: 0, y: 0, width, height })
    assert.equal(await desktop.x.title(overlay), 'Lirn 截图')
    await desktop.screenshot('overlay-open')

    await drag(desktop, [420, 300], [120, 80]) // from the lower right to the upper left
    await desktop.x.xdotool('mousemove', '150', '330') // over "贴图": the toolbar sits 8 px below, at (120, 308)
    await desktop.screenshot('overlay-selected')
    assert.deepEqual(await eventsIn(host.driver, 'snip-overlay-native-result'), [], 'nothing before the choice')

    await desktop.x.xdotool('click', '1')
    const result = await nextEventIn(host.driver, 'snip-overlay-native-result')
    assert.deepEqual(result.payload, {
      kind: 'confirmed',
      sessionId: 'cap-1',
      x: 120,
      y: 80,
      width: 300,
      height: 220,
      screenX: 120,
      screenY: 80,
    })
    await noWindowOfClass(desktop, OVERLAY_CLASS)
    await host.stop()
  })
})

test('Escape and the window being asked to close cancel the overlay; a bad image is refused with its text', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await startWithMain(desktop)
    await listenIn(host.driver, 'snip-overlay-native-result')
    const imageBase64 = capture(640, 400).toString('base64')

    await invokeOk(host.driver, 'snip_overlay_start', { args: ['cap-esc', imageBase64, 640, 400] })
    await theWindowOfClass(desktop, OVERLAY_CLASS)
    await desktop.x.xdotool('key', 'Escape')
    const cancelled = await nextEventIn(host.driver, 'snip-overlay-native-result')
    assert.deepEqual(cancelled.payload, {
      kind: 'cancelled',
      sessionId: 'cap-esc',
      x: 0,
      y: 0,
      width: 0,
      height: 0,
      screenX: 0,
      screenY: 0,
    })
    await noWindowOfClass(desktop, OVERLAY_CLASS)

    await invokeOk(host.driver, 'snip_overlay_start', { args: ['cap-f4', imageBase64, 640, 400] })
    await theWindowOfClass(desktop, OVERLAY_CLASS)
    await desktop.x.xdotool('key', 'alt+F4')
    await nextEventIn(host.driver, 'snip-overlay-native-result', (e) => (e.payload as { sessionId: string }).sessionId === 'cap-f4')
    await noWindowOfClass(desktop, OVERLAY_CLASS)

    const bad = await invokeIn(host.driver, 'snip_overlay_start', { args: ['x', 'data:image/png;base64,Zm9v=', 1, 1] })
    assert.equal(bad.ok, false)
    assert.match(bad.ok ? '' : bad.error, /^截图 base64 无效: /)
    const args = await invokeIn(host.driver, 'snip_overlay_start', { args: ['x', '', 1.5, 1] })
    assert.match(args.ok ? '' : args.error, /^invalid args `args` for command `snip_overlay_start`: /)
    await host.stop()
  })
})

test('a pin shows 12 px outside the snip; it drags, zooms, copies its image and reports "closed" once', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await startWithMain(desktop)
    await listenIn(host.driver, 'snip-pin-action')
    const snip = png(200, 120, (x, y) => [Math.floor((x * 255) / 199), Math.floor((y * 255) / 119), 90])
    const id = await invokeOk(host.driver, 'snip_pin_show', {
      args: { sessionId: 'snip-1', pngBase64: snip.toString('base64'), screenX: 300, screenY: 200, width: 1, height: 1 },
    })
    assert.equal(id, 1)
    const pin = await theWindowOfClass(desktop, PIN_CLASS)
    await waitFor('the pin at its place', async () => {
      const g = await geometryOf(desktop, pin)
      return g.x === 288 && g.y === 188 && g.width === 224 && g.height === 144
    })
    assert.equal(await desktop.x.title(pin), 'Lirn 贴图')
    const state = await desktop.x.property(pin, '_NET_WM_STATE')
    assert.match(state ?? '', /_NET_WM_STATE_ABOVE/)
    assert.match(state ?? '', /_NET_WM_STATE_SKIP_TASKBAR/)
    await desktop.screenshot('pin-shown')

    // Drag by 100, 50.
    await drag(desktop, [400, 260], [500, 310])
    await waitFor('the pin dragged', async () => {
      const g = await geometryOf(desktop, pin)
      return g.x === 388 && g.y === 238 ? g : null
    })

    // One wheel notch up: 1.1 times, centre kept (220 × 132, 10 and 6 px up and left).
    await desktop.x.xdotool('mousemove', '500', '310')
    await desktop.x.xdotool('click', '4')
    await waitFor('the pin zoomed', async () => {
      const g = await geometryOf(desktop, pin)
      return g.x === 378 && g.y === 232 && g.width === 244 && g.height === 156 ? g : null
    })
    await desktop.screenshot('pin-zoomed')

    // "复制": the first entry of the context menu.
    await desktop.x.xdotool('click', '3')
    await desktop.screenshot('pin-menu')
    await desktop.x.xdotool('key', '--delay', '100', 'Down', 'Return')
    const copied = await nextEventIn(host.driver, 'snip-pin-action')
    assert.equal((copied.payload as { action: string }).action, 'copied')
    assert.deepEqual(
      (({ action, pinId, sessionId, width, height }) => ({ action, pinId, sessionId, width, height }))(
        copied.payload as Record<string, unknown>,
      ),
      { action: 'copied', pinId: 1, sessionId: 'snip-1', width: 200, height: 120 },
    )
    assert.equal((copied.payload as { pngBase64: string }).pngBase64, snip.toString('base64'))
    const pasted = await waitFor('an image on the clipboard', () => clipboardPng(desktop))
    assert.deepEqual(pngSize(pasted), [200, 120], 'the snip at its own size, unzoomed')

    // "关闭": the last entry.
    await desktop.x.xdotool('mousemove', '500', '310')
    await desktop.x.xdotool('click', '3')
    await desktop.x.xdotool('key', '--delay', '100', 'Up', 'Return')
    const closed = await nextEventIn(host.driver, 'snip-pin-action', (e) => (e.payload as { action: string }).action === 'closed')
    assert.equal((closed.payload as { sessionId: string }).sessionId, 'snip-1')
    await noWindowOfClass(desktop, PIN_CLASS)
    const actions = (await eventsIn(host.driver, 'snip-pin-action')).map((e) => (e.payload as { action: string }).action)
    assert.deepEqual(actions, ['copied', 'closed'])
    await host.stop()
  })
})

/** Rounds a 32-bit float to the nearest integer, halves away from zero, as the host does. */
function roundAway(value: number): number {
  return Math.sign(value) * Math.round(Math.abs(value))
}

/** A pin's image position after `steps` wheel notches up from zoom 1, centre kept (float maths). */
function zoomedImage(x: number, y: number, width: number, height: number, steps: number) {
  let scale = 1
  for (let n = 0; n < steps; n++) {
    const next = Math.fround(Math.fround(0.1) + Math.fround(scale))
    const [ow, oh] = [roundAway(Math.fround(width * Math.fround(scale))), roundAway(Math.fround(height * Math.fround(scale)))]
    const [nw, nh] = [roundAway(Math.fround(width * next)), roundAway(Math.fround(height * next))]
    x += roundAway((ow - nw) * 0.5)
    y += roundAway((oh - nh) * 0.5)
    scale = next
  }
  return { x, y, width: roundAway(Math.fround(width * Math.fround(scale))), height: roundAway(Math.fround(height * Math.fround(scale))) }
}

test('a full-screen pin zoomed beyond the screen stays centred and follows a drag by the exact offset', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await startWithMain(desktop)
    const { width, height } = desktop.display
    await invokeOk(host.driver, 'snip_pin_show', { args: ['full', capture(width, height).toString('base64'), 0, 0, width, height] })
    const pin = await theWindowOfClass(desktop, PIN_CLASS)
    await waitFor('the pin over the whole screen', async () => {
      const g = await geometryOf(desktop, pin)
      return g.x === -12 && g.y === -12 && g.width === width + 24 ? g : null
    })

    await desktop.x.xdotool('mousemove', String(width / 2), String(height / 2))
    await desktop.x.xdotool('click', '--repeat', '3', '--delay', '150', '4')
    const image = zoomedImage(0, 0, width, height, 3)
    const zoomed = { x: image.x - 12, y: image.y - 12, width: image.width + 24, height: image.height + 24 }
    await waitFor('the pin zoomed around the screen centre', async () => {
      const g = await geometryOf(desktop, pin)
      return g.x === zoomed.x && g.y === zoomed.y && g.width === zoomed.width && g.height === zoomed.height ? g : null
    })
    await desktop.screenshot('pin-full-screen-zoomed')

    await drag(desktop, [width / 2, height / 2], [width / 2 + 130, height / 2 - 70])
    await waitFor('the pin dragged by (130, -70)', async () => {
      const g = await geometryOf(desktop, pin)
      return g.x === zoomed.x + 130 && g.y === zoomed.y - 70 && g.width === zoomed.width ? g : null
    })
    await host.stop()
  })
})

test('a press, move and release quicker than the drag timer still moves the pin there', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await startWithMain(desktop)
    const snip = png(160, 100, () => [90, 120, 200]).toString('base64')
    await invokeOk(host.driver, 'snip_pin_show', { args: ['quick', snip, 400, 300, 160, 100] })
    const pin = await theWindowOfClass(desktop, PIN_CLASS)
    await waitFor('the pin at its place', async () => (await geometryOf(desktop, pin)).x === 388)
    // One xdotool run: the press, the jump and the release reach the host within a millisecond.
    await desktop.x.xdotool('mousemove', '450', '350', 'mousedown', '1', 'mousemove', '650', '420', 'mouseup', '1')
    await waitFor('the pin moved by (200, 70)', async () => {
      const g = await geometryOf(desktop, pin)
      return g.x === 588 && g.y === 358 ? g : null
    })
    await host.stop()
  })
})

test('every window the host creates carries the application icon', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await startWithMain(desktop)
    const main = await host.windowTitled(MAIN_TITLE)
    await invokeOk(host.driver, 'snip_pin_show', { args: ['icon', png(40, 30, () => [1, 2, 3]).toString('base64'), 50, 50, 40, 30] })
    const pin = await theWindowOfClass(desktop, PIN_CLASS)
    for (const [name, id] of [['main', main], ['pin', pin]] as const) {
      const icon = await waitFor(`the icon of ${name}`, () => desktop.x.property(id, '_NET_WM_ICON'))
      // xprop draws the icon after its size; the product artwork is 32 × 32.
      assert.match(icon, /Icon \(32 x 32\)/, `${name}: ${icon.slice(0, 80)}`)
    }
    await host.stop()
  })
})

test('Escape and closing all report each pin closed once; hidden pins come back', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await startWithMain(desktop)
    await listenIn(host.driver, 'snip-pin-action')
    const snip = png(60, 40, () => [200, 60, 60]).toString('base64')
    for (const [i, x] of [100, 300, 500].entries()) {
      await invokeOk(host.driver, 'snip_pin_show', { args: [`s-${i}`, snip, x, 600, 60, 40] })
    }
    await waitFor('three pins', async () => (await windowsOfClass(desktop, PIN_CLASS)).length === 3)
    assert.equal(await invokeOk(host.driver, 'snip_pin_set_hidden_for_capture', { hidden: true }), null)
    await waitFor('the pins hidden', async () => (await windowsOfClass(desktop, PIN_CLASS)).length === 0)
    await invokeOk(host.driver, 'snip_pin_set_hidden_for_capture', { hidden: false })
    await waitFor('the pins back', async () => (await windowsOfClass(desktop, PIN_CLASS)).length === 3)
    // Escape on a pin that has the focus closes that one.
    await desktop.x.xdotool('mousemove', '130', '620')
    await desktop.x.xdotool('click', '1')
    await desktop.x.xdotool('key', 'Escape')
    const first = await nextEventIn(host.driver, 'snip-pin-action')
    assert.equal((first.payload as { sessionId: string }).sessionId, 's-0')
    await waitFor('two pins left', async () => (await windowsOfClass(desktop, PIN_CLASS)).length === 2)
    assert.equal(await invokeOk(host.driver, 'snip_pin_close_all'), null)
    await noWindowOfClass(desktop, PIN_CLASS)
    await waitFor('three "closed" actions', async () => (await eventsIn(host.driver, 'snip-pin-action')).length === 3)
    const sessions = (await eventsIn(host.driver, 'snip-pin-action')).map((e) => e.payload as { action: string; sessionId: string })
    assert.deepEqual(sessions.map((p) => p.action), ['closed', 'closed', 'closed'])
    assert.deepEqual(sessions.map((p) => p.sessionId).sort(), ['s-0', 's-1', 's-2'])
    await host.stop()
  })
})

/** The host's peak resident memory so far, in bytes. */
function peakMemory(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8')
  return Number(/^VmHWM:\s+(\d+) kB/m.exec(status)![1]) * 1024
}

test('a picture whose decoding and frames together pass the limit is refused before anything is made of it', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await startWithMain(desktop)
    // 7,000 × 7,000 pixels in a small file: 196 MB decoded, four times that shown.
    const huge = png(7000, 7000, () => [30, 90, 160]).toString('base64')
    assert.ok(huge.length < 2_000_000, `${huge.length} Base64 characters`)
    await invokeOk(host.driver, 'app:version')
    const before = peakMemory(host.pid)
    const overlay = await invokeIn(host.driver, 'snip_overlay_start', { args: ['huge', huge, 7000, 7000] })
    assert.deepEqual(overlay, {
      ok: false,
      error: '解码截图失败: the picture needs 784000000 bytes to decode and show, more than the limit of 536870912 bytes',
    })
    const pin = await invokeIn(host.driver, 'snip_pin_show', { args: ['huge', huge, 0, 0, 7000, 7000] })
    assert.equal(pin.ok, false)
    assert.match(pin.ok ? '' : pin.error, /^解码 PNG 失败: the picture needs 786692608 bytes to decode and show/)
    // Nothing of the picture's size was ever held.
    assert.ok(peakMemory(host.pid) - before < 64 * 1024 * 1024, `peak grew by ${peakMemory(host.pid) - before} bytes`)
    assert.deepEqual(await windowsOfClass(desktop, OVERLAY_CLASS), [])
    assert.deepEqual(await windowsOfClass(desktop, PIN_CLASS), [])
    await host.stop()
  })
})

test('quitting with pins and the overlay open destroys them and exits 0', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await startWithMain(desktop)
    const snip = png(80, 50, () => [60, 160, 90]).toString('base64')
    await invokeOk(host.driver, 'snip_pin_show', { args: ['q-1', snip, 200, 200, 80, 50] })
    await invokeOk(host.driver, 'snip_pin_show', { args: ['q-2', snip, 400, 200, 80, 50] })
    await invokeOk(host.driver, 'snip_overlay_start', { args: ['q-cap', capture(800, 600).toString('base64'), 800, 600] })
    await theWindowOfClass(desktop, OVERLAY_CLASS)
    await waitFor('two pins', async () => (await windowsOfClass(desktop, PIN_CLASS)).length === 2)
    // The main window's close request quits the program.
    // The page goes away with the host, so the call itself may not come back.
    void invokeIn(host.driver, 'window:close', { label: 'main' }).catch(() => undefined)
    assert.equal(await within('the host to exit', 30_000, host.process!.exited), 0)
    assert.deepEqual(await windowsOfClass(desktop, PIN_CLASS), [])
    assert.deepEqual(await windowsOfClass(desktop, OVERLAY_CLASS), [])
  })
})
