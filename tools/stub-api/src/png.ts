// PNG writing for the stand-in's snips: 8-bit RGB, no interlace. Crops, which are kept, get the
// "up" filter on every row (cheap, and it packs screen pictures well), deflated at the fastest
// level; a whole-screen capture, which only travels once to the overlay, is unfiltered and stored
// uncompressed unless it packs well, since compressing a photo-like screen costs far more than
// moving its bytes.
import { crc32, deflate, deflateSync, inflateSync } from 'node:zlib'
import { promisify } from 'node:util'

const deflateAsync = promisify(deflate)

/** Writes the chunk at `at` in `out`; answers the offset after it. */
function putChunk(out: Buffer, at: number, type: string, data: Uint8Array): number {
  out.writeUInt32BE(data.length, at)
  out.write(type, at + 4, 'ascii')
  out.set(data, at + 8)
  out.writeUInt32BE(crc32(out.subarray(at + 4, at + 8 + data.length)), at + 8 + data.length)
  return at + 12 + data.length
}

/** An RGB picture: `pixels` holds width × height × 3 bytes, rows top-down. */
export interface RgbPicture {
  width: number
  height: number
  pixels: Buffer
}

function pngFile(width: number, height: number, idat: Buffer): Buffer {
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header[8] = 8
  header[9] = 2
  const out = Buffer.allocUnsafe(8 + 25 + 12 + idat.length + 12)
  out.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])
  putChunk(out, putChunk(out, putChunk(out, 8, 'IHDR', header), 'IDAT', idat), 'IEND', new Uint8Array(0))
  return out
}

/** Rows with their filter byte; `up` filters every row but the first. */
function filteredRows(picture: RgbPicture, up: boolean): Buffer {
  const { width, height, pixels } = picture
  const stride = width * 3
  const raw = Buffer.allocUnsafe((stride + 1) * height)
  for (let y = 0; y < height; y++) {
    const row = y * (stride + 1)
    const source = y * stride
    if (y === 0 || !up) {
      raw[row] = 0
      pixels.copy(raw, row + 1, source, source + stride)
      continue
    }
    raw[row] = 2 // up: each byte minus the one above
    for (let i = 0; i < stride; i++) raw[row + 1 + i] = (pixels[source + i]! - pixels[source - stride + i]!) & 0xff
  }
  return raw
}

export function encodePng(picture: RgbPicture): Buffer {
  return pngFile(picture.width, picture.height, deflateSync(filteredRows(picture, true), { level: 1 }))
}

/** Whether a few rows spread over the rows deflate to less than half: screens of windows and text do, photos don't. */
function packsWell(raw: Buffer, rowBytes: number, rows: number): boolean {
  const picked = Math.min(rows, 32)
  const sample = Buffer.allocUnsafe(picked * rowBytes)
  for (let i = 0; i < picked; i++) {
    const row = Math.floor((i * rows) / picked)
    raw.copy(sample, i * rowBytes, row * rowBytes, (row + 1) * rowBytes)
  }
  return deflateSync(sample, { level: 1 }).length < sample.length / 2
}

/**
 * The quickest PNG to write, move and read, off the event loop: unfiltered rows, deflated at the
 * fastest level where that packs them well, else in stored blocks.
 */
export async function encodePngQuick(picture: RgbPicture): Promise<Buffer> {
  const raw = filteredRows(picture, false)
  const level = packsWell(raw, picture.width * 3 + 1, picture.height) ? 1 : 0
  // One output buffer for the whole stream: zlib's default small chunks cost more than the work.
  const chunkSize = raw.length + (raw.length >> 8) + 65536
  return pngFile(picture.width, picture.height, await deflateAsync(raw, { level, chunkSize }))
}

/**
 * Reads back a PNG of the kind the screen captures are: 8-bit RGB, not interlaced, every row
 * unfiltered (the IDAT data may come in several chunks).
 */
