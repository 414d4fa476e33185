/**
 * One test's private desktop: temp HOME and XDG folders, its own X display with openbox, the
 * processes it starts, and its artefacts (logs, screenshots) under $LIRN_ARTIFACTS/<test>.
 * `withDesktop` ends every process and removes the temp folders whatever the test's outcome, and
 * takes a screenshot when the test fails.
 */
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { startDisplay, type Display } from './display'
import { ProcessSet } from './processes'
import { X11 } from './x11'

export interface Desktop {
  /** The test's temp folder (home, XDG folders). */
  root: string
  home: string
  /** The environment every program of the test runs with. */
  env: NodeJS.ProcessEnv
  display: Display
  x: X11
  processes: ProcessSet
  /** Where this test's logs and screenshots go. */
  artifacts: string
  /** Saves the screen as <artifacts>/<name>.png and answers the file. */
  screenshot(name: string): Promise<string>
}

export interface DesktopOptions {
  width?: number
  height?: number
  /** Bits per pixel of the screen (24 unless given). */
  depth?: number
  /** More options for Xvfb, e.g. ["-extension", "MIT-SHM"] to leave an extension out. */
  xvfbArgs?: string[]
}

export function repoRoot(): string {
  return process.env.LIRN_ROOT ?? resolve(import.meta.dirname, '../../..')
}

export function buildDir(): string {
  return process.env.LIRN_BUILD ?? join(repoRoot(), 'build/test')
}

function artifactsRoot(): string {
  return process.env.LIRN_ARTIFACTS ?? join(repoRoot(), 'tests/artifacts/desktop')
}

function slug(text: string): string {
  return text.replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-|-$/g, '').slice(0, 80) || 'test'
}

/** Environment of a fresh user: nothing of the machine's session leaks in. */
function isolatedEnv(root: string): { env: NodeJS.ProcessEnv; home: string } {
  const home = join(root, 'home')
  const dirs = {
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_STATE_HOME: join(home, '.local/state'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
  }
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true })
  chmodSync(dirs.XDG_RUNTIME_DIR, 0o700)
  for (const folder of ['Documents', 'Downloads', 'Desktop', 'Pictures']) {
    mkdirSync(join(home, folder), { recursive: true })
  }
  writeFileSync(
    join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'),
    [
      'XDG_DOCUMENTS_DIR="$HOME/Documents"',
      'XDG_DOWNLOAD_DIR="$HOME/Downloads"',
      'XDG_DESKTOP_DIR="$HOME/Desktop"',
      'XDG_PICTURES_DIR="$HOME/Pictures"',
      '',
    ].join('\n'),
  )
  const env: NodeJS.ProcessEnv = {}
  for (const [key, value] of Object.entries(process.env)) {
    if (/^(DISPLAY|WAYLAND_DISPLAY|XAUTHORITY|DBUS_|XDG_|APPDATA|USERPROFILE|SESSION_MANAGER|GTK_|GDK_)/.test(key)) continue
    // What the host reads from its environment comes from the test (HostOptions.env) only.
    if (/^LIRN_(API_REUSE|CLOUD_URL|APP_LAUNCH_COMMAND|TOAST_)/.test(key)) continue
    env[key] = value
  }
  Object.assign(env, dirs, {
    HOME: home,
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
    LANG: process.env.LANG ?? 'C.UTF-8',
  })
  return { env, home }
}

async function openDesktop(name: string, options: DesktopOptions): Promise<Desktop & { close(): Promise<void> }> {
  const root = mkdtempSync(join(tmpdir(), 'lirn-dt-'))
  const artifacts = join(artifactsRoot(), slug(name))
  rmSync(artifacts, { recursive: true, force: true })
  mkdirSync(artifacts, { recursive: true })
  const { env: baseEnv, home } = isolatedEnv(root)
  const processes = new ProcessSet(artifacts)
  const close = async () => {
    try {
      await processes.stopAll()
    } finally {
      rmSync(root, { recursive: true, force: true })
    }
  }
  try {
    const display = await startDisplay(processes, baseEnv, options)
    const env = { ...baseEnv, DISPLAY: display.name }
    const x = new X11(env)
    return {
      root,
      home,
      env,
      display,
      x,
      processes,
      artifacts,
      close,
      async screenshot(shot: string) {
        const file = join(artifacts, `${slug(shot)}.png`)
        await x.screenshot(file)
        return file
      },
    }
  } catch (error) {
    await close()
    throw error
  }
}

/**
 * Runs `body` on a fresh desktop named after `t` (a node:test context, or any { name }). On failure
 * a screenshot "failure" is saved first; in every case each process the test started ends and the
 * temp folders go.
 */
export async function withDesktop(
  t: { name: string },
  body: (desktop: Desktop) => Promise<void>,
  options: DesktopOptions = {},
): Promise<void> {
  const desktop = await openDesktop(t.name, options)
  try {
    await body(desktop)
  } catch (error) {
    await desktop.screenshot('failure').catch(() => undefined)
    throw error
  } finally {
    await desktop.close()
  }
}
