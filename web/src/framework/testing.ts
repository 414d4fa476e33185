/**
 * A stand-in for the host bridge, for unit tests of code that talks to the host. It records every
 * call, answers from handlers the test gives, and keeps listeners the way the host does: an
 * emission reaches a listener when the names match and either it goes to every window, or it goes
 * to this window's label and the listener's target is Any, or it goes to the listener's target.
 */
import type { BridgeEvent, BridgeEventSink, LirnBridge } from './core'

export type FakeHandler = (args: Record<string, unknown>) => unknown

export interface FakeCall {
  cmd: string
  args: Record<string, unknown>
}

interface FakeListener {
  id: number
  event: string
  target: { kind: 'Any' } | { kind: 'WebviewWindow'; label: string }
}

export interface FakeBridge {
  readonly bridge: LirnBridge
  readonly calls: FakeCall[]
  /** Answers a command with a handler (its result, or the rejection it throws). */
  handle(cmd: string, handler: FakeHandler): void
  /** Emits as the host would: to every window (no `to`) or to one label. */
  emit(event: string, payload: unknown, to?: string): void
  /** Listener ids the host holds for this page. */
  listenerIds(): number[]
  /** Calls of one command, in order. */
  callsOf(cmd: string): Record<string, unknown>[]
  uninstall(): void
}

export function installFakeBridge(label = 'main', capabilities: Record<string, boolean> = {}): FakeBridge {
  const calls: FakeCall[] = []
  const handlers = new Map<string, FakeHandler>()
  const listeners = new Map<number, FakeListener>()
  let sink: BridgeEventSink | null = null
  let nextId = 1

  const deliver = (event: string, payload: unknown, to?: string) => {
    // The host sends JSON; a copy keeps the test's object from being shared with the page.
    const wire = JSON.stringify(payload ?? null)
    for (const listener of [...listeners.values()]) {
      if (listener.event !== event) continue
      const reaches =
        to === undefined ||
        (listener.target.kind === 'Any' && to === label) ||
        (listener.target.kind === 'WebviewWindow' && listener.target.label === to)
      if (!reaches) continue
      const delivered: BridgeEvent = { event, id: listener.id, payload: JSON.parse(wire), windowLabel: label }
      sink?.(delivered)
    }
  }

  handlers.set('event:listen', (args) => {
    const id = nextId++
    listeners.set(id, {
      id,
      event: String(args.event),
      target: (args.target as FakeListener['target']) ?? { kind: 'Any' },
    })
    return id
  })
  handlers.set('event:unlisten', (args) => {
    listeners.delete(Number(args.eventId))
    return null
  })
  handlers.set('event:emit', (args) => {
    deliver(String(args.event), args.payload)
    return null
  })
  handlers.set('event:emit_to', (args) => {
    deliver(String(args.event), args.payload, String(args.target))
    return null
  })

  const bridge: LirnBridge = {
    label,
    capabilities: Object.freeze({ ...capabilities }),
    async invoke(cmd, args = {}) {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) })
      const handler = handlers.get(cmd)
      if (!handler) throw `Command ${cmd} not found`
      return handler(args)
    },
    onEvent(next) {
      sink = next
    },
  }
  window.__LIRN_BRIDGE__ = bridge

  return {
    bridge,
    calls,
    handle: (cmd, handler) => void handlers.set(cmd, handler),
    emit: deliver,
    listenerIds: () => [...listeners.keys()],
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd).map((call) => call.args),
    uninstall: () => {
      if (window.__LIRN_BRIDGE__ === bridge) delete window.__LIRN_BRIDGE__
    },
  }
}
