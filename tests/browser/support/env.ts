/** Where the browser suite finds the repository, the built front end and its artefact folder. */
import { mkdirSync } from 'node:fs'
import { join, resolve } from 'node:path'

export const repoRoot = process.env.LIRN_ROOT ?? resolve(import.meta.dirname, '../../..')
export const buildDir = process.env.LIRN_BUILD ?? join(repoRoot, 'build/test')
/** The front end built for this suite (make test-browser, mode "browser-test"). */
export const webDist = join(buildDir, 'web-dist-browser')
export const artifactsDir = process.env.LIRN_ARTIFACTS ?? join(repoRoot, 'tests/artifacts/browser')
mkdirSync(artifactsDir, { recursive: true })

/** The ports web/.env.browser-test builds the front end for. */
export const API_PORT = 18765
export const CLOUD_PORT = 18787
export const API_ORIGIN = `http://127.0.0.1:${API_PORT}`
export const CLOUD_ORIGIN = `http://127.0.0.1:${CLOUD_PORT}`
