// Polls the back end for a pending recommendation and the projects to show first.
import { getCurrentInstance, onBeforeUnmount, ref } from 'vue'
import { boostIdsFromReply, fetchPendingRecommendation, type RecommendSignal } from './recommendations'

export const RECOMMEND_POLL_MS = 300_000

export function useRecommendationPoll(options: { pollMs?: number } = {}) {
  const pollMs = options.pollMs ?? RECOMMEND_POLL_MS
  const boostProjectIds = ref<string[]>([])
  const pendingSignal = ref<RecommendSignal | null>(null)
  const allowed = ref(false)
  const loading = ref(false)
  let token = 0
  let started = false
  let timer: ReturnType<typeof setInterval> | undefined

  async function refresh(): Promise<void> {
    const mine = token
    loading.value = true
    allowed.value = true
    try {
      const reply = await fetchPendingRecommendation()
      if (mine !== token) return
      pendingSignal.value = reply?.signal ?? null
      boostProjectIds.value = boostIdsFromReply(reply?.boost_project_ids)
    } catch {
      // A failed poll changes nothing on screen.
    } finally {
      if (mine === token) loading.value = false
    }
  }

  function start(): void {
    if (started) {
      void refresh()
      return
    }
    started = true
    void refresh()
    if (timer !== undefined) clearInterval(timer)
    timer = setInterval(() => void refresh(), pollMs)
  }

  function stop(): void {
    started = false
    token += 1
    if (timer !== undefined) clearInterval(timer)
    timer = undefined
  }

  if (getCurrentInstance()) onBeforeUnmount(stop)
  return { boostProjectIds, pendingSignal, allowed, loading, refresh, start, stop }
}
