// The system's open and save dialogs (through the host's dialog plugin) and the path routines
// the import planning uses. Paths come from the back end in its native form: Windows paths with
// drive letters or backslashes, or POSIX paths beginning "/" on this platform.
import { invoke, isDesktopShell } from './desktop'

export interface DialogFilter {
  name: string
  extensions: string[]
  /** Also every file with an execute permission bit (most programs here have no extension). */
  executable?: boolean
}

/** The program filter of this desktop: files the user may run, desktop entries and AppImages. */
export const PROGRAM_FILTER: DialogFilter = { name: '可执行文件', extensions: ['AppImage', 'desktop'], executable: true }

interface OpenOptions {
  title: string
  defaultPath?: string
  directory: boolean
  multiple: boolean
  filters?: DialogFilter[]
}

function firstAnswer(answer: unknown): string | undefined {
  if (Array.isArray(answer)) return typeof answer[0] === 'string' ? answer[0] : undefined
  return typeof answer === 'string' && answer ? answer : undefined
}

async function openDialog(options: OpenOptions): Promise<string | undefined> {
  if (!isDesktopShell()) return undefined
  const payload: Record<string, unknown> = {
    title: options.title,
    directory: options.directory,
    multiple: options.multiple,
  }
  if (options.defaultPath) payload.defaultPath = options.defaultPath
  if (options.filters && options.filters.length > 0) payload.filters = options.filters
  return firstAnswer(await invoke('dialog:open', { options: payload }))
}

export function pickFolder(title = '选择文件夹', defaultPath?: string): Promise<string | undefined> {
  return openDialog({ title, defaultPath: defaultPath?.trim() || undefined, directory: true, multiple: false })
}

export function pickFile(
  title = '选择文件',
  defaultPath?: string,
  filters: DialogFilter[] = [],
): Promise<string | undefined> {
  return openDialog({
    title,
    defaultPath: defaultPath?.trim() || undefined,
    directory: false,
    multiple: false,
    filters,
  })
}

export async function pickSaveDocx(title = '保存 Word 文档', defaultPath?: string): Promise<string | undefined> {
  if (!isDesktopShell()) return undefined
  const options: Record<string, unknown> = { title, filters: [{ name: 'Word 文档', extensions: ['docx'] }] }
  const path = defaultPath?.trim()
  if (path) options.defaultPath = path
  return firstAnswer(await invoke('dialog:save', { options }))
}

function isPosixAbsolutePath(text: string): boolean {
  return text.trim().startsWith('/')
}

export function isAbsoluteWindowsPath(text: string): boolean {
  const t = text.trim()
  return /^[A-Za-z]:[\\/]/.test(t) || t.startsWith('\\\\')
}

export function toBackslashes(text: string): string {
  return text.trim().replace(/\//g, '\\')
}

function pieces(part: string): string[] {
  return part
    .split(/[\\/]/)
    .map((p) => p.trim())
    .filter((p) => p.length > 0)
}

export function joinWindowsPath(...parts: string[]): string {
  let startIndex = -1
  for (let i = parts.length - 1; i >= 0; i--) {
    const p = parts[i] ?? ''
    if (isAbsoluteWindowsPath(p) || isPosixAbsolutePath(p)) {
      startIndex = i
      break
    }
  }
  if (startIndex < 0) return parts.flatMap(pieces).join('\\')
  const start = (parts[startIndex] ?? '').trim()
  const rest = parts.slice(startIndex + 1).flatMap(pieces)
  if (!isAbsoluteWindowsPath(start)) {
    // A POSIX path keeps its own separator.
    const base = start.replace(/\/+$/, '')
    return rest.length > 0 ? [base, ...rest].join('/') : base || '/'
  }
  const base = toBackslashes(start).replace(/\\+$/, '')
  if (rest.length === 0) return /^[A-Za-z]:$/.test(base) ? `${base}\\` : base
  return [base, ...rest].join('\\')
}

export function resolveWindowsPath(base: string, value: string): string {
  const v = value.trim()
  if (!v) return ''
  if (isAbsoluteWindowsPath(v)) return toBackslashes(v)
  if (isPosixAbsolutePath(v)) return v
  return joinWindowsPath(base, v)
}

/**
 * The path with "." segments dropped and each ".." taking away the segment before it, in "/"
 * form, for asking whether one path lies inside another: a text prefix test alone would count
 * "<root>/../elsewhere" as inside the root. A ".." can't climb above an absolute path's root; a
 * relative path keeps the ".." it can't resolve.
 */
export function withoutDotSegments(path: string): string {
  const slashed = path.replace(/\\/g, '/')
  if (!/(^|\/)\.\.?(\/|$)/.test(slashed)) return slashed
  const parts = slashed.split('/')
  const anchored = parts[0] === '' || /^[A-Za-z]:$/.test(parts[0]!) ? 1 : 0
  const out = parts.slice(0, anchored)
  for (const part of parts.slice(anchored)) {
    if (part === '.' || part === '') continue
    if (part !== '..') out.push(part)
    else if (out.length > anchored && out[out.length - 1] !== '..') out.pop()
    else if (!anchored) out.push(part)
  }
  return anchored && out.length === 1 ? `${out[0]}/` : out.join('/')
}

export type LaunchTargetKind = 'folder' | 'scan' | 'txt' | 'app' | string

/** The folder a dialog opens in for the current value of a launch item. */
function launchTargetDefaultPath(kind: LaunchTargetKind, current: string): string | undefined {
  const value = current.trim()
  let path: string
  let separator: string
  if (isAbsoluteWindowsPath(value)) {
    path = toBackslashes(value)
    separator = '\\'
  } else if (isPosixAbsolutePath(value)) {
    path = value
    separator = '/'
  } else {
    return undefined
  }
  if (kind === 'app' || kind === 'txt') {
    const cut = path.lastIndexOf(separator)
    const minimum = separator === '\\' ? 2 : 0
    return cut > minimum ? path.slice(0, cut) : undefined
  }
  return path
}

export function pickLaunchTarget(kind: LaunchTargetKind, current = ''): Promise<string | undefined> {
  const defaultPath = launchTargetDefaultPath(kind, current)
  switch (kind) {
    case 'folder':
      return pickFolder('选择文件夹', defaultPath)
    case 'scan':
      return pickFolder('选择扫描目录', defaultPath)
    case 'txt':
      return pickFile('选择文本配置', defaultPath, [
        { name: '文本文件', extensions: ['txt'] },
        { name: '所有文件', extensions: ['*'] },
      ])
    case 'app':
      return pickFile('选择程序', defaultPath, [PROGRAM_FILTER, { name: '所有文件', extensions: ['*'] }])
    default:
      return Promise.resolve(undefined)
  }
}

/** Exposed for tests: the folder a launch-target dialog would open in. */
export const launchTargetDefaultPathForTests = launchTargetDefaultPath
