/**
 * The page side of a desktop test: calls and events through the bridge of the web view WebDriver
 * currently drives (Host.use picks it). The probe replaces the page's event sink with one that
 * records every delivery; a test reads those made for the listeners it registered itself (the
 * page's own listeners keep receiving deliveries too, which the probe leaves out).
 */
import type { PageResult, WebDriverSession } from './webdriver'
import { waitFor } from './wait'

export interface DeliveredEvent {
  event: string
  id: number
  payload: unknown
  windowLabel: string
  /** Page time (ms since the epoch) when it arrived. */
  at: number
}

export type ListenTarget = { kind: 'Any' } | { kind: 'WebviewWindow'; label: string }

/** Calls a command from the page; the host's answer or its error text. */
export function invokeIn<T = unknown>(
  driver: WebDriverSession,
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<PageResult<T>> {
  return driver.evaluate<T>('return await window.__LIRN_BRIDGE__.invoke(args[0], args[1])', cmd, args)
}

/** As `invokeIn`, failing when the host answered an error. */
export async function invokeOk<T = unknown>(
  driver: WebDriverSession,
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const result = await invokeIn<T>(driver, cmd, args)
  if (!result.ok) throw new Error(`${cmd} failed in the page: ${result.error}`)
  return result.value
}

/** Installs the recording sink in the current page (once). */
export async function installProbe(driver: WebDriverSession): Promise<void> {
  await driver.execute(`
    if (window.__lirnProbe) return;
    const events = [];
    window.__lirnProbe = { events, ids: [] };
    window.__LIRN_BRIDGE__.onEvent((event) => events.push(Object.assign({}, event, { at: Date.now() })));
  `)
}

/** Listens to an event in the current page; answers the listener id. */
export async function listenIn(driver: WebDriverSession, event: string, target: ListenTarget = { kind: 'Any' }) {
  await installProbe(driver)
  return driver.evaluateOk<number>(
    `const id = await window.__LIRN_BRIDGE__.invoke('event:listen', { event: args[0], target: args[1] });
     window.__lirnProbe.ids.push(id);
     return id;`,
    event,
    target,
  )
}

/** What the current page's test listeners have received so far (of one event, when named). */
export async function eventsIn(driver: WebDriverSession, event?: string): Promise<DeliveredEvent[]> {
  const all = await driver.execute<DeliveredEvent[]>(`
    const probe = window.__lirnProbe;
    return probe ? probe.events.filter((delivered) => probe.ids.includes(delivered.id)) : [];`)
  return event === undefined ? all : all.filter((delivered) => delivered.event === event)
}

/** Waits until the current page has received an event that `match` accepts. */
export function nextEventIn(
  driver: WebDriverSession,
  event: string,
  match: (delivered: DeliveredEvent) => boolean = () => true,
  timeoutMs = 15_000,
): Promise<DeliveredEvent> {
  return waitFor(
    `the event "${event}" in the page`,
    async () => (await eventsIn(driver, event)).find(match),
    { timeoutMs, intervalMs: 50 },
  )
}
