/**
 * The page's one door to the host: the bridge object the host injects before any page script runs
 * (docs/bridge.md). Every other module of the framework client goes through `invoke` here.
 */

/** An event as the host hands it to the page's sink. */
export interface BridgeEvent<T = unknown> {
  /** The event's name ("projects-changed", "lirn://moved", …). */
  event: string
  /** The id of the listener this delivery is for (the answer of `event:listen`). */
  id: number
  payload: T
  /** The label of the window that received the event. */
  windowLabel: string
}

export type BridgeEventSink = (event: BridgeEvent) => void

/** The global the host defines in every page it serves (and nothing else). */
export interface LirnBridge {
  readonly label: string
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>
  /** Hands bytes to the host beside the bridge; resolves with the reference a command takes them by. */
  stage?(bytes: Uint8Array): Promise<string>
  onEvent(sink: BridgeEventSink): void
  readonly capabilities: Readonly<Record<string, boolean>>
}

declare global {
  interface Window {
    __LIRN_BRIDGE__?: LirnBridge
  }
}

/** Arguments of a command: a JSON object. */
export type InvokeArgs = Record<string, unknown>

/** The text a call is rejected with outside the desktop shell. */
export const NOT_IN_DESKTOP_SHELL = 'not running inside the desktop shell'

/** True inside a host window, false in a plain browser or where there is no window at all. */
export function isDesktopShell(): boolean {
  return (
    typeof window !== 'undefined' &&
    typeof window.__LIRN_BRIDGE__ === 'object' &&
    window.__LIRN_BRIDGE__ !== null
  )
}

/** The bridge, or null outside the desktop shell. */
export function bridge(): LirnBridge | null {
  return isDesktopShell() ? (window.__LIRN_BRIDGE__ as LirnBridge) : null
}

/** The calling window's label ("main", "notebook-6162", …); "" outside the desktop shell. */
export function currentWindowLabel(): string {
  return bridge()?.label ?? ''
}

/** Whether the host offers a capability (for example "nativeNotifications"). */
export function hasCapability(name: string): boolean {
  return bridge()?.capabilities?.[name] === true
}

/** The rejection value of a failed call: the host's error text, always a string. */
function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason
  if (reason instanceof Error) return reason.message
  try {
    return JSON.stringify(reason) ?? String(reason)
  } catch {
    return String(reason)
  }
}

/**
 * Hands bytes to the host beside the JSON bridge (tens of megabytes cost little this way) and
 * resolves with the reference that a command taking staged bytes is given; null where the host
 * offers no staging or it fails, so that the caller sends the bytes its usual way.
 */
export async function stageBytes(bytes: Uint8Array): Promise<string | null> {
  const stage = bridge()?.stage
  if (typeof stage !== 'function') return null
  try {
    const ref = await stage(bytes)
    return typeof ref === 'string' && ref !== '' ? ref : null
  } catch {
    return null
  }
}

/**
 * Calls a host command (snake_case) or a framework operation ("window:set_size", …).
 * Resolves with the JSON result; rejects with the error text (a string), as the host words it.
 */
export async function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  const target = bridge()
  if (!target) throw NOT_IN_DESKTOP_SHELL
  try {
    return (await target.invoke(cmd, args)) as T
  } catch (reason) {
    throw errorText(reason)
  }
}
