/**
 * Windows of the host, each one a web-view window known by its label. Every operation names the
 * window it acts on, so a page may move, query or close any window its grants admit.
 */
import { currentWindowLabel, invoke } from './core'
import {
  emit,
  emitTo,
  FrameworkEvent,
  listen,
  listenAll,
  once,
  type EventCallback,
  type EventTarget,
  type UnlistenFn,
} from './event'
import {
  physicalPosition,
  physicalSize,
  positionArg,
  sizeArg,
  type PhysicalPosition,
  type PhysicalSize,
  type Position,
  type Size,
} from './dpi'

export type Theme = 'light' | 'dark'

/** [r, g, b, a] (a 3-tuple is opaque) or "#rrggbb" / "#rrggbbaa". */
export type Color =
  | readonly [number, number, number, number]
  | readonly [number, number, number]
  | string

export interface Monitor {
  name: string | null
  position: PhysicalPosition
  size: PhysicalSize
  workArea: { position: PhysicalPosition; size: PhysicalSize }
  scaleFactor: number
}

/** Options of a new web-view window; sizes and positions are logical pixels. */
export interface WebviewWindowOptions {
  /** The page, a path of the app ("/notebook/12") or "index.html"; default the app's index. */
  url?: string
  title?: string
  width?: number
  height?: number
  minWidth?: number
  minHeight?: number
  maxWidth?: number
  maxHeight?: number
  x?: number
  y?: number
  center?: boolean
  decorations?: boolean
  transparent?: boolean
  shadow?: boolean
  resizable?: boolean
  focus?: boolean
  visible?: boolean
  skipTaskbar?: boolean
  minimizable?: boolean
  maximizable?: boolean
  alwaysOnTop?: boolean
  dragDropEnabled?: boolean
  theme?: Theme
  backgroundColor?: Color
  /** Accepted for other web engines; this host's engine takes no browser arguments. */
  additionalBrowserArgs?: string
}

/** A file drag over the window; positions are physical pixels of the window's view. */
export interface DragDropEvent {
  type: 'enter' | 'over' | 'drop' | 'leave'
  paths: string[]
  position: PhysicalPosition
}

interface RawPosition {
  x: number
  y: number
}
interface RawSize {
  width: number
  height: number
}
interface RawMonitor {
  name: string | null
  position: RawPosition
  size: RawSize
  workArea: { position: RawPosition; size: RawSize }
  scaleFactor: number
}

function toMonitor(raw: RawMonitor | null): Monitor | null {
  if (!raw) return null
  return {
    name: raw.name ?? null,
    position: physicalPosition(raw.position),
    size: physicalSize(raw.size),
    workArea: {
      position: physicalPosition(raw.workArea.position),
      size: physicalSize(raw.workArea.size),
    },
    scaleFactor: raw.scaleFactor,
  }
}

function colorArg(color: Color | null): readonly number[] | string | null {
  if (color === null || typeof color === 'string') return color
  return color.length === 3 ? [...color, 255] : [...color]
}

/** The outcome of a window creation, replayed to handlers that come late. */
type CreationOutcome = { ok: true } | { ok: false; error: string }

class Creation {
  private outcome: CreationOutcome | null = null
  private readonly waiters = new Set<(outcome: CreationOutcome) => void>()

  settle(outcome: CreationOutcome): void {
    if (this.outcome) return
    this.outcome = outcome
    for (const waiter of this.waiters) waiter(outcome)
    this.waiters.clear()
  }

  onSettled(waiter: (outcome: CreationOutcome) => void): UnlistenFn {
    if (this.outcome) {
      const outcome = this.outcome
      let cancelled = false
      queueMicrotask(() => {
        if (!cancelled) waiter(outcome)
      })
      return () => {
        cancelled = true
      }
    }
    this.waiters.add(waiter)
    return () => {
      this.waiters.delete(waiter)
    }
  }
}

export class Window {
  constructor(readonly label: string) {}

