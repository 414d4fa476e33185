/**
 * Application events between windows and from the host. The host delivers each event once per
 * matching listener, tagged with that listener's id; one sink per page routes it to the handler
 * that listener belongs to (docs/bridge.md, "Events").
 */
import { bridge, invoke, type BridgeEvent } from './core'

export type Event<T> = BridgeEvent<T>
export type EventCallback<T> = (event: Event<T>) => void
export type UnlistenFn = () => void

/** Which emissions a listener hears: every one addressed to its own window, or those to a label. */
export type EventTarget = { kind: 'Any' } | { kind: 'WebviewWindow'; label: string }

export interface ListenOptions {
  /** A label, or a target; default: events addressed to this window (and to every window). */
  target?: string | EventTarget
}

/** Events the host itself emits. */
export const FrameworkEvent = {
  WINDOW_MOVED: 'lirn://moved',
  WINDOW_RESIZED: 'lirn://resized',
  WINDOW_FOCUS: 'lirn://focus',
  WINDOW_BLUR: 'lirn://blur',
  WINDOW_CLOSE_REQUESTED: 'lirn://close-requested',
  WINDOW_DESTROYED: 'lirn://destroyed',
  DRAG_DROP: 'lirn://drag-drop',
  THEME_CHANGED: 'lirn://theme-changed',
  SCALE_CHANGED: 'lirn://scale-change',
  WINDOW_CREATED: 'lirn://created',
  WINDOW_CREATION_ERROR: 'lirn://error',
  GLOBAL_SHORTCUT: 'lirn://global-shortcut',
  NOTIFICATION_ACTION: 'lirn://notification-action',
} as const

const handlers = new Map<number, EventCallback<unknown>>()
let sinkInstalledOn: object | null = null

function routeEvent(event: BridgeEvent): void {
  const handler = handlers.get(event.id)
  if (!handler) return // a listener removed here whose host side still delivers
  try {
    handler(event)
  } catch (error) {
    // One failing handler must not stop the host's delivery to the others.
    console.error(`[event] handler of "${event.event}" failed`, error)
  }
}

function ensureSink(): void {
  const target = bridge()
  if (!target || sinkInstalledOn === target) return
  handlers.clear() // ids belong to one bridge
  target.onEvent(routeEvent)
  sinkInstalledOn = target
}

function toTarget(target: ListenOptions['target']): EventTarget {
  if (target === undefined) return { kind: 'Any' }
  if (typeof target === 'string') return { kind: 'WebviewWindow', label: target }
  return target
}

/**
 * Listens to an event. Resolves with the function that stops listening; it removes the handler at
 * once (nothing more reaches it) and tells the host, ignoring a refusal (some windows may not
 * unlisten, docs/bridge.md).
 */
export async function listen<T>(
  event: string,
  handler: EventCallback<T>,
  options: ListenOptions = {},
): Promise<UnlistenFn> {
  ensureSink()
  const eventId = await invoke<number>('event:listen', { event, target: toTarget(options.target) })
  handlers.set(eventId, handler as EventCallback<unknown>)
  let listening = true
  return () => {
    if (!listening) return
    listening = false
    handlers.delete(eventId)
    invoke('event:unlisten', { event, eventId }).catch(() => undefined)
  }
}

/** Listens to the next occurrence of an event only. */
export async function once<T>(
  event: string,
  handler: EventCallback<T>,
  options: ListenOptions = {},
): Promise<UnlistenFn> {
  let stop: UnlistenFn | null = null
  let fired = false
  stop = await listen<T>(
    event,
    (delivered) => {
      if (fired) return // a second delivery already on its way when the first arrived
      fired = true
      stop?.()
      handler(delivered)
    },
    options,
  )
  return stop
}

/** Sends an event to every window that listens to it (this one included). */
export async function emit<T>(event: string, payload?: T): Promise<void> {
  await invoke('event:emit', { event, payload: payload ?? null })
}

/** Sends an event to the windows labelled `target` only. */
export async function emitTo<T>(
  target: string | EventTarget,
  event: string,
  payload?: T,
): Promise<void> {
  const label = typeof target === 'string' ? target : target.kind === 'Any' ? null : target.label
  if (label === null) {
    await emit(event, payload)
    return
  }
  await invoke('event:emit_to', { target: label, event, payload: payload ?? null })
}

/** Listens to several events at once; the answer stops all of them. */
export async function listenAll(
  pairs: ReadonlyArray<readonly [string, EventCallback<unknown>]>,
  options: ListenOptions = {},
): Promise<UnlistenFn> {
  const stops: UnlistenFn[] = []
  try {
    for (const [event, handler] of pairs) stops.push(await listen(event, handler, options))
  } catch (error) {
    stops.forEach((stop) => stop())
    throw error
  }
  return () => stops.forEach((stop) => stop())
}
