// PNG writing for the stand-in's snips: 8-bit RGB, no interlace, the "up" filter on every row
// (cheap, and it packs screen pictures well), deflated at the fastest level.
import { deflateSync } from 'node:zlib'

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff
  for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]!) & 0xff]! ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function chunk(type: string, data: Buffer): Buffer {
  const out = Buffer.alloc(data.length + 12)
  out.writeUInt32BE(data.length, 0)
  out.write(type, 4, 'ascii')
  data.copy(out, 8)
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length)
  return out
}

/** An RGB picture: `pixels` holds width × height × 3 bytes, rows top-down. */
export interface RgbPicture {
  width: number
  height: number
  pixels: Buffer
}

export function encodePng(picture: RgbPicture): Buffer {
  const { width, height, pixels } = picture
  const stride = width * 3
  const raw = Buffer.alloc((stride + 1) * height)
  for (let y = 0; y < height; y++) {
    const row = y * (stride + 1)
    const source = y * stride
    if (y === 0) {
      raw[row] = 0
      pixels.copy(raw, row + 1, source, source + stride)
      continue
    }
    raw[row] = 2 // up: each byte minus the one above
    for (let i = 0; i < stride; i++) raw[row + 1 + i] = (pixels[source + i]! - pixels[source - stride + i]!) & 0xff
  }
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header[8] = 8
  header[9] = 2
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 1 })),
    chunk('IEND', Buffer.alloc(0)),
  ])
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
  const pixels = Buffer.alloc(width * height * 3)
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