  protected call<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`window:${op}`, { label: this.label, ...args })
  }

  // ── queries ──
  async innerPosition(): Promise<PhysicalPosition> {
    return physicalPosition(await this.call<RawPosition>('inner_position'))
  }
  async outerPosition(): Promise<PhysicalPosition> {
    return physicalPosition(await this.call<RawPosition>('outer_position'))
  }
  async innerSize(): Promise<PhysicalSize> {
    return physicalSize(await this.call<RawSize>('inner_size'))
  }
  async outerSize(): Promise<PhysicalSize> {
    return physicalSize(await this.call<RawSize>('outer_size'))
  }
  scaleFactor(): Promise<number> {
    return this.call('scale_factor')
  }
  async currentMonitor(): Promise<Monitor | null> {
    return toMonitor(await this.call<RawMonitor | null>('current_monitor'))
  }
  async primaryMonitor(): Promise<Monitor | null> {
    return toMonitor(await this.call<RawMonitor | null>('primary_monitor'))
  }
  async availableMonitors(): Promise<Monitor[]> {
    const raw = await this.call<RawMonitor[]>('available_monitors')
    return raw.map((monitor) => toMonitor(monitor) as Monitor)
  }
  async monitorFromPoint(x: number, y: number): Promise<Monitor | null> {
    return toMonitor(await this.call<RawMonitor | null>('monitor_from_point', { x, y }))
  }
  async cursorPosition(): Promise<PhysicalPosition> {
    return physicalPosition(await this.call<RawPosition>('cursor_position'))
  }
  title(): Promise<string> {
    return this.call('title')
  }
  theme(): Promise<Theme> {
    return this.call('theme')
  }
  isAlwaysOnTop(): Promise<boolean> {
    return this.call('is_always_on_top')
  }
  isClosable(): Promise<boolean> {
    return this.call('is_closable')
  }
  isDecorated(): Promise<boolean> {
    return this.call('is_decorated')
  }
  isEnabled(): Promise<boolean> {
    return this.call('is_enabled')
  }
  isFocused(): Promise<boolean> {
    return this.call('is_focused')
  }
  isFullscreen(): Promise<boolean> {
    return this.call('is_fullscreen')
  }
  isMaximizable(): Promise<boolean> {
    return this.call('is_maximizable')
  }
  isMaximized(): Promise<boolean> {
    return this.call('is_maximized')
  }
  isMinimizable(): Promise<boolean> {
    return this.call('is_minimizable')
  }
  isMinimized(): Promise<boolean> {
    return this.call('is_minimized')
  }
  isResizable(): Promise<boolean> {
    return this.call('is_resizable')
  }
  isVisible(): Promise<boolean> {
    return this.call('is_visible')
  }

  // ── actions ──
  async show(): Promise<void> {
    await this.call('show')
  }
  async hide(): Promise<void> {
    await this.call('hide')
  }
  async setFocus(): Promise<void> {
    await this.call('set_focus')
  }
  async unminimize(): Promise<void> {
    await this.call('unminimize')
  }
  async minimize(): Promise<void> {
    await this.call('minimize')
  }
  async maximize(): Promise<void> {
    await this.call('maximize')
  }
  async unmaximize(): Promise<void> {
    await this.call('unmaximize')
  }
  async toggleMaximize(): Promise<void> {
    await this.call('toggle_maximize')
  }
  /** The maximize toggle of the system menu (double click on a title bar). */
  async internalToggleMaximize(): Promise<void> {
    await this.call('internal_toggle_maximize')
  }
  /** Asks the window to close; it goes through the window's close request like a user's close. */
  async close(): Promise<void> {
    await this.call('close')
  }
  async center(): Promise<void> {
    await this.call('center')
  }
  /** Starts a native move of the window with the pressed mouse button. */
  async startDragging(): Promise<void> {
    await this.call('start_dragging')
  }
  async setBackgroundColor(color: Color | null): Promise<void> {
    await this.call('set_background_color', { value: colorArg(color) })
  }
  /** A theme, or null to follow the system. */
  async setTheme(theme: Theme | null): Promise<void> {
    await this.call('set_theme', { value: theme })
  }
  async setTitle(title: string): Promise<void> {
    await this.call('set_title', { value: title })
  }
  async setPosition(position: Position): Promise<void> {
    await this.call('set_position', { value: positionArg(position) })
  }
  async setSize(size: Size): Promise<void> {
    await this.call('set_size', { value: sizeArg(size) })
  }
  async setMinSize(size: Size | null): Promise<void> {
    await this.call('set_min_size', { value: size ? sizeArg(size) : null })
  }
  async setMaxSize(size: Size | null): Promise<void> {
    await this.call('set_max_size', { value: size ? sizeArg(size) : null })
  }
  async setAlwaysOnTop(value: boolean): Promise<void> {
    await this.call('set_always_on_top', { value })
  }
  async setShadow(value: boolean): Promise<void> {
    await this.call('set_shadow', { value })
  }
  async setDecorations(value: boolean): Promise<void> {
    await this.call('set_decorations', { value })
  }
  async setFullscreen(value: boolean): Promise<void> {
    await this.call('set_fullscreen', { value })
  }
  /** Lets mouse events pass through the window to what lies below. */
  async setIgnoreCursorEvents(value: boolean): Promise<void> {
    await this.call('set_ignore_cursor_events', { value })
  }

  // ── events addressed to this window ──
  listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
    return listen(event, handler, { target: this.target() })
  }
  once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
    return once(event, handler, { target: this.target() })
  }
  /** Sends an event to every window. */
  emit<T>(event: string, payload?: T): Promise<void> {
    return emit(event, payload)
  }
  emitTo<T>(target: string | EventTarget, event: string, payload?: T): Promise<void> {
    return emitTo(target, event, payload)
  }

  onMoved(handler: EventCallback<PhysicalPosition>): Promise<UnlistenFn> {
    return this.listen<RawPosition>(FrameworkEvent.WINDOW_MOVED, (event) =>
      handler({ ...event, payload: physicalPosition(event.payload) }),
    )
  }
  onResized(handler: EventCallback<PhysicalSize>): Promise<UnlistenFn> {
    return this.listen<RawSize>(FrameworkEvent.WINDOW_RESIZED, (event) =>
      handler({ ...event, payload: physicalSize(event.payload) }),
    )
  }
  /** true when the window gains the focus, false when it loses it. */
  onFocusChanged(handler: EventCallback<boolean>): Promise<UnlistenFn> {
    return listenAll(
      [
        [FrameworkEvent.WINDOW_FOCUS, (event) => handler({ ...event, payload: true })],
        [FrameworkEvent.WINDOW_BLUR, (event) => handler({ ...event, payload: false })],
      ],
      { target: this.target() },
    )
  }
  /** Told when the window's close is requested; the host decides what the close does. */
  onCloseRequested(handler: EventCallback<null>): Promise<UnlistenFn> {
    return this.listen<null>(FrameworkEvent.WINDOW_CLOSE_REQUESTED, (event) =>
      handler({ ...event, payload: null }),
    )
  }
  onDragDropEvent(handler: EventCallback<DragDropEvent>): Promise<UnlistenFn> {
    type Raw = { type: DragDropEvent['type']; paths?: string[]; position?: RawPosition }
    return this.listen<Raw>(FrameworkEvent.DRAG_DROP, (event) =>
      handler({
        ...event,
        payload: {
          type: event.payload.type,
          paths: event.payload.paths ?? [],
          position: physicalPosition(event.payload.position ?? { x: 0, y: 0 }),
        },
      }),
    )
  }

  protected target(): EventTarget {
    return { kind: 'WebviewWindow', label: this.label }
  }
}

