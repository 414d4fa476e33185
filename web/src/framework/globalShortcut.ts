/**
 * System-wide keyboard shortcuts ("F2", "Ctrl+Shift+A"). The host reports each press and release
 * to the window that registered the shortcut; one listener per page routes them to handlers.
 */
import { invoke } from './core'
import { FrameworkEvent, listen, type UnlistenFn } from './event'

export interface ShortcutEvent {
  /** The shortcut text as it was registered. */
  shortcut: string
  id: number
  state: 'Pressed' | 'Released'
}

export type ShortcutHandler = (event: ShortcutEvent) => void

const handlers = new Map<string, ShortcutHandler>()
let listening: Promise<UnlistenFn> | null = null

function ensureListening(): Promise<UnlistenFn> {
  listening ??= listen<ShortcutEvent>(FrameworkEvent.GLOBAL_SHORTCUT, (event) => {
    handlers.get(event.payload.shortcut)?.(event.payload)
  }).catch((error) => {
    listening = null
    throw error
  })
  return listening
}

/**
 * Registers shortcuts; `handler` hears their presses and releases. Rejects with the host's text
 * when a shortcut cannot be parsed or another program holds it.
 */
export async function register(shortcuts: string | string[], handler: ShortcutHandler): Promise<void> {
  const list = Array.isArray(shortcuts) ? shortcuts : [shortcuts]
  await ensureListening()
  await invoke('global-shortcut:register', { shortcuts: list })
  for (const shortcut of list) handlers.set(shortcut, handler)
}

export async function unregister(shortcuts: string | string[]): Promise<void> {
  const list = Array.isArray(shortcuts) ? shortcuts : [shortcuts]
  for (const shortcut of list) handlers.delete(shortcut)
  await invoke('global-shortcut:unregister', { shortcuts: list })
}

export const isRegistered = (shortcut: string): Promise<boolean> =>
  invoke('global-shortcut:is_registered', { shortcut })
