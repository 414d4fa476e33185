// Focus probe: on each focus change of the main window, reports the focus and, after a gain,
// the page's long tasks and a 500 ms tick for 8 s through the host's log.
import { invoke, isDesktopShell } from '../shell/desktop/desktop'

const TICK_MS = 500
const TICKS = 16

let sequence = 0
let tickTimer: ReturnType<typeof setInterval> | undefined
let observer: PerformanceObserver | undefined

export function sendFocusProbe(phase: string, detail = ''): void {
  if (!isDesktopShell()) {
    console.warn('[focus-probe]', phase, detail)
    return
  }
  invoke('debug_focus_probe', { phase, detail }).catch(() => undefined)
}

function stopRunning(): void {
  if (tickTimer !== undefined) clearInterval(tickTimer)
  tickTimer = undefined
  observer?.disconnect()
  observer = undefined
}

export function startFocusProbe(focused: boolean): void {
  sequence += 1
  const seq = sequence
  const focusAt = performance.now()
  stopRunning()
  sendFocusProbe(focused ? 'js-focus-gain' : 'js-focus-loss', `seq=${seq}`)
  if (!focused) return
  try {
    if (PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
      observer = new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          const since = Math.round(entry.startTime - focusAt)
          const duration = Math.round(entry.duration)
          sendFocusProbe('js-longtask', `seq=${seq} sinceFocusMs=${since} durationMs=${duration} name=${entry.name}`)
        }
      })
      observer.observe({ type: 'longtask', buffered: false })
    }
  } catch {
    observer = undefined
  }
  let tick = 0
  tickTimer = setInterval(() => {
    if (seq !== sequence) return
    tick += 1
    const elapsed = Math.round(performance.now() - focusAt)
    sendFocusProbe('js-tick', `seq=${seq} n=${tick} elapsedMs=${elapsed}`)
    if (tick >= TICKS) {
      stopRunning()
      sendFocusProbe('js-probe-end', `seq=${seq} elapsedMs=${elapsed}`)
    }
  }, TICK_MS)
}
