/** Folders of the user and of the application, and path text helpers run by the host. */
import { invoke } from './core'

export type BaseDirectory =
  | 'Home'
  | 'Document'
  | 'Download'
  | 'Desktop'
  | 'Picture'
  | 'Video'
  | 'Audio'
  | 'Public'
  | 'Template'
  | 'Config'
  | 'Data'
  | 'LocalData'
  | 'Cache'
  | 'Temp'
  | 'AppConfig'
  | 'AppData'
  | 'AppLocalData'
  | 'AppCache'
  | 'AppLog'
  | 'Resource'
  | 'Executable'

/** A base folder, or a path inside it when `path` is given. */
export function resolveDirectory(directory: BaseDirectory, path?: string): Promise<string> {
  return invoke('path:resolve_directory', path === undefined ? { directory } : { directory, path })
}

export const homeDir = () => resolveDirectory('Home')
export const documentDir = () => resolveDirectory('Document')
export const downloadDir = () => resolveDirectory('Download')
export const desktopDir = () => resolveDirectory('Desktop')
export const pictureDir = () => resolveDirectory('Picture')
export const tempDir = () => resolveDirectory('Temp')
export const appDataDir = () => resolveDirectory('AppData')
export const appLocalDataDir = () => resolveDirectory('AppLocalData')
export const appLogDir = () => resolveDirectory('AppLog')

/** Joins the paths and makes the result absolute against the current folder. */
export const resolve = (...paths: string[]): Promise<string> => invoke('path:resolve', { paths })
export const join = (...paths: string[]): Promise<string> => invoke('path:join', { paths })
export const normalize = (path: string): Promise<string> => invoke('path:normalize', { path })
export const dirname = (path: string): Promise<string> => invoke('path:dirname', { path })
export const extname = (path: string): Promise<string> => invoke('path:extname', { path })
export const isAbsolute = (path: string): Promise<boolean> => invoke('path:is_absolute', { path })
/** The last component; `ext` is cut off its end when it matches. */
export function basename(path: string, ext?: string): Promise<string> {
  return invoke('path:basename', ext === undefined ? { path } : { path, ext })
}
