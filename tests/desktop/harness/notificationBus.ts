/** A private session bus with the test notification service on it. */
import { existsSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { buildDir, type Desktop } from './desktop'
import { waitFor } from './wait'

export interface NotificationBus {
  address: string
  /** One JSON line per Notify call the service received. */
  log: string
}

export interface RaisedNotification {
  id: number
  app: string
  icon: string
  summary: string
  body: string
  actions: string[]
  desktopEntry?: string
  /** When the service received the call (ms since the epoch). */
  at?: number
}

export interface NotificationBusOptions {
  /** A service that records every Notify call and never answers it (a hung service). */
  silent?: boolean
}

export async function notificationBus(desktop: Desktop, options: NotificationBusOptions = {}): Promise<NotificationBus> {
  const addressFile = join(desktop.root, 'bus-address')
  writeFileSync(addressFile, '')
  desktop.processes.start('dbus', 'sh', ['-c', `exec dbus-daemon --session --nofork --print-address=1 > '${addressFile}'`], {
    env: desktop.env,
  })
  // The address is complete once its line has ended.
  const address = await waitFor('the session bus address', () => {
    const text = readFileSync(addressFile, 'utf8')
    return text.endsWith('\n') && text.trim()
  })
  const log = join(desktop.root, 'notifications.jsonl')
  const service = desktop.processes.start('notification-service', join(buildDir(), 'test-tools/lirn-test-notification-service'), [], {
    env: { ...desktop.env, DBUS_SESSION_BUS_ADDRESS: address, LIRN_TEST_NOTIFY_LOG: log, ...(options.silent ? { LIRN_TEST_NOTIFY_SILENT: '1' } : {}) },
  })
  await waitFor('the notification service', () => readFileSync(service.log, 'utf8').includes('ready'))
  return { address, log }
}

/** The notifications raised so far. */
export function raisedNotifications(bus: NotificationBus): RaisedNotification[] {
  if (!existsSync(bus.log)) return []
  return readFileSync(bus.log, 'utf8')
    .split('\n')
    .filter((line) => line.trim())
    .map((line) => JSON.parse(line) as RaisedNotification)
}

/** The user clicks notification `id` (or picks one of its actions). */
export async function invokeNotificationAction(desktop: Desktop, bus: NotificationBus, id: number, action = 'default'): Promise<void> {
  await desktop.x.exec('gdbus', [
    'call', '--address', bus.address, '--dest', 'org.freedesktop.Notifications',
    '--object-path', '/org/freedesktop/Notifications', '--method', 'org.lirn.TestControl.InvokeAction',
    String(id), action,
  ])
}
