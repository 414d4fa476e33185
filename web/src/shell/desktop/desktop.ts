// The shell's door to the desktop host, over the page-side framework client. The shell's code
// uses Error objects throughout, so rejections (texts from the host) become Errors here.
import {
  currentWindowLabel,
  hasCapability,
  invoke as frameworkInvoke,
  isDesktopShell,
  listen as frameworkListen,
  emit as frameworkEmit,
  Window,
  WebviewWindow,
  FrameworkEvent,
  type EventTarget,
  type WebviewWindowOptions,
} from '../../framework'

export { currentWindowLabel, isDesktopShell }

function asError(reason: unknown): Error {
  if (reason instanceof Error) return reason
  return new Error(typeof reason === 'string' ? reason : String(reason))
}

async function guarded<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call()
  } catch (reason) {
    throw asError(reason)
  }
}

/** Calls a host command; rejects with an Error carrying the host's text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return guarded(() => frameworkInvoke<T>(cmd, args))
}

/** Whether the host offers a capability. "nativeNotifications": the host raises the system's
 *  notifications itself, so the front end asks it instead of guessing from the user agent. */
export function hostCapability(name: string): boolean {
  return hasCapability(name)
}

export type Unlisten = () => void

/** Listens to an application or window event; the handler receives the payload. */
export function listen(event: string, handler: (payload: unknown) => void, target?: EventTarget): Promise<Unlisten> {
  return guarded(() => frameworkListen(event, (e) => handler(e.payload), target ? { target } : {}))
}

/** Listens to an event of the current window (focus, resize, …). */
export function listenCurrentWindow(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  return listen(event, handler, { kind: 'WebviewWindow', label: currentWindowLabel() })
}

/** Sends an application event to every window. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return guarded(() => frameworkEmit(event, payload))
}

export type ThemeValue = 'light' | 'dark' | null

/** Operations on a window named by its label (any window, not only the caller). */
export const windowOps = {
  labels: () => invoke<string[]>('window:get_all_windows'),
  exists: async (label: string) => (await windowOps.labels()).includes(label),
  isVisible: (label: string) => guarded(() => new Window(label).isVisible()),
  isMinimized: (label: string) => guarded(() => new Window(label).isMinimized()),
  isMaximized: (label: string) => guarded(() => new Window(label).isMaximized()),
  isFocused: (label: string) => guarded(() => new Window(label).isFocused()),
  isDecorated: (label: string) => guarded(() => new Window(label).isDecorated()),
  show: (label: string) => guarded(() => new Window(label).show()),
  setFocus: (label: string) => guarded(() => new Window(label).setFocus()),
  unminimize: (label: string) => guarded(() => new Window(label).unminimize()),
  minimize: (label: string) => guarded(() => new Window(label).minimize()),
  toggleMaximize: (label: string) => guarded(() => new Window(label).toggleMaximize()),
  close: (label: string) => guarded(() => new Window(label).close()),
  startDragging: (label: string) => guarded(() => new Window(label).startDragging()),
  setTitle: (label: string, value: string) => guarded(() => new Window(label).setTitle(value)),
  setTheme: (label: string, value: ThemeValue) => guarded(() => new Window(label).setTheme(value)),
  setDecorations: (label: string, value: boolean) => guarded(() => new Window(label).setDecorations(value)),
  /** "#rrggbb" or "#rrggbbaa". */
  setBackgroundColor: (label: string, color: string) => guarded(() => new Window(label).setBackgroundColor(color)),
}

/**
 * Creates a web-view window and reports its outcome once: created, or failed with the host's text.
 * Answers the function that stops listening.
 */
export async function createWebviewWindow(
  label: string,
  options: WebviewWindowOptions,
  outcome: { created(): void; failed(error: unknown): void },
): Promise<Unlisten> {
  const window = new WebviewWindow(label, options)
  const stops = await Promise.all([
    window.once(FrameworkEvent.WINDOW_CREATED, () => outcome.created()),
    window.once(FrameworkEvent.WINDOW_CREATION_ERROR, (event) => outcome.failed(event.payload)),
  ])
  return () => stops.forEach((stop) => stop())
}
