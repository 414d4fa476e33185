// Pictures of launch items: a picture URL is shown as it is; anything else is looked up once per
// page load at the back end, and every outcome (no icon included) is remembered.
import { getCurrentInstance, onBeforeUnmount, ref, watch } from 'vue'
import { apiUrl } from '../shell/api/api'
import { isPictureUrl, type LaunchItem, type LaunchItemKind } from './projects'

const cache = new Map<string, Promise<string>>()

async function lookUp(target: string, kind: LaunchItemKind, icon: string): Promise<string> {
  const query = new URLSearchParams({ target, kind: kind === 'scan' ? 'folder' : kind, icon_path: icon })
  try {
    const response = await fetch(apiUrl(`/api/icons/resolve?${query}`))
    if (!response.ok) return ''
    const reply = (await response.json()) as { found?: unknown; data_url?: unknown }
    return reply?.found === true && typeof reply.data_url === 'string' && reply.data_url ? reply.data_url : ''
  } catch {
    return ''
  }
}

export function resolveLaunchItemIcon(item: Pick<LaunchItem, 'target' | 'icon'>, kind: LaunchItemKind): Promise<string> {
  const icon = item.icon ?? ''
  if (isPictureUrl(icon)) return Promise.resolve(icon)
  const target = item.target.trim()
  if (!target) return Promise.resolve('')
  const key = [kind, item.target, icon].join('\0')
  let answer = cache.get(key)
  if (!answer) {
    answer = lookUp(target, kind, icon.trim())
    cache.set(key, answer)
  }
  return answer
}

/** Forgets every remembered lookup (tests only; the page keeps its cache for its lifetime). */
export function clearLaunchItemIconCache(): void {
  cache.clear()
}

export function useLaunchItemIcon(
  item: () => Pick<LaunchItem, 'target' | 'icon'> | null | undefined,
  kind: () => LaunchItemKind,
  enabled?: () => boolean,
) {
  const url = ref('')
  let sequence = 0
  function resolve(): void {
    const mine = ++sequence
    const current = item()
    if ((enabled && !enabled()) || !current) {
      url.value = ''
      return
    }
    void resolveLaunchItemIcon(current, kind()).then((answer) => {
      if (mine === sequence) url.value = answer
    })
  }
  watch(() => [item()?.target, item()?.icon, kind(), enabled?.()], resolve, { immediate: true })
  if (getCurrentInstance()) onBeforeUnmount(() => (sequence += 1))
  return url
}
