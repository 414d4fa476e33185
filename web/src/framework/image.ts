/**
 * Images held by the host, known by a resource id; bytes travel as Base64. This host offers no
 * image resources (nothing in the front end needs them): each call rejects with
 * "image:… is not supported". The clipboard takes PNG bytes directly (clipboard.ts).
 */
import { base64ToBytes, bytesToBase64 } from './base64'
import { invoke } from './core'

export class Image {
  private constructor(readonly rid: number) {}

  /** An image from raw RGBA pixels (4 bytes a pixel, row by row). */
  static async new(rgba: Uint8Array | ArrayBuffer, width: number, height: number): Promise<Image> {
    return new Image(await invoke<number>('image:new', { rgba: bytesToBase64(rgba), width, height }))
  }

  /** An image from the bytes of a PNG or JPEG file. */
  static async fromBytes(bytes: Uint8Array | ArrayBuffer): Promise<Image> {
    return new Image(await invoke<number>('image:from_bytes', { bytes: bytesToBase64(bytes) }))
  }

  /** An image from a PNG or JPEG file on disk. */
  static async fromPath(path: string): Promise<Image> {
    return new Image(await invoke<number>('image:from_path', { path }))
  }

  async rgba(): Promise<Uint8Array> {
    return base64ToBytes(await invoke<string>('image:rgba', { rid: this.rid }))
  }

  size(): Promise<{ width: number; height: number }> {
    return invoke('image:size', { rid: this.rid })
  }

  /** Releases the host's copy; the object is unusable afterwards. */
  async close(): Promise<void> {
    await invoke('resources:close', { rid: this.rid })
  }
}
