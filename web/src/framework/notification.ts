/** System notifications raised by the host, with action buttons whose clicks come back here. */
import { invoke } from './core'
import { FrameworkEvent, listen, type UnlistenFn } from './event'

export type PermissionState = 'granted' | 'denied' | 'prompt'

export interface NotificationOptions {
  id?: number
  title: string
  body?: string
  icon?: string
  /** One of the action types registered with `registerActionTypes`. */
  actionTypeId?: string
  extra?: Record<string, unknown>
}

export interface Action {
  id: string
  title: string
  /** Bring the application forward when the action is chosen. */
  foreground?: boolean
}

export interface ActionType {
  id: string
  actions: Action[]
}

/** What arrives when the user chooses an action of a notification. */
export interface ActionEvent {
  actionId: string
  actionTypeId: string | null
  id: number | null
  extra: Record<string, unknown> | null
}

export const isPermissionGranted = (): Promise<boolean> => invoke('notification:is_permission_granted')
export const requestPermission = (): Promise<PermissionState> => invoke('notification:request_permission')

/** Shows a notification (a bare text is its title). */
export async function sendNotification(options: NotificationOptions | string): Promise<void> {
  await invoke('notification:notify', {
    options: typeof options === 'string' ? { title: options } : options,
  })
}

export async function registerActionTypes(types: ActionType[]): Promise<void> {
  await invoke('notification:register_action_types', { types })
}

/** Listens to the actions chosen in notifications; resolves with the function that stops it. */
export function onAction(handler: (event: ActionEvent) => void): Promise<UnlistenFn> {
  return listen<ActionEvent>(FrameworkEvent.NOTIFICATION_ACTION, (event) => handler(event.payload))
}
