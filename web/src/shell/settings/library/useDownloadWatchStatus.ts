// The download watch's running state as the back end reports it: fetched on demand, and polled
// every 3 s while `active` holds (the dialog is open and the watch is switched on). Owns its timer.
import { computed, onBeforeUnmount, ref, watch } from 'vue'
import { getDownloadWatchStatus, type DownloadWatchStatus } from '../../../assistant/library'

const POLL_INTERVAL_MS = 3000

export function useDownloadWatchStatus(active: () => boolean) {
  const status = ref<DownloadWatchStatus | null>(null)
  const fetching = ref(false)

  async function refresh(): Promise<void> {
    try {
      status.value = await getDownloadWatchStatus()
    } catch {
      status.value = null
    } finally {
      fetching.value = false
    }
  }

  let timer: ReturnType<typeof setInterval> | undefined
  function stopPolling(): void {
    if (timer !== undefined) clearInterval(timer)
    timer = undefined
  }
  watch(
    active,
    (on) => {
      stopPolling()
      if (!on) return
      fetching.value = status.value === null
      void refresh()
      timer = setInterval(() => void refresh(), POLL_INTERVAL_MS)
    },
    { immediate: true },
  )
  onBeforeUnmount(stopPolling)

  const kind = computed(() => {
    const s = status.value
    if (s?.running) return 'ok'
    if (s && s.last_error) return 'warn'
    return 'muted'
  })
  const text = computed(() => {
    const s = status.value
    if (!s) return fetching.value ? '正在获取状态…' : '—'
    if (s.running) return '监听中'
    return s.last_error ? '未启动' : '未运行'
  })

  return { status, fetching, refresh, kind, text }
}
