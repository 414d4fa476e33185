// The stand-in's snip sessions: a capture of the X display the stand-in runs on (or, without one,
// a drawn picture of a set size), its PNG, crops into new sessions and deletion. Tests read the
// sessions and set the capture through the control route "/__stub/snip".
import { execFile } from 'node:child_process'
import { mkdirSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { CaptureHelper } from './captureHelper'
import { corsHeaders, fail, ok, type Answer, type Router } from './http'
import { cropPicture, encodePng, encodePngQuick, parsePpm, parseXwd, readUnfilteredPng, type RgbPicture } from './png'

const run = promisify(execFile)

/** "screen": the X display; a size: a drawn picture of that size. */
export type SnipCaptureMode = 'screen' | { width: number; height: number }

interface SnipSession {
  width: number
  height: number
  /** The pixels, for crops: at hand, or read back from the PNG the first time a crop needs them. */
  picture: () => Promise<RgbPicture>
  /** Written as soon as the session exists, so that the image is ready when it is asked for. */
  png: Promise<Buffer>
  imagePath: string
}

export interface SnipControl {
  capture: SnipCaptureMode
  /** Crops answer an empty `png_base64` (the front end then reads the new session's image). */
  emptyBase64: boolean
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** "screen", or "<width>x<height>". */
export function parseCaptureMode(text: string | undefined, hasDisplay: boolean): SnipCaptureMode {
  const value = (text ?? '').trim()
  const size = /^(\d+)x(\d+)$/i.exec(value)
  if (size && Number(size[1]) > 0 && Number(size[2]) > 0) return { width: Number(size[1]), height: Number(size[2]) }
  if (value === 'screen' || (value === '' && hasDisplay)) return 'screen'
  return { width: 1280, height: 720 }
}

/** A desktop-like picture: a gradient with light panels. */
function drawnPicture(width: number, height: number): RgbPicture {
  const pixels = Buffer.alloc(width * height * 3)
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = (y * width + x) * 3
      const panel = (Math.floor(x / 160) + Math.floor(y / 120)) % 2 === 0
      pixels[at] = panel ? 235 : 40 + Math.floor((x * 60) / width)
      pixels[at + 1] = panel ? 238 : 110 + Math.floor((y * 80) / height)
      pixels[at + 2] = panel ? 242 : 170
    }
  }
  return { width, height, pixels }
}

/** The whole X display without the helper: a window dump of the root window, or ImageMagick's capture without xwd. */
async function captureScreen(): Promise<RgbPicture> {
  const options = { encoding: 'buffer' as const, maxBuffer: 512 * 1024 * 1024 }
  try {
    return parseXwd((await run('xwd', ['-root', '-silent'], options)).stdout)
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== 'ENOENT') throw error
  }
  return parsePpm((await run('import', ['-silent', '-window', 'root', '-depth', '8', 'ppm:-'], options)).stdout)
}

const isInt = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value)

/**
 * `captureProgram`: the native capture helper's executable, when there is one (the X display is
 * then captured through it, and with xwd only when it cannot be started).
 */
