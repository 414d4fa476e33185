// A busy flag around one asynchronous action: run() is ignored while the previous run is still
// going (or while `blocked` says so), and the flag drops however the action ends.
import { ref, type Ref } from 'vue'

export interface Busy<Args extends unknown[]> {
  busy: Ref<boolean>
  run: (...args: Args) => Promise<void>
}

export function useBusy<Args extends unknown[]>(
  action: (...args: Args) => Promise<void>,
  blocked: () => boolean = () => false,
): Busy<Args> {
  const busy = ref(false)
  async function run(...args: Args): Promise<void> {
    if (busy.value || blocked()) return
    busy.value = true
    try {
      await action(...args)
    } finally {
      busy.value = false
    }
  }
  return { busy, run }
}
