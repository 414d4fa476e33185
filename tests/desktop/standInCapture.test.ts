// The stand-in's capture of the X display, without the host: the native helper's pixels against
// a known picture on the root window (an odd width, 24 and 16 bits per pixel, with and without
// shared memory), crops read back from its PNG, the helper kept running, started again after it
// died and gone with the stand-in, and the xwd path when there is no helper.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { test } from 'node:test'
import { promisify } from 'node:util'
import { buildDir, freePort, waitFor, withDesktop, type Desktop, type Started } from './harness'

const run = promisify(execFile)

interface StandIn {
  origin: string
  process: Started
}

async function startStandIn(desktop: Desktop, name: string, env: Record<string, string> = {}): Promise<StandIn> {
  const port = await freePort()
  const process = desktop.processes.start(name, join(buildDir(), 'host/src/main/lirn-api'), [], {
    env: {
      ...desktop.env,
      LIRN_STUB_PORT: String(port),
      LIRN_STUB_CLOUD_PORT: 'off',
      LIRN_STUB_DATA_DIR: join(desktop.root, name),
      ...env,
    },
  })
  const origin = `http://127.0.0.1:${port}`
  await waitFor(`${name} to listen`, async () => {
    if (!process.running()) throw new Error(`${name} ended; see ${process.log}`)
    return (await fetch(`${origin}/api/health`)).ok
  }, { timeoutMs: 20_000 })
  return { origin, process }
}

/** The picture on the root window, from an ImageMagick source such as "plasma:fractal". */
async function showOnRoot(desktop: Desktop, source: string): Promise<string> {
  const file = join(desktop.root, 'root.png')
  const { width, height } = desktop.display
  await run('convert', ['-size', `${width}x${height}`, '-seed', '3', source, '-depth', '8', file])
  // Sets the root window's background and ends; its requests are done by then.
  await run('display', ['-window', 'root', file], { env: desktop.env }).catch(() => undefined)
  return file
}

/** RGB bytes of a PNG (optionally a region of it), as ImageMagick reads them. */
async function rgbOf(png: string | Buffer, region?: string): Promise<Buffer> {
  const args = [typeof png === 'string' ? png : 'png:-', ...(region ? ['-crop', region] : []), '-depth', '8', 'rgb:-']
  return new Promise((resolve, reject) => {
    const child = execFile('convert', args, { encoding: 'buffer', maxBuffer: 256 * 1024 * 1024 }, (error, stdout) =>
      error ? reject(error) : resolve(stdout),
    )
    if (typeof png !== 'string') child.stdin!.end(png)
    else child.stdin!.end()
  })
}

async function capture(standIn: StandIn): Promise<{ id: string; png: Buffer }> {
  const answer = await fetch(`${standIn.origin}/api/snip/capture`, { method: 'POST' })
  assert.equal(answer.status, 200, await answer.clone().text())
  const { session_id: id, width, height } = (await answer.json()) as { session_id: string; width: number; height: number }
  const image = await fetch(`${standIn.origin}/api/snip/sessions/${encodeURIComponent(id)}/image`)
  assert.equal(image.status, 200)
  assert.equal(image.headers.get('content-type'), 'image/png')
  const png = Buffer.from(await image.arrayBuffer())
  assert.deepEqual([width, height], [643, 401])
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [width, height])
  return { id, png }
}

/** The capture helpers the stand-in runs: its child processes running that program. */
function helperPids(standIn: StandIn): number[] {
  const pids: number[] = []
  for (const task of readdirSync(`/proc/${standIn.process.pid}/task`)) {
    const children = readFileSync(`/proc/${standIn.process.pid}/task/${task}/children`, 'utf8').trim()
    for (const pid of children ? children.split(' ').map(Number) : []) {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('lirn-stub-capture')) pids.push(pid)
    }
  }
  return pids
}

function ended(pid: number): boolean {
  if (!existsSync(`/proc/${pid}`)) return true
  try {
    return /\) Z /.test(readFileSync(`/proc/${pid}/stat`, 'utf8'))
  } catch {
    return true
  }
}

test('the helper captures the screen exactly, stays, comes back after dying and ends with the stand-in; xwd without it', async (t) => {
  await withDesktop(t, async (desktop) => {
    const withHelper = await startStandIn(desktop, 'stand-in')
    const withoutHelper = await startStandIn(desktop, 'stand-in-xwd', { LIRN_STUB_CAPTURE_HELPER: join(desktop.root, 'no-such-helper') })
    assert.deepEqual(helperPids(withHelper), [], 'no helper before the first capture')

    // A photograph-like picture (its PNG is stored) and a screen-like one (deflated).
    let helper = 0
    for (const source of ['plasma:fractal', 'gradient:#204080-#f0e0d0']) {
      const file = await showOnRoot(desktop, source)
      const expected = await rgbOf(file)
      for (const standIn of [withHelper, withoutHelper]) {
        const { id, png } = await capture(standIn)
        assert.ok((await rgbOf(png)).equals(expected), `${source}: the captured pixels (${standIn.process.name})`)
        const crop = await fetch(`${standIn.origin}/api/snip/sessions/${encodeURIComponent(id)}/crop`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ x: 601, y: 390, width: 42, height: 11 }),
        })
        assert.equal(crop.status, 200)
        const cropped = Buffer.from(((await crop.json()) as { png_base64: string }).png_base64, 'base64')
        assert.ok((await rgbOf(cropped)).equals(await rgbOf(file, '42x11+601+390')), `${source}: the crop (${standIn.process.name})`)
      }
      const pids = helperPids(withHelper)
      assert.equal(pids.length, 1, 'one helper')
      if (helper) assert.equal(pids[0], helper, 'the same helper for every capture')
      helper = pids[0]!
    }
    assert.deepEqual(helperPids(withoutHelper), [])

    // A helper that died is started again at the next capture.
    process.kill(helper, 'SIGKILL')
    await waitFor('the helper to end', () => ended(helper))
    await capture(withHelper)
    const [again] = helperPids(withHelper)
    assert.ok(again && again !== helper, 'a new helper')

    // The stand-in killed outright: its helper sees its input close and ends too.
    process.kill(withHelper.process.pid, 'SIGKILL')
    await waitFor('the helper to end with the stand-in', () => ended(again), { timeoutMs: 15_000 })
  }, { width: 643, height: 401 })
})

test('a 16-bit screen without shared memory is captured through plain GetImage', async (t) => {
  await withDesktop(t, async (desktop) => {
    const standIn = await startStandIn(desktop, 'stand-in')
    const file = await showOnRoot(desktop, 'plasma:fractal')
    const { png } = await capture(standIn)
    const [captured, expected] = [await rgbOf(png), await rgbOf(file)]
    assert.equal(captured.length, expected.length)
    // Five or six bits a channel on screen: each comes back within a step of 256 / 32.
    let worst = 0
    for (let i = 0; i < captured.length; i++) worst = Math.max(worst, Math.abs(captured[i]! - expected[i]!))
    assert.ok(worst <= 12, `largest difference ${worst}`)
    assert.equal(helperPids(standIn).length, 1)
  }, { width: 643, height: 401, depth: 16, xvfbArgs: ['-extension', 'MIT-SHM'] })
})
