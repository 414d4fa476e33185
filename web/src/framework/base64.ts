/** Base64 for byte payloads on the bridge (JSON carries no bytes). */

const CHUNK = 0x8000

export function bytesToBase64(bytes: Uint8Array | ArrayBuffer | readonly number[]): string {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes as ArrayBuffer | number[])
  let binary = ''
  for (let start = 0; start < view.length; start += CHUNK) {
    binary += String.fromCharCode(...view.subarray(start, start + CHUNK))
  }
  return btoa(binary)
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i)
  return bytes
}
