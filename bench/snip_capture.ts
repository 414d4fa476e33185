/**
 * The screenshot shortcut in the real host with the stand-in's real capture of the X display:
 * from the key press (xdotool) to the host's overlay mapped on screen (xev on the root window),
 * at 1920 × 1080 with a desktop-like screen and at 3840 × 2160 with a photo-like one (median and
 * best of 5). The parts: the stand-in's capture and the page's fetch of the PNG (from the
 * stand-in's request log), and the rest (the hand-over of the PNG to the host, its decoding and
 * its window).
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
const { API, control, invokeOk, signedInHost, waitFor, withDesktop, XEventSpy } = await import('../tests/desktop/harness/index.ts')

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
  { name: 'desktop-like 1920 × 1080', width: 1920, height: 1080, photo: false },
  { name: 'photo-like 3840 × 2160', width: 3840, height: 2160, photo: true },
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
      const captures: number[] = []
      const fetches: number[] = []
      let pngBytes = 0
      for (let i = 0; i < RUNS; i++) {
        await waitFor('the overlay gone and its capture deleted', async () =>
          (await overlayIds()).length === 0 && (await control<{ sessions: unknown[] }>(API, 'GET', '/__stub/snip')).sessions.length === 0,
        { timeoutMs: 30_000 })
        const seen = spy.events.length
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
        captures.push(capture.durationMs)
        fetches.push(image.durationMs)
        const session = (await control<{ sessions: Array<{ id: string }> }>(API, 'GET', '/__stub/snip')).sessions[0]
        if (session) pngBytes = (await fetch(`${API}/api/snip/sessions/${session.id}/image`).then((r) => r.arrayBuffer())).byteLength
        await desktop.x.xdotool('key', 'Escape')
      }
      // The rest split once more, measured in the page on one more capture: the hand-over of the
      // PNG as the page makes it (staged beside the bridge) and the overlay command's round trip
      // (the host's decoding and its window); then, for comparison, the same PNG as Base64 inside
      // the command's JSON, as callers without staging send it.
      await waitFor('the overlay gone', async () => (await overlayIds()).length === 0, { timeoutMs: 30_000 })
      const measured = await host.driver.evaluate<{ stage: number; command: number; base64: number; base64Command: number }>(`
        const bridge = window.__LIRN_BRIDGE__
        const capture = await (await fetch('${API}/api/snip/capture', { method: 'POST' })).json()
        const bytes = new Uint8Array(await (await fetch('${API}/api/snip/sessions/' + capture.session_id + '/image')).arrayBuffer())
        const call = { sessionId: capture.session_id, width: capture.width, height: capture.height }
        const t0 = performance.now()
        const imageRef = await bridge.stage(bytes)
        const t1 = performance.now()
        await bridge.invoke('snip_overlay_start', { args: { ...call, imageBase64: '', imageRef } })
        const t2 = performance.now()
        const imageBase64 = await new Promise((resolve) => {
          const reader = new FileReader()
          reader.onload = () => resolve(String(reader.result).slice(String(reader.result).indexOf(',') + 1))
          reader.readAsDataURL(new Blob([bytes]))
        })
        const t3 = performance.now()
        await bridge.invoke('snip_overlay_start', { args: { ...call, imageBase64 } })
        const t4 = performance.now()
        await fetch('${API}/api/snip/sessions/' + capture.session_id, { method: 'DELETE' })
        return { stage: t1 - t0, command: t2 - t1, base64: t3 - t2, base64Command: t4 - t3 }`)
      if (!measured.ok) throw new Error(measured.error)
      const split = measured.value
      await desktop.x.xdotool('key', 'Escape')
      const rest = totals.map((t, i) => t - captures[i]! - fetches[i]!)
      console.log(
        `${screen.name}: press → overlay on screen median ${fixed(median(totals))} ms, best ${fixed(Math.min(...totals))} ms ` +
          `(runs ${totals.map((n) => n.toFixed(0)).join(', ')} ms)`,
      )
      console.log(
        `  parts (medians): stand-in capture ${fixed(median(captures))} ms, PNG fetch ${fixed(median(fetches))} ms ` +
          `(${(pngBytes / 1048576).toFixed(2)} MiB), hand-over to the host, its decoding and window ${fixed(median(rest))} ms`,
      )
      console.log(
        `  one more run in the page: staging the PNG ${fixed(split.stage)} ms + overlay command ${fixed(split.command)} ms; ` +
          `as Base64 in the command instead: Base64 ${fixed(split.base64)} ms + command ${fixed(split.base64Command)} ms`,
      )
      const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')
      console.log(`  load average ${load}`)
      await host.stop()
    },
    { width: screen.width, height: screen.height },
  )
}
