// The download watch's requests beyond the stream: dismiss with its cool-down, prepare-import
// (a .zip extracted into a temporary folder of the data folder when asked), cleanup-import of the
// folders it made, and the control routes tests use to push raw stream text and end streams.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { basename, dirname, extname, isAbsolute, join, relative, resolve } from 'node:path'
import { inflateRawSync } from 'node:zlib'
import { fail, ok, type Router } from './http'
import type { EventStream } from './streams'

const DEFAULT_COOLDOWN_MS = 600_000

type PrepareMode = 'auto' | 'plain' | 'fail'

interface WatchState {
  /** Dismissed path → instant (ms) until which it is not reported again. */
  cooldowns: Map<string, number>
  tempDirs: { created: string[]; cleaned: string[] }
  prepare: PrepareMode
  /** Overrides the setting as the dismiss reply's cool-down. */
  cooldownMs: number | null
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

/** The entries of a ZIP archive (stored or deflated), by the central directory. */
export function readZip(bytes: Buffer): Array<{ name: string; data: Buffer }> {
  let end = -1
  for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 65_557); i--) {
    if (bytes.readUInt32LE(i) === 0x06054b50) {
      end = i
      break
    }
  }
  if (end < 0) throw new Error('not a zip archive')
  const count = bytes.readUInt16LE(end + 10)
  let at = bytes.readUInt32LE(end + 16)
  const entries: Array<{ name: string; data: Buffer }> = []
  for (let n = 0; n < count; n++) {
    if (bytes.readUInt32LE(at) !== 0x02014b50) throw new Error('broken central directory')
    const method = bytes.readUInt16LE(at + 10)
    const compressed = bytes.readUInt32LE(at + 20)
    const nameLength = bytes.readUInt16LE(at + 28)
    const extraLength = bytes.readUInt16LE(at + 30)
    const commentLength = bytes.readUInt16LE(at + 32)
    const local = bytes.readUInt32LE(at + 42)
    const name = bytes.subarray(at + 46, at + 46 + nameLength).toString('utf8')
    const dataAt = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28)
    const raw = bytes.subarray(dataAt, dataAt + compressed)
    if (!name.endsWith('/')) {
      if (method === 0) entries.push({ name, data: Buffer.from(raw) })
      else if (method === 8) entries.push({ name, data: inflateRawSync(raw) })
      else throw new Error(`unsupported compression ${method}`)
    }
    at += 46 + nameLength + extraLength + commentLength
  }
  return entries
}

export function createDownloadWatchExtras(dataDir: string, streams: Set<EventStream>) {
  const fresh = (): WatchState => ({ cooldowns: new Map(), tempDirs: { created: [], cleaned: [] }, prepare: 'auto', cooldownMs: null })
  let state = fresh()
  let tempCounter = 0

  function coolingDown(path: string): boolean {
    const until = state.cooldowns.get(path)
    if (until === undefined) return false
    if (Date.now() >= until) {
      state.cooldowns.delete(path)
      return false
    }
    return true
  }

  /** Extracts `zip` into a new folder of the data folder; entries may not leave it. */
  function extract(zip: string): string {
    const entries = readZip(readFileSync(zip))
    const dir = join(dataDir, 'download-extract', `${basename(zip, extname(zip))}-${++tempCounter}`)
    mkdirSync(dir, { recursive: true })
    for (const entry of entries) {
      const target = resolve(dir, entry.name)
      const inside = relative(dir, target)
      if (!inside || inside.startsWith('..') || isAbsolute(inside)) continue
      mkdirSync(dirname(target), { recursive: true })
      writeFileSync(target, entry.data)
    }
    state.tempDirs.created.push(dir)
    return dir
  }

  return {
    coolingDown,
    reset() {
      state = fresh()
    },
    register(routes: Router, control: Router, library: () => Record<string, unknown>) {
      routes
        .add('POST', '/api/library/download-watch/dismiss', (req) => {
          const body = isObject(req.body) ? req.body : {}
          const path = typeof body.path === 'string' ? body.path : ''
          if (!path) return fail(400, '缺少 path')
          const setting = Number(library().download_watch_cooldown_ms)
          const cooldown =
            typeof body.cooldown_ms === 'number'
              ? body.cooldown_ms
              : (state.cooldownMs ?? (Number.isFinite(setting) && setting >= 0 ? setting : DEFAULT_COOLDOWN_MS))
          state.cooldowns.set(path, Date.now() + cooldown)
          return ok({ path, cooldown_ms: cooldown })
        })
        .add('POST', '/api/library/download-watch/prepare-import', (req) => {
          const body = isObject(req.body) ? req.body : {}
          const path = typeof body.path === 'string' ? body.path : ''
          if (!path || !isAbsolute(path)) return fail(400, '下载文件路径无效')
          if (state.prepare === 'fail') return fail(500, '准备导入失败：文件已不存在')
          const folderName = basename(path, extname(path))
          const wantsExtract = typeof body.extract === 'boolean' ? body.extract : library().download_watch_extract_zip === true
          if (state.prepare === 'auto' && wantsExtract && /\.zip$/i.test(path)) {
            try {
              const dir = extract(path)
              return ok({ import_path: dir, folder_name: folderName, temp_dir: dir, extracted: true, source_path: path })
            } catch {
              // Not a readable archive: imported as the file itself.
            }
          }
          return ok({ import_path: path, folder_name: folderName, temp_dir: '', extracted: false, source_path: path })
        })
        .add('POST', '/api/library/download-watch/cleanup-import', (req) => {
          const dir = isObject(req.body) && typeof req.body.temp_dir === 'string' ? req.body.temp_dir : ''
          // Only folders this stand-in made are deleted.
          if (state.tempDirs.created.includes(dir) && !state.tempDirs.cleaned.includes(dir)) {
            rmSync(dir, { recursive: true, force: true })
            state.tempDirs.cleaned.push(dir)
          }
          return ok()
        })

      control
        .add('GET', '/__stub/download-watch', () =>
          ok({ cooldowns: Object.fromEntries(state.cooldowns), tempDirs: state.tempDirs, prepare: state.prepare, streams: streams.size }),
        )
        .add('PUT', '/__stub/download-watch', (req) => {
          const body = isObject(req.body) ? req.body : {}
          if (body.prepare === 'auto' || body.prepare === 'plain' || body.prepare === 'fail') state.prepare = body.prepare
          if (typeof body.cooldownMs === 'number' || body.cooldownMs === null) state.cooldownMs = body.cooldownMs
          if (body.clearCooldowns === true) state.cooldowns.clear()
          return ok({ prepare: state.prepare, cooldownMs: state.cooldownMs })
        })
        // Raw bytes on open streams (the host-only forms: CR LF, several data lines, invalid UTF-8
        // as "\\xff" in `base64`), then optionally the end of those streams.
        .add('POST', '/__stub/download-watch/raw', async (req) => {
          const body = isObject(req.body) ? req.body : {}
          const bytes =
            typeof body.base64 === 'string' ? Buffer.from(body.base64, 'base64') : Buffer.from(String(body.text ?? ''), 'utf8')
          const to = body.to === 'page' || body.to === 'host' ? body.to : 'all'
          let sent = 0
          for (const s of [...streams]) {
            if ((to === 'page' && !s.hasOrigin) || (to === 'host' && s.hasOrigin)) continue
            if (bytes.length) await s.raw(bytes)
            if (body.close === true) await s.end()
            sent += 1
          }
          return ok({ sent })
        })
    },
  }
}