/**
 * A web-view window. Constructed with options it creates the window: the outcome arrives as the
 * events "lirn://created" and "lirn://error" (payload: the error text) on this object, also to a
 * handler registered after the creation has already settled.
 */
export class WebviewWindow extends Window {
  private readonly creation: Creation | null

  constructor(label: string, options?: WebviewWindowOptions) {
    super(label)
    this.creation = options ? new Creation() : null
    if (options && this.creation) void startCreation(label, options, this.creation)
  }

  static getCurrent(): WebviewWindow {
    return getCurrentWebviewWindow()
  }
  static getAll(): Promise<WebviewWindow[]> {
    return getAllWebviewWindows()
  }
  static getByLabel(label: string): Promise<WebviewWindow | null> {
    return getByLabel(label)
  }

  override listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
    const outcome = this.creationEvent(event, handler as EventCallback<unknown>)
    return outcome ?? super.listen(event, handler)
  }
  override once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
    const outcome = this.creationEvent(event, handler as EventCallback<unknown>)
    return outcome ?? super.once(event, handler)
  }

  async webviewPosition(): Promise<PhysicalPosition> {
    return physicalPosition(await invoke<RawPosition>('webview:webview_position', { label: this.label }))
  }
  async webviewSize(): Promise<PhysicalSize> {
    return physicalSize(await invoke<RawSize>('webview:webview_size', { label: this.label }))
  }
  async setWebviewBackgroundColor(color: Color | null): Promise<void> {
    await invoke('webview:set_webview_background_color', { label: this.label, value: colorArg(color) })
  }
  async toggleDevtools(): Promise<void> {
    await invoke('webview:internal_toggle_devtools', { label: this.label })
  }

  /** Routes the two creation events of a window this object creates to its own outcome. */
  private creationEvent(event: string, handler: EventCallback<unknown>): Promise<UnlistenFn> | null {
    const isCreated = event === FrameworkEvent.WINDOW_CREATED
    if (!this.creation || (!isCreated && event !== FrameworkEvent.WINDOW_CREATION_ERROR)) return null
    const label = this.label
    const stop = this.creation.onSettled((outcome) => {
      if (outcome.ok !== isCreated) return
      handler({ event, id: -1, payload: outcome.ok ? null : outcome.error, windowLabel: label })
    })
    return Promise.resolve(stop)
  }
}

