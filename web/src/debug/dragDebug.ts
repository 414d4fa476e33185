// Drag diagnosis: asks the host for its mouse-capture report (our pointer grab, the left button,
// our top-level windows and the ones that may cover the screen) and prints a summary to the
// console. Run once when the main view is ready and on demand through `__lirnDragDebug()`.
import { invoke, isDesktopShell } from '../shell/desktop/desktop'

export interface CaptureWindowRecord {
  hwnd: string
  className: string
  title: string
  visible: boolean
  width: number
  height: number
  left: number
  top: number
  topmost: boolean
  layered: boolean
  toolWindow: boolean
  transparent: boolean
}

export interface CaptureReport {
  captureHwnd: string
  captureReleased: boolean
  leftDown: boolean
  windows?: CaptureWindowRecord[]
  suspects?: CaptureWindowRecord[]
}

export interface DiagnoseOptions {
  reason?: string
  release?: boolean
}

export async function diagnoseMouseCapture(options: DiagnoseOptions = {}): Promise<CaptureReport | null> {
  if (!isDesktopShell()) return null
  const reason = options.reason ?? 'manual'
  try {
    const report = await invoke<CaptureReport>('debug_mouse_capture', { release: options.release ?? false })
    const suspects = report.suspects ?? []
    console.warn('[lirn-drag-debug]', {
      reason,
      capture: report.captureHwnd,
      released: report.captureReleased,
      leftDown: report.leftDown,
      windowCount: report.windows?.length ?? 0,
      suspects,
    })
    if (suspects.length > 0) console.warn('[lirn-drag-debug] suspects', suspects)
    return report
  } catch (error) {
    console.warn('[lirn-drag-debug] failed', error)
    return null
  }
}

/** Where the host writes its log: the same rule as the host's logs folder. */
export function hostLogHint(userAgent = navigator.userAgent): string {
  return /Windows/i.test(userAgent)
    ? '%AppData%\\Brindel\\logs\\lirn-host.log'
    : '~/AppData/Roaming/Brindel/logs/lirn-host.log'
}

declare global {
  interface Window {
    __lirnDragDebug?: () => Promise<CaptureReport | null>
  }
}

/** The main view's start-up diagnosis and the console's handle for a stuck drag. */
export function installDragDebug(): void {
  void diagnoseMouseCapture({ reason: 'main-ready' })
  window.__lirnDragDebug = () => diagnoseMouseCapture({ reason: 'manual', release: true })
  console.info(`[lirn-drag-debug] 卡住时按 Ctrl+Shift+Alt+D，日志写入 ${hostLogHint()}`)
}
