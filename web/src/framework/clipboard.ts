/** The system clipboard; this host offers writing an image only. */
import { bytesToBase64 } from './base64'
import { invoke } from './core'

/** Puts an image on the clipboard, given as the bytes of a PNG file. */
export async function writeImage(png: Uint8Array | ArrayBuffer): Promise<void> {
  await invoke('clipboard:write_image', { image: bytesToBase64(png) })
}