function creationErrorText(payload: unknown): string {
  if (typeof payload === 'string') return payload
  if (payload === null || payload === undefined) return ''
  return JSON.stringify(payload)
}

/**
 * Creates the window and settles its outcome by whichever comes first: the host's creation event
 * for the label, or the answer of the creating call. The listeners go first, so no event is lost.
 */
async function startCreation(label: string, options: WebviewWindowOptions, creation: Creation) {
  const stops: UnlistenFn[] = []
  const target = { kind: 'WebviewWindow', label } as const
  try {
    stops.push(await listen(FrameworkEvent.WINDOW_CREATED, () => creation.settle({ ok: true }), { target }))
    stops.push(
      await listen(
        FrameworkEvent.WINDOW_CREATION_ERROR,
        (event) => creation.settle({ ok: false, error: creationErrorText(event.payload) }),
        { target },
      ),
    )
  } catch {
    // Listening refused: the answer of the creating call still tells the outcome.
  }
  try {
    const wire: Record<string, unknown> = { ...options, label }
    if (options.backgroundColor !== undefined) wire.backgroundColor = colorArg(options.backgroundColor)
    await invoke('webview:create_webview_window', { options: wire })
    creation.settle({ ok: true })
  } catch (error) {
    creation.settle({ ok: false, error: String(error) })
  } finally {
    stops.forEach((stop) => stop())
  }
}

export function getCurrentWindow(): WebviewWindow {
  return new WebviewWindow(currentWindowLabel())
}
export const getCurrentWebviewWindow = getCurrentWindow

/** Every window, in creation order. */
export async function getAllWindows(): Promise<WebviewWindow[]> {
  const labels = await invoke<string[]>('window:get_all_windows')
  return labels.map((label) => new WebviewWindow(label))
}
export const getAllWebviewWindows = getAllWindows

/** The window with this label, or null when there is none. */
export async function getByLabel(label: string): Promise<WebviewWindow | null> {
  const labels = await invoke<string[]>('window:get_all_windows')
  return labels.includes(label) ? new WebviewWindow(label) : null
}

/** Every web view: its label and the label of the window that holds it. */
export function getAllWebviews(): Promise<Array<{ label: string; windowLabel: string }>> {
  return invoke('webview:get_all_webviews')
}

export function currentMonitor(): Promise<Monitor | null> {
  return getCurrentWindow().currentMonitor()
}
export function primaryMonitor(): Promise<Monitor | null> {
  return getCurrentWindow().primaryMonitor()
}
export function availableMonitors(): Promise<Monitor[]> {
  return getCurrentWindow().availableMonitors()
}
/** The monitor holding a point given in physical pixels of the screen. */
export function monitorFromPoint(x: number, y: number): Promise<Monitor | null> {
  return getCurrentWindow().monitorFromPoint(x, y)
}
/** The mouse cursor's position on the screen, physical pixels. */
export function cursorPosition(): Promise<PhysicalPosition> {
  return getCurrentWindow().cursorPosition()
}
