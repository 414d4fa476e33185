/**
 * Benchmarks that time front-end components in Chromium: the page folder (index.html and its
 * entry) is built with the front end's Vite configuration, served, and opened in a fresh headless
 * Chromium; everything is removed afterwards.
 */
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { chromium, type Page } from 'playwright-core'
import { build } from '../web/node_modules/vite/dist/node/index.js'
import { serveStatic } from '../tests/browser/support/staticServer.ts'

const root = resolve(import.meta.dirname, '..')

export async function withComponentPage<T>(pageFolder: string, run: (tab: Page) => Promise<T>): Promise<T> {
  const out = mkdtempSync(join(tmpdir(), 'lirn-component-bench-'))
  try {
    await build({
      configFile: join(root, 'web/vite.config.ts'),
      root: join(root, 'bench', pageFolder),
      logLevel: 'error',
      // One copy of Vue for the page and the components it mounts.
      resolve: {
        alias: [
          { find: /^vue$/, replacement: join(root, 'web/node_modules/vue/dist/vue.runtime.esm-bundler.js') },
          { find: /^(dompurify|marked)$/, replacement: join(root, 'web/node_modules/$1') },
        ],
      },
      build: { outDir: out, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
    })
    // Isolated from other origins, the page's clock reads to a few microseconds instead of 0.1 ms.
    const site = await serveStatic(out, { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' })
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'] })
    try {
      const tab = await browser.newPage({ viewport: { width: 1000, height: 800 } })
      await tab.goto(`${site.origin}/index.html`)
      return await run(tab)
    } finally {
      await browser.close()
      await site.close()
    }
  } finally {
    rmSync(out, { recursive: true, force: true })
  }
}
