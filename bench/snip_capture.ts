/**
 * The screenshot shortcut in the real host with the stand-in's real capture of the X display:
 * from the key press (xdotool) to the host's overlay mapped on screen (xev on the root window),
 * at 1920 × 1080 with a desktop-like screen and at 3840 × 2160 with a photo-like one (median and
 * best of 5). The parts, from the stand-in's request log and the host's log: the press to the
 * capture request (the shortcut reaching the page and the page's own steps), the stand-in's
 * capture (answered once the screen is grabbed), the capture's answer to the host's read of the
 * PNG, that read (which waits for the PNG being written), the host's decoding and dimming, its
 * wait for the main thread, and the window with its first frame (the window maps during this last
 * step, which ends once it holds the pointer and the keyboard).
 * Then, in the page on one more capture, the overlay command as the page now calls it (the host
 * reads the PNG itself) against the page fetching the PNG and staging it beside the bridge.
 * Usage: node --import tsx bench/snip_capture.ts <build folder>; needs the host built with the
 * automation switch and the ports 8765 and 8787 free.
 */
import { execFile } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { promisify } from 'node:util'

const build = resolve(process.argv[2] ?? 'build/test')
process.env.LIRN_BUILD = build
process.env.LIRN_ARTIFACTS ??= join(build, 'bench-artifacts')
const { API, control, hostLog, invokeOk, signedInHost, waitFor, withDesktop, XEventSpy } = await import('../tests/desktop/harness/index.ts')

const { figureLine } = await import('./figures.ts')

const run = promisify(execFile)
const RUNS = 5
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN
const fixed = (n: number) => n.toFixed(1)

interface LoggedRequest {
  method: string
  path: string
  at: string | number
  durationMs: number
}

const screens = [
  { name: 'desktop-like 1920 × 1080', width: 1920, height: 1080, photo: false, target: undefined },
  { name: 'photo-like 3840 × 2160', width: 3840, height: 2160, photo: true, target: 250 },
]

