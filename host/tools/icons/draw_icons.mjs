// Draws the product icon — an opaque square in blue RGB (37, 99, 235) with a white rounded square
// inset — at every size the project ships, and writes the files:
//   web/public/lirn-icon.png (128 × 128), web/public/favicon.svg, web/public/icons.svg,
//   host/manifest/icons/{32x32.png,128x128.png,128x128@2x.png,icon.ico,icon.icns},
//   host/manifest/default_icon_rgba.inc (the host's 32 × 32 RGBA default window icon).
// Run from anywhere: node host/tools/icons/draw_icons.mjs
import { writeFileSync, mkdirSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { deflateSync } from 'node:zlib'

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..')
const BLUE = [37, 99, 235]
const WHITE = [255, 255, 255]
// Geometry as fractions of the side, so every size is the same picture.
const INSET = 0.25
const RADIUS = 0.125
const SAMPLES = 8

function insideRoundedSquare(x, y, size) {
  const lo = size * INSET
  const hi = size - lo
  const r = size * RADIUS
  if (x < lo || x > hi || y < lo || y > hi) return false
  const dx = Math.max(lo + r - x, 0, x - (hi - r))
  const dy = Math.max(lo + r - y, 0, y - (hi - r))
  return dx * dx + dy * dy <= r * r
}

function drawRgba(size) {
  const pixels = Buffer.alloc(size * size * 4)
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let covered = 0
      for (let sy = 0; sy < SAMPLES; sy++) {
        for (let sx = 0; sx < SAMPLES; sx++) {
          if (insideRoundedSquare(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES, size)) covered++
        }
      }
      const t = covered / (SAMPLES * SAMPLES)
      const at = (y * size + x) * 4
      for (let c = 0; c < 3; c++) pixels[at + c] = Math.round(BLUE[c] + (WHITE[c] - BLUE[c]) * t)
      pixels[at + 3] = 255
    }
  }
  return pixels
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

function crc32(bytes) {
  let c = 0xffffffff
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function chunk(type, data) {
  const head = Buffer.alloc(8)
  head.writeUInt32BE(data.length, 0)
  head.write(type, 4, 'ascii')
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0)
  return Buffer.concat([head, data, crc])
}

function encodePng(size, rgba) {
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(size, 0)
  ihdr.writeUInt32BE(size, 4)
  ihdr[8] = 8 // bit depth
  ihdr[9] = 6 // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1))
  for (let y = 0; y < size; y++) rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4)
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

// ICO with PNG-compressed entries.
function encodeIco(images) {
  const header = Buffer.alloc(6)
  header.writeUInt16LE(1, 2)
  header.writeUInt16LE(images.length, 4)
  let offset = 6 + 16 * images.length
  const entries = images.map(({ size, png }) => {
    const entry = Buffer.alloc(16)
    entry[0] = size >= 256 ? 0 : size
    entry[1] = size >= 256 ? 0 : size
    entry.writeUInt16LE(1, 4) // planes
    entry.writeUInt16LE(32, 6) // bits per pixel
    entry.writeUInt32LE(png.length, 8)
    entry.writeUInt32LE(offset, 12)
    offset += png.length
    return entry
  })
  return Buffer.concat([header, ...entries, ...images.map((i) => i.png)])
}

// ICNS with PNG entries: icp5 (32), ic07 (128), ic08 (256).
function encodeIcns(images) {
  const types = { 32: 'icp5', 128: 'ic07', 256: 'ic08' }
  const parts = images.map(({ size, png }) => {
    const head = Buffer.alloc(8)
    head.write(types[size], 0, 'ascii')
    head.writeUInt32BE(png.length + 8, 4)
    return Buffer.concat([head, png])
  })
  const body = Buffer.concat(parts)
  const head = Buffer.alloc(8)
  head.write('icns', 0, 'ascii')
  head.writeUInt32BE(body.length + 8, 4)
  return Buffer.concat([head, body])
}

const LOGO_SHAPES =
  '<rect width="128" height="128" fill="#2563eb"/>' +
  '<rect x="32" y="32" width="64" height="64" rx="16" ry="16" fill="#ffffff"/>'

const FAVICON = `<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">${LOGO_SHAPES}</svg>\n`

const SPRITE = `<svg xmlns="http://www.w3.org/2000/svg" style="display: none">
  <symbol id="lirn-logo" viewBox="0 0 128 128">${LOGO_SHAPES}</symbol>
  <symbol id="lirn-folder" viewBox="0 0 24 24"><path fill="none" stroke="currentColor" stroke-width="2" stroke-linejoin="round" d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2h8.5A1.5 1.5 0 0 1 21 8.5v9a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z"/></symbol>
  <symbol id="lirn-globe" viewBox="0 0 24 24"><g fill="none" stroke="currentColor" stroke-width="2"><circle cx="12" cy="12" r="9"/><path d="M3 12h18M12 3c2.5 2.7 3.8 5.7 3.8 9s-1.3 6.3-3.8 9c-2.5-2.7-3.8-5.7-3.8-9S9.5 5.7 12 3z"/></g></symbol>
  <symbol id="lirn-app" viewBox="0 0 24 24"><rect x="3" y="3" width="18" height="18" rx="4" fill="none" stroke="currentColor" stroke-width="2"/><rect x="8" y="8" width="8" height="8" rx="2" fill="currentColor"/></symbol>
  <symbol id="lirn-note" viewBox="0 0 24 24"><path fill="none" stroke="currentColor" stroke-width="2" stroke-linejoin="round" d="M6 3h9l4 4v14H6zM14 3v5h5M9 12h7M9 16h7"/></symbol>
  <symbol id="lirn-scissors" viewBox="0 0 24 24"><g fill="none" stroke="currentColor" stroke-width="2"><circle cx="6" cy="6" r="3"/><circle cx="6" cy="18" r="3"/><path d="M8.5 7.5 20 18M8.5 16.5 20 6"/></g></symbol>
</svg>
`

function write(relative, data) {
  const path = resolve(root, relative)
  mkdirSync(dirname(path), { recursive: true })
  writeFileSync(path, data)
}

function cArray(rgba, size) {
  const lines = []
  for (let y = 0; y < size; y++) {
    for (let half = 0; half < 4; half++) {
      const from = (y * size + half * (size / 4)) * 4
      const bytes = [...rgba.subarray(from, from + (size / 4) * 4)]
      lines.push(bytes.map((b) => `${b},`).join(' '))
    }
  }
  return `// Generated by host/tools/icons/draw_icons.mjs: the ${size} × ${size} RGBA default window icon.\n${lines.join('\n')}\n`
}

const sizes = [32, 128, 256]
const rgba = Object.fromEntries(sizes.map((s) => [s, drawRgba(s)]))
const png = Object.fromEntries(sizes.map((s) => [s, encodePng(s, rgba[s])]))

write('web/public/lirn-icon.png', png[128])
write('web/public/favicon.svg', FAVICON)
write('web/public/icons.svg', SPRITE)
write('host/manifest/icons/32x32.png', png[32])
write('host/manifest/icons/128x128.png', png[128])
write('host/manifest/icons/128x128@2x.png', png[256])
write('host/manifest/icons/icon.ico', encodeIco(sizes.map((size) => ({ size, png: png[size] }))))
write('host/manifest/icons/icon.icns', encodeIcns(sizes.map((size) => ({ size, png: png[size] }))))
write('host/manifest/default_icon_rgba.inc', cArray(rgba[32], 32))
