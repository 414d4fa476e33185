// Choosing a path through the system's dialogs, which only the desktop program offers.
import { isDesktopShell } from '../shell/desktop/desktop'
import { errorText, ElMessageBox, toast } from '../shell/widgets/feedback'
import './messageLines.css'

export const BROWSE_NEEDS_DESKTOP = '浏览路径需要在 Lirn 桌面程序中使用，请直接输入路径。'

/** Runs a picker inside the desktop program; in a browser only says how to go on. */
export async function browseForPath(pick: () => Promise<string | undefined>): Promise<string | undefined> {
  if (!isDesktopShell()) {
    toast.info(BROWSE_NEEDS_DESKTOP)
    return undefined
  }
  try {
    return await pick()
  } catch (error) {
    toast.error(errorText(error, '无法打开系统对话框'))
    return undefined
  }
}

/** A warning confirmation with the buttons 删除 and 取消; answers whether the user confirmed. */
export function confirmDelete(message: string): Promise<boolean> {
  return ElMessageBox.confirm(message, '确认删除', {
    type: 'warning',
    confirmButtonText: '删除',
    cancelButtonText: '取消',
    customClass: 'lirn-message-lines',
  }).then(
    () => true,
    () => false,
  )
}
