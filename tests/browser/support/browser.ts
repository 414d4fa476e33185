/**
 * Debian's Chromium driven by playwright-core: one browser per test file with a fresh profile,
 * pages that may carry the fake host bridge and seeded local storage.
 */
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { chromium, type BrowserContext, type Page } from 'playwright-core'
import { artifactsDir } from './env'
import { fakeBridgeScript, type FakeBridgeOptions, type RecordedCall } from './fakeBridge'

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

export interface Browser {
  context: BrowserContext
  close(): Promise<void>
}

export async function launchBrowser(options: { colorScheme?: 'light' | 'dark' } = {}): Promise<Browser> {
  const profile = mkdtempSync(join(tmpdir(), 'lirn-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1120, height: 720 },
    locale: 'zh-CN',
    colorScheme: options.colorScheme ?? 'light',
    timeout: 30_000,
  })
  return {
    context,
    async close() {
      await context.close()
      rmSync(profile, { recursive: true, force: true })
    },
  }
}

export interface PageOptions {
  /** Inject the fake host bridge (a desktop window with this label); absent: a plain browser page. */
  bridge?: FakeBridgeOptions
  /** Local storage written once before the page's first script (not again on reloads). */
  storage?: Record<string, string>
  colorScheme?: 'light' | 'dark'
}

export async function openPage(browser: Browser, options: PageOptions = {}): Promise<Page> {
  const page = await browser.context.newPage()
  if (options.colorScheme) await page.emulateMedia({ colorScheme: options.colorScheme })
  if (options.storage) {
    const seed = JSON.stringify(options.storage)
    await page.addInitScript({
      content: `(() => { try { if (sessionStorage.getItem('__lirn_seeded')) return; const s = ${seed};
        for (const k of Object.keys(s)) localStorage.setItem(k, s[k]); sessionStorage.setItem('__lirn_seeded', '1'); } catch (e) {} })();`,
    })
  }
  if (options.bridge) await page.addInitScript({ content: fakeBridgeScript(options.bridge) })
  return page
}

/** Calls the page made to the fake bridge, optionally of one command. */
export function bridgeCalls(page: Page, cmd?: string): Promise<RecordedCall[]> {
  return page.evaluate(
    (name) => {
      const calls = (window as unknown as { __lirnFake: { calls: RecordedCall[] } }).__lirnFake.calls
      return name ? calls.filter((c) => c.cmd === name) : calls
    },
    cmd ?? null,
  )
}

/** A picture of the page once the boot splash has faded out and left (never one mid-fade). */
export async function screenshot(page: Page, name: string): Promise<string> {
  const file = join(artifactsDir, `${name}.png`)
  await page.waitForSelector('#lirn-boot-splash', { state: 'detached', timeout: 15_000 })
  await page.screenshot({ path: file })
  return file
}
