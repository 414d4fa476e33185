/** Facts about the application, as the host's configuration states them. */
import { invoke } from './core'

export const getName = (): Promise<string> => invoke('app:name')
export const getVersion = (): Promise<string> => invoke('app:version')
export const getIdentifier = (): Promise<string> => invoke('app:identifier')
export const getFrameworkVersion = (): Promise<string> => invoke('app:framework_version')
export const getBundleType = (): Promise<string> => invoke('app:bundle_type')
export const supportsMultipleWindows = (): Promise<boolean> => invoke('app:supports_multiple_windows')