export function createSnipFeatures(dataDir: string, startupMode: SnipCaptureMode, captureProgram?: string) {
  const folder = join(dataDir, 'snips')
  const sessions = new Map<string, SnipSession>()
  const deleted: string[] = []
  const control: SnipControl = { capture: startupMode, emptyBase64: false }
  const helper = captureProgram ? new CaptureHelper(captureProgram, join(folder, 'screen-capture.png')) : null
  let counter = 0

  const add = (session: Omit<SnipSession, 'imagePath'>): string => {
    const id = `snip-${Date.now().toString(36)}-${++counter}`
    // A failure is answered when the image is asked for, not reported as unhandled before.
    session.png.catch(() => undefined)
    sessions.set(id, { ...session, imagePath: '' })
    return id
  }
  const addPicture = (picture: RgbPicture, png: Promise<Buffer>): string =>
    add({ width: picture.width, height: picture.height, picture: () => Promise.resolve(picture), png })

  /** A new session holding a capture of the screen, or of the drawn picture. */
  const capture = async (): Promise<string> => {
    if (control.capture !== 'screen') {
      const picture = drawnPicture(control.capture.width, control.capture.height)
      return addPicture(picture, encodePngQuick(picture))
    }
    const taken = helper ? await helper.capture() : null
    if (!taken) {
      const picture = await captureScreen()
      return addPicture(picture, encodePngQuick(picture))
    }
    let pixels: Promise<RgbPicture> | null = null
    return add({
      width: taken.width,
      height: taken.height,
      picture: () => (pixels ??= taken.png.then(readUnfilteredPng)),
      png: taken.png,
    })
  }

  const missing = (): Answer => fail(404, '截图会话不存在')

  return {
    reset() {
      sessions.clear()
      deleted.length = 0
      control.capture = startupMode
      control.emptyBase64 = false
    },

    register(routes: Router, controlRoutes: Router) {
      routes
        .add('POST', '/api/snip/capture', async () => {
          let id: string
          try {
            id = await capture()
          } catch (error) {
            return fail(500, `无法截取屏幕：${(error as Error).message}`)
          }
          const session = sessions.get(id)!
          return ok({ session_id: id, width: session.width, height: session.height })
        })
        .add('GET', '/api/snip/sessions/:id/image', async (req) => {
          const session = sessions.get(req.params.id!)
          if (!session) return missing()
          let bytes: Buffer
          try {
            bytes = await session.png
          } catch (error) {
            return fail(500, `无法生成截图图片：${(error as Error).message}`)
          }
          req.res.writeHead(200, { ...corsHeaders(req.raw), 'Content-Type': 'image/png', 'Content-Length': String(bytes.length) })
          req.res.end(bytes)
          return 'handled'
        })
        .add('POST', '/api/snip/sessions/:id/crop', async (req) => {
          const session = sessions.get(req.params.id!)
          if (!session) return missing()
          const b = isObject(req.body) ? req.body : {}
          const { x, y, width, height } = b
          if (!isInt(x) || !isInt(y) || !isInt(width) || !isInt(height)) return fail(400, '裁剪区域无效')
          if (x < 0 || y < 0 || width < 1 || height < 1 || x + width > session.width || y + height > session.height) {
            return fail(400, '裁剪区域超出截图范围')
          }
          let picture: RgbPicture
          try {
            picture = await session.picture()
          } catch (error) {
            return fail(500, `无法生成截图图片：${(error as Error).message}`)
          }
          const cropped = cropPicture(picture, x, y, width, height)
          const png = encodePng(cropped)
          mkdirSync(folder, { recursive: true })
          const id = addPicture(cropped, Promise.resolve(png))
          const imagePath = join(folder, `${id}.png`)
          writeFileSync(imagePath, png)
          sessions.get(id)!.imagePath = imagePath
          return ok({ session_id: id, width, height, image_path: imagePath, png_base64: control.emptyBase64 ? '' : png.toString('base64') })
        })
        .add('DELETE', '/api/snip/sessions/:id', (req) => {
          const id = req.params.id!
          const session = sessions.get(id)
          if (session) {
            sessions.delete(id)
            deleted.push(id)
            if (session.imagePath) rmSync(session.imagePath, { force: true })
          }
          return ok()
        })

      controlRoutes
        .add('GET', '/__stub/snip', () =>
          ok({
            capture: control.capture,
            emptyBase64: control.emptyBase64,
            sessions: [...sessions].map(([id, s]) => ({ id, width: s.width, height: s.height, image_path: s.imagePath })),
            deleted,
          }),
        )
        .add('PUT', '/__stub/snip', (req) => {
          const b = isObject(req.body) ? req.body : {}
          if (b.capture === 'screen') control.capture = 'screen'
          else if (isObject(b.capture) && isInt(b.capture.width) && isInt(b.capture.height) && b.capture.width > 0 && b.capture.height > 0) {
            control.capture = { width: b.capture.width, height: b.capture.height }
          } else if (b.capture !== undefined) return fail(400, 'capture: "screen" or {width, height}')
          if (typeof b.emptyBase64 === 'boolean') control.emptyBase64 = b.emptyBase64
          return ok({ capture: control.capture, emptyBase64: control.emptyBase64 })
        })
    },
  }
}