for (const screen of screens) {
  await withDesktop(
    { name: `bench snip ${screen.width}x${screen.height}` },
    async (desktop) => {
      const requestLog = join(desktop.root, 'requests.jsonl')
      desktop.env.LIRN_STUB_REQUEST_LOG = requestLog
      const host = await signedInHost(desktop, {
        state: { settings: { user_identity: 'student', ui_theme: 'light', screenshot_hotkey: 'F9' } },
      })
      if (screen.photo) {
        // A photograph-like screen: smooth fractal noise, as hard to compress as a photo, shown
        // over the whole screen by a pinned snip of the host itself.
        const photo = join(desktop.root, 'photo.png')
        await run('convert-im6.q16', ['-size', `${screen.width}x${screen.height}`, '-seed', '7', 'plasma:fractal', '-blur', '0x1', '-depth', '8', photo])
        await invokeOk(host.driver, 'snip_pin_show', {
          args: ['backdrop', readFileSync(photo).toString('base64'), 0, 0, screen.width, screen.height],
        })
      }
      const spy = await XEventSpy.root(desktop)
      const overlayIds = async () => {
        try {
          return (await desktop.x.xdotool('search', '--onlyvisible', '--class', 'LirnSnipOverlayWindow')).split('\n').filter(Boolean).map(Number)
        } catch {
          return []
        }
      }
      // The shortcut is registered once the main view has loaded its settings.
      await waitFor('the shortcut to work', async () => {
        await desktop.x.xdotool('key', 'F9')
        return (await overlayIds()).length > 0
      }, { timeoutMs: 30_000, intervalMs: 2_000 })
      await desktop.x.xdotool('key', 'Escape')

      const totals: number[] = []
      const parts: Record<string, number[]> = {}
      const add = (name: string, value: number) => (parts[name] ??= []).push(value)
      let pngBytes = 0
      const logged = /snip overlay open: (\d+) bytes read in (\d+) ms, decoded and dimmed in (\d+) ms, waited (\d+) ms for the main thread, window and first frame in (\d+) ms/
      for (let i = 0; i < RUNS; i++) {
        await waitFor('the overlay gone and its capture deleted', async () =>
          (await overlayIds()).length === 0 && (await control<{ sessions: unknown[] }>(API, 'GET', '/__stub/snip')).sessions.length === 0,
        { timeoutMs: 30_000 })
        const seen = spy.events.length
        const logLines = hostLog(desktop).length
        const pressed = Date.now()
        await desktop.x.xdotool('key', 'F9')
        const [overlay] = await waitFor('the overlay', async () => {
          const ids = await overlayIds()
          return ids.length ? ids : null
        }, { timeoutMs: 30_000, intervalMs: 5 })
        const mapped = await waitFor('its MapNotify', async () =>
          spy.events.slice(seen).find((e) => e.type === 'MapNotify' && e.window === overlay)?.seenAt ?? null,
        )
        totals.push(mapped - pressed)
        const requests = readFileSync(requestLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line) as LoggedRequest)
        const capture = requests.filter((r) => r.path === '/api/snip/capture').at(-1)!
        const image = requests.filter((r) => r.method === 'GET' && r.path.endsWith('/image')).at(-1)!
        const captureAt = new Date(capture.at).getTime()
        const imageAt = new Date(image.at).getTime()
        add('press → capture request', captureAt - pressed)
        add('stand-in capture', capture.durationMs)
        add('capture answered → PNG read starts', imageAt - captureAt - capture.durationMs)
        add('PNG read (stand-in side)', image.durationMs)
        const line = await waitFor('the host\'s log line', () =>
          hostLog(desktop).slice(logLines).map((l) => logged.exec(l.text)).find(Boolean) ?? null,
        )
        pngBytes = Number(line[1])
        add('host: PNG read', Number(line[2]))
        add('host: decode + dim', Number(line[3]))
        add('host: wait for the main thread', Number(line[4]))
        add('host: window + first frame', Number(line[5]))
        await desktop.x.xdotool('key', 'Escape')
      }
      // In the page on one more capture: the overlay command with the host reading the PNG, then
      // the way the page handed it over before (its own fetch, staged beside the bridge).
      await waitFor('the overlay gone', async () => (await overlayIds()).length === 0, { timeoutMs: 30_000 })
      const measured = await host.driver.evaluate<{ bySession: number; fetch: number; stage: number; command: number }>(`
        const bridge = window.__LIRN_BRIDGE__
        const capture = await (await fetch('${API}/api/snip/capture', { method: 'POST' })).json()
        const call = { sessionId: capture.session_id, width: capture.width, height: capture.height }
        const t0 = performance.now()
        await bridge.invoke('snip_overlay_start', { args: { ...call, imageBase64: '', imageSessionId: capture.session_id } })
        const t1 = performance.now()
        // Once more over the same session, whose PNG the stand-in has written by now: the host's
        // read is then the transfer alone.
        await bridge.invoke('snip_overlay_start', { args: { ...call, imageBase64: '', imageSessionId: capture.session_id } })
        const bytes = new Uint8Array(await (await fetch('${API}/api/snip/sessions/' + capture.session_id + '/image')).arrayBuffer())
        const t2 = performance.now()
        const imageRef = await bridge.stage(bytes)
        const t3 = performance.now()
        await bridge.invoke('snip_overlay_start', { args: { ...call, imageBase64: '', imageRef } })
        const t4 = performance.now()
        await fetch('${API}/api/snip/sessions/' + capture.session_id, { method: 'DELETE' })
        return { bySession: t1 - t0, fetch: t2 - t1, stage: t3 - t2, command: t4 - t3 }`)
      if (!measured.ok) throw new Error(measured.error)
      const split = measured.value
      const again = hostLog(desktop).map((l) => logged.exec(l.text)).filter((m) => m !== null).at(-2)!
      await desktop.x.xdotool('key', 'Escape')
      console.log(
        `${screen.name}: press → overlay on screen median ${fixed(median(totals))} ms, best ${fixed(Math.min(...totals))} ms ` +
          `(runs ${totals.map((n) => n.toFixed(0)).join(', ')} ms; PNG ${(pngBytes / 1048576).toFixed(2)} MiB)`,
      )
      console.log(
        '  parts (median [min–max]): ' +
          Object.entries(parts)
            .map(([name, values]) => `${name} ${fixed(median(values))} [${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}]`)
            .join(', ') + ' ms',
      )
      console.log(
        `  one more capture in the page: overlay command with the host reading the PNG ${fixed(split.bySession)} ms; ` +
          `the page's fetch ${fixed(split.fetch)} ms + staging ${fixed(split.stage)} ms + command ${fixed(split.command)} ms instead; ` +
          `the host reading a PNG already written ${again[2]} ms, decoding and dimming it ${again[3]} ms, window and first frame ${again[5]} ms`,
      )
      const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')
      console.log(`  load average ${load}`)
      console.log(figureLine({ measure: `screenshot shortcut to the overlay on screen, ${screen.name}, median of ${RUNS}`, name: 'lirn', webkit: median(totals), target: screen.target }))
      await host.stop()
    },
    { width: screen.width, height: screen.height },
  )
}
