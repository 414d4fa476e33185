/**
 * Files, through the host's file-system plugin. Every path must lie inside the file-system scope
 * (the library folders); the host refuses others with its own error text.
 */
import { base64ToBytes, bytesToBase64 } from './base64'
import { invoke } from './core'

export interface WriteFileOptions {
  /** Add to the end instead of replacing the file. */
  append?: boolean
  /** Create the file when it is missing (default true). */
  create?: boolean
}

export interface FileInfo {
  isFile: boolean
  isDirectory: boolean
  isSymlink: boolean
  size: number
  /** Last modification, milliseconds since the epoch; null when unknown. */
  mtime: number | null
}

export interface DirEntry {
  name: string
  isFile: boolean
  isDirectory: boolean
  isSymlink: boolean
}

export interface OpenOptions {
  read?: boolean
  write?: boolean
  append?: boolean
  truncate?: boolean
  create?: boolean
  createNew?: boolean
}

export type SeekMode = 'Start' | 'Current' | 'End'

function withOptions(args: Record<string, unknown>, options?: object): Record<string, unknown> {
  return options === undefined ? args : { ...args, options }
}

export async function writeFile(
  path: string,
  data: Uint8Array | ArrayBuffer,
  options?: WriteFileOptions,
): Promise<void> {
  await invoke('fs:write_file', withOptions({ path, data: bytesToBase64(data) }, options))
}

export async function writeTextFile(path: string, data: string, options?: WriteFileOptions): Promise<void> {
  await invoke('fs:write_text_file', withOptions({ path, data }, options))
}

export async function readFile(path: string): Promise<Uint8Array> {
  return base64ToBytes(await invoke<string>('fs:read_file', { path }))
}

export const readTextFile = (path: string): Promise<string> => invoke('fs:read_text_file', { path })
export const exists = (path: string): Promise<boolean> => invoke('fs:exists', { path })
export const stat = (path: string): Promise<FileInfo> => invoke('fs:stat', { path })
export const lstat = (path: string): Promise<FileInfo> => invoke('fs:lstat', { path })
export const readDir = (path: string): Promise<DirEntry[]> => invoke('fs:read_dir', { path })

export async function mkdir(path: string, options?: { recursive?: boolean }): Promise<void> {
  await invoke('fs:mkdir', withOptions({ path }, options))
}
export async function remove(path: string, options?: { recursive?: boolean }): Promise<void> {
  await invoke('fs:remove', withOptions({ path }, options))
}
export async function rename(oldPath: string, newPath: string): Promise<void> {
  await invoke('fs:rename', { oldPath, newPath })
}
export async function copyFile(fromPath: string, toPath: string): Promise<void> {
  await invoke('fs:copy_file', { fromPath, toPath })
}
export async function truncate(path: string, len?: number): Promise<void> {
  await invoke('fs:truncate', len === undefined ? { path } : { path, len })
}

/** An open file on the host. Close it when done. */
export class FileHandle {
  constructor(readonly rid: number) {}

  /** Up to `len` bytes from the current position; empty at the end of the file. */
  async read(len: number): Promise<Uint8Array> {
    return base64ToBytes(await invoke<string>('fs:read', { rid: this.rid, len }))
  }
  /** Writes the bytes at the current position; answers how many were written. */
  write(data: Uint8Array | ArrayBuffer): Promise<number> {
    return invoke('fs:write', { rid: this.rid, data: bytesToBase64(data) })
  }
  /** Moves the position; answers the new position from the start. */
  seek(offset: number, whence: SeekMode): Promise<number> {
    return invoke('fs:seek', { rid: this.rid, offset, whence })
  }
  stat(): Promise<FileInfo> {
    return invoke('fs:fstat', { rid: this.rid })
  }
  async truncate(len?: number): Promise<void> {
    await invoke('fs:ftruncate', len === undefined ? { rid: this.rid } : { rid: this.rid, len })
  }
  async close(): Promise<void> {
    await invoke('resources:close', { rid: this.rid })
  }
}

/** Creates (or empties) a file and opens it for writing. */
export async function create(path: string): Promise<FileHandle> {
  return new FileHandle(await invoke<number>('fs:create', { path }))
}

export async function open(path: string, options?: OpenOptions): Promise<FileHandle> {
  return new FileHandle(await invoke<number>('fs:open', withOptions({ path }, options)))
}

/** The lines of a text file, read one call at a time. */
export async function readTextFileLines(path: string): Promise<AsyncIterableIterator<string>> {
  const rid = await invoke<number>('fs:read_text_file_lines', { path })
  let done = false
  const iterator: AsyncIterableIterator<string> = {
    async next() {
      if (done) return { done: true, value: undefined }
      const line = await invoke<string | null>('fs:read_text_file_lines_next', { rid })
      if (line === null) {
        done = true
        return { done: true, value: undefined }
      }
      return { done: false, value: line }
    },
    async return() {
      if (!done) {
        done = true
        await invoke('resources:close', { rid }).catch(() => undefined)
      }
      return { done: true, value: undefined }
    },
    [Symbol.asyncIterator]() {
      return iterator
    },
  }
  return iterator
}