export function readUnfilteredPng(bytes: Buffer): RgbPicture {
  if (bytes.length < 8 || bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG')
  let width = 0
  let height = 0
  const idat: Buffer[] = []
  for (let at = 8; at + 12 <= bytes.length; ) {
    const length = bytes.readUInt32BE(at)
    const type = bytes.toString('ascii', at + 4, at + 8)
    const data = bytes.subarray(at + 8, at + 8 + length)
    if (type === 'IHDR') {
      width = data.readUInt32BE(0)
      height = data.readUInt32BE(4)
      if (data[8] !== 8 || data[9] !== 2 || data[12] !== 0) throw new Error('not an 8-bit RGB PNG without interlace')
    } else if (type === 'IDAT') idat.push(data)
    else if (type === 'IEND') break
    at += 12 + length
  }
  const stride = width * 3
  const raw = inflateSync(Buffer.concat(idat))
  if (!(width > 0) || raw.length !== (stride + 1) * height) throw new Error('PNG rows cut short')
  const pixels = Buffer.allocUnsafe(stride * height)
  for (let y = 0; y < height; y++) {
    if (raw[y * (stride + 1)] !== 0) throw new Error('PNG row filtered')
    raw.copy(pixels, y * stride, y * (stride + 1) + 1, (y + 1) * (stride + 1))
  }
  return { width, height, pixels }
}

/** The rectangle's pixels as a picture of their own. */
export function cropPicture(picture: RgbPicture, x: number, y: number, width: number, height: number): RgbPicture {
  const out = Buffer.alloc(width * height * 3)
  for (let row = 0; row < height; row++) {
    const from = ((y + row) * picture.width + x) * 3
    picture.pixels.copy(out, row * width * 3, from, from + width * 3)
  }
  return { width, height, pixels: out }
}

/** Reads a binary PPM ("P6", maximum 255) as written by screen-capture tools. */
export function parsePpm(bytes: Buffer): RgbPicture {
  let at = 0
  const fields: string[] = []
  while (fields.length < 4) {
    while (at < bytes.length && /\s/.test(String.fromCharCode(bytes[at]!))) at++
    if (bytes[at] === 0x23) {
      while (at < bytes.length && bytes[at] !== 0x0a) at++
      continue
    }
    const start = at
    while (at < bytes.length && !/\s/.test(String.fromCharCode(bytes[at]!))) at++
    if (start === at) break
    fields.push(bytes.subarray(start, at).toString('ascii'))
  }
  const [magic, w, h, max] = fields
  const width = Number(w)
  const height = Number(h)
  if (magic !== 'P6' || max !== '255' || !(width > 0) || !(height > 0)) throw new Error('not an 8-bit binary PPM')
  const pixels = bytes.subarray(at + 1, at + 1 + width * height * 3)
  if (pixels.length !== width * height * 3) throw new Error('PPM pixels cut short')
  return { width, height, pixels }
}

/**
 * Reads an X window dump ("xwd", ZPixmap with 24 or 32 bits per pixel and true-colour masks)
 * into RGB.
 */
export function parseXwd(bytes: Buffer): RgbPicture {
  if (bytes.length < 100) throw new Error('window dump cut short')
  const field = (n: number) => bytes.readUInt32BE(n * 4)
  const headerSize = field(0)
  const [format, width, height, byteOrder, bitsPerPixel, bytesPerLine] = [field(2), field(4), field(5), field(7), field(11), field(12)]
  const masks = [field(14), field(15), field(16)]
  const colours = field(19)
  if (field(1) !== 7 || format !== 2 || (bitsPerPixel !== 32 && bitsPerPixel !== 24) || !(width > 0) || !(height > 0)) {
    throw new Error('not a true-colour window dump')
  }
  const start = headerSize + colours * 12
  if (bytes.length < start + bytesPerLine * height) throw new Error('window dump cut short')
  const shifts = masks.map((mask) => (mask ? 31 - Math.clz32(mask & -mask) : 0))
  const step = bitsPerPixel / 8
  const pixels = Buffer.allocUnsafe(width * height * 3)
  // The usual true-colour layout (each channel one whole byte) is copied byte by byte.
  const channelBytes = masks.map((mask, i) => (mask >>> shifts[i]! === 0xff && shifts[i]! % 8 === 0 ? shifts[i]! / 8 : -1))
  if (channelBytes.every((at) => at >= 0 && at < step)) {
    const [r, g, b] = channelBytes.map((at) => (byteOrder === 0 ? at : step - 1 - at)) as [number, number, number]
    for (let y = 0; y < height; y++) {
      let from = start + y * bytesPerLine
      const end = from + width * step
      for (let to = y * width * 3; from < end; from += step, to += 3) {
        pixels[to] = bytes[from + r]!
        pixels[to + 1] = bytes[from + g]!
        pixels[to + 2] = bytes[from + b]!
      }
    }
    return { width, height, pixels }
  }
  for (let y = 0; y < height; y++) {
    let from = start + y * bytesPerLine
    let to = y * width * 3
    for (let x = 0; x < width; x++, from += step, to += 3) {
      const value =
        step === 4
          ? byteOrder === 0
            ? bytes.readUInt32LE(from)
            : bytes.readUInt32BE(from)
          : byteOrder === 0
            ? bytes[from]! | (bytes[from + 1]! << 8) | (bytes[from + 2]! << 16)
            : (bytes[from]! << 16) | (bytes[from + 1]! << 8) | bytes[from + 2]!
      pixels[to] = (value & masks[0]!) >>> shifts[0]!
      pixels[to + 1] = (value & masks[1]!) >>> shifts[1]!
      pixels[to + 2] = (value & masks[2]!) >>> shifts[2]!
    }
  }
  return { width, height, pixels }
}
