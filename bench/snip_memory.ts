/**
 * The host's resident memory around snipping on a 3840 × 2160 screen: the host started and
 * settled, then the screenshot overlay opened over a capture of the screen and cancelled, then ten pinned snips of crops of that capture (from
 * 400 × 300 up to the whole screen) shown and closed. Printed: the host's resident memory (VmRSS)
 * at the start, its peak (VmHWM), after the overlay closed, and once every pin has closed and the
 * memory has settled; the difference to the start is what the snips left behind. Three rounds in
 * one host, so that memory kept for reuse would show as growth from one round to the next.
 * Usage: node --import tsx bench/snip_memory.ts <build folder>; needs the host built with the
 * automation switch and the ports 8765 and 8787 free.
 */
import { readFileSync } from 'node:fs'
import { join, resolve } from 'node:path'

const build = resolve(process.argv[2] ?? 'build/test')
process.env.LIRN_BUILD = build
process.env.LIRN_ARTIFACTS ??= join(build, 'bench-artifacts')
const { API, control, invokeOk, signedInHost, waitFor, withDesktop } = await import('../tests/desktop/harness/index.ts')

const WIDTH = 3840
const HEIGHT = 2160
const ROUNDS = 3
const PINS = 10

/** VmRSS and VmHWM of a process, in MiB. */
function memoryOf(pid: number): { rss: number; peak: number } {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8')
  const kib = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? NaN)
  return { rss: kib('VmRSS') / 1024, peak: kib('VmHWM') / 1024 }
}

/** The resident memory once it has stopped falling: sampled every 250 ms, for at most 10 s. */
async function settled(pid: number): Promise<number> {
  let last = memoryOf(pid).rss
  for (let i = 0; i < 40; i++) {
    await new Promise((done) => setTimeout(done, 250))
    const now = memoryOf(pid).rss
    if (Math.abs(now - last) < 0.5) return now
    last = now
  }
  return last
}

const mib = (n: number) => `${n.toFixed(0)} MiB`

await withDesktop(
  { name: 'bench snip memory' },
  async (desktop) => {
    const host = await signedInHost(desktop, { state: { settings: { user_identity: 'student', ui_theme: 'light' } } })
    // The stand-in's drawn picture of the screen's size stands for the capture (its PNG is stored
    // uncompressed, as a photo-like screen's would be).
    await control(API, 'PUT', '/__stub/snip', { capture: { width: WIDTH, height: HEIGHT } })
    const pid = host.pid
    const start = await settled(pid)
    console.log(`host started: ${mib(start)} resident (peak so far ${mib(memoryOf(pid).peak)})`)

    const overlayIds = async () => {
      try {
        return (await desktop.x.xdotool('search', '--onlyvisible', '--class', 'LirnSnipOverlayWindow')).split('\n').filter(Boolean)
      } catch {
        return []
      }
    }
    const pinIds = async () => {
      try {
        return (await desktop.x.xdotool('search', '--onlyvisible', '--class', 'LirnSnipPinWindow')).split('\n').filter(Boolean)
      } catch {
        return []
      }
    }

    for (let round = 1; round <= ROUNDS; round++) {
      // The overlay over a capture of the screen, read by the host from the stand-in, as the
      // screenshot shortcut opens it; then cancelled.
      const capture = await control<{ session_id: string; width: number; height: number }>(API, 'POST', '/api/snip/capture')
      await invokeOk(host.driver, 'snip_overlay_start', {
        args: { sessionId: capture.session_id, imageBase64: '', width: capture.width, height: capture.height, imageSessionId: capture.session_id },
      })
      await waitFor('the overlay', async () => (await overlayIds()).length === 1)
      const overlayOpen = memoryOf(pid).rss
      await desktop.x.xdotool('key', 'Escape')
      await waitFor('the overlay gone', async () => (await overlayIds()).length === 0)
      const afterOverlay = await settled(pid)

      // Ten pins of crops of that capture, handed over as the page does (PNG in Base64).
      for (let i = 0; i < PINS; i++) {
        const width = i === PINS - 1 ? WIDTH : 400 + 340 * i
        const height = i === PINS - 1 ? HEIGHT : 300 + 180 * i
        const x = (WIDTH - width) >> 1
        const y = (HEIGHT - height) >> 1
        const crop = await control<{ session_id: string; png_base64: string }>(API, 'POST', `/api/snip/sessions/${capture.session_id}/crop`, { x, y, width, height })
        await invokeOk(host.driver, 'snip_pin_show', {
          args: { sessionId: crop.session_id, pngBase64: crop.png_base64, screenX: x, screenY: y, width, height },
        })
      }
      await waitFor('ten pins', async () => (await pinIds()).length === PINS, { timeoutMs: 30_000 })
      const pinsOpen = memoryOf(pid).rss
      await invokeOk(host.driver, 'snip_pin_close_all')
      await waitFor('the pins gone', async () => (await pinIds()).length === 0, { timeoutMs: 30_000 })
      await control(API, 'DELETE', `/api/snip/sessions/${capture.session_id}`)
      const afterPins = await settled(pid)
      console.log(
        `round ${round}: overlay open ${mib(overlayOpen)}, closed ${mib(afterOverlay)}; ten pins open ${mib(pinsOpen)}, ` +
          `all closed ${mib(afterPins)} (${afterPins - start >= 0 ? '+' : ''}${(afterPins - start).toFixed(0)} MiB over the start); peak ${mib(memoryOf(pid).peak)}`,
      )
    }
    const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')
    console.log(`  load average ${load}`)
    await host.stop()
  },
  { width: WIDTH, height: HEIGHT },
)
