/**
 * A private X display for one test: Xvfb on a display number it picks itself (-displayfd, so two
 * tests never race for one), with openbox as the window manager.
 */
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'
import type { ProcessSet, Started } from './processes'
import { waitFor, within } from './wait'

const run = promisify(execFile)

export interface Display {
  /** ":N" */
  name: string
  width: number
  height: number
  xvfb: Started
  openbox: Started
}

export async function startDisplay(
  processes: ProcessSet,
  env: NodeJS.ProcessEnv,
  { width = 1920, height = 1080, depth = 24, xvfbArgs = [] as string[] } = {},
): Promise<Display> {
  const xvfb = processes.start(
    'xvfb',
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', `${width}x${height}x${depth}`, '-nolisten', 'tcp', '-noreset', ...xvfbArgs],
    { env, extraPipes: 1 },
  )
  const number = await within(
    'Xvfb to report its display number',
    15_000,
    new Promise<string>((resolve, reject) => {
      let text = ''
      const pipe = xvfb.child.stdio[3] as NodeJS.ReadableStream | null
      if (!pipe) return reject(new Error('Xvfb has no display pipe'))
      pipe.setEncoding('utf8')
      pipe.on('data', (chunk: string) => {
        text += chunk
        if (text.includes('\n')) resolve(text.trim())
      })
      void xvfb.exited.then((code: number | string) => reject(new Error(`Xvfb ended (${code}) before it was ready; see ${xvfb.log}`)))
    }),
  )
  const name = `:${number}`
  const displayEnv = { ...env, DISPLAY: name }
  const openbox = processes.start('openbox', 'openbox', ['--sm-disable'], { env: displayEnv })
  await waitFor('openbox to manage the display', async () => {
    if (!openbox.running()) throw new Error(`openbox ended; see ${openbox.log}`)
    const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: displayEnv })
    return /window id #/.test(stdout)
  })
  return { name, width, height, xvfb, openbox }
}
