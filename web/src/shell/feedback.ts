// User feedback through the widget library's message toasts, notifications and confirmation
// boxes. Their styles are imported here because these are called as functions, not components.
import { ElMessage, ElMessageBox, ElNotification } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import 'element-plus/es/components/message-box/style/css'
import 'element-plus/es/components/notification/style/css'

export const toast = {
  success: (message: string) => ElMessage({ type: 'success', message }),
  info: (message: string) => ElMessage({ type: 'info', message }),
  warning: (message: string) => ElMessage({ type: 'warning', message }),
  error: (message: string) => ElMessage({ type: 'error', message }),
}

export function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback
}

export { ElMessageBox, ElNotification }
