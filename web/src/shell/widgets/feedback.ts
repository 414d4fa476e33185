// User feedback through the widget library's message toasts, notifications and confirmation
// boxes. Their styles are imported here because these are called as functions, not components.
import { ElMessage, ElMessageBox, ElNotification, type NotificationOptions } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import 'element-plus/es/components/message-box/style/css'
import 'element-plus/es/components/notification/style/css'

/** Keeps messages and notifications clear of the main window's custom title bar. */
function topOffset(): number {
  return document.documentElement.classList.contains('lirn-main-chrome-root') ? 48 : 16
}

export const toast = {
  success: (message: string) => ElMessage({ type: 'success', message, offset: topOffset() }),
  info: (message: string) => ElMessage({ type: 'info', message, offset: topOffset() }),
  warning: (message: string) => ElMessage({ type: 'warning', message, offset: topOffset() }),
  error: (message: string) => ElMessage({ type: 'error', message, offset: topOffset() }),
}

export function notify(options: NotificationOptions): ReturnType<typeof ElNotification> {
  return ElNotification({ offset: topOffset(), ...options })
}

export function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback
}

export { ElMessageBox }
