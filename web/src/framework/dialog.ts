/** The system's open and save dialogs. */
import { invoke } from './core'

export interface DialogFilter {
  name: string
  /** Extensions without the dot ("png"). */
  extensions: string[]
}

export interface OpenDialogOptions {
  title?: string
  defaultPath?: string
  /** Pick folders instead of files. */
  directory?: boolean
  multiple?: boolean
  filters?: DialogFilter[]
}

export interface SaveDialogOptions {
  title?: string
  defaultPath?: string
  filters?: DialogFilter[]
}

/** The chosen path (a list with `multiple`), or null when the user dismissed the dialog. */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>
export function open(options?: OpenDialogOptions): Promise<string | null>
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('dialog:open', { options })
}

/** The chosen path, or null when the user dismissed the dialog. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke('dialog:save', { options })
}
