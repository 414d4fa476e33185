/**
 * Bounded waits on a condition. Tests never sleep to synchronise: they poll what they wait for
 * and fail with a message naming it when the time is up.
 */

export interface WaitOptions {
  timeoutMs?: number
  intervalMs?: number
}

export class WaitTimeout extends Error {}

/**
 * Polls `probe` until it answers something other than undefined, null or false, and answers that.
 * A probe that throws counts as "not yet"; its last error is part of the time-out message.
 */
export async function waitFor<T>(
  what: string,
  probe: () => T | undefined | null | false | Promise<T | undefined | null | false>,
  { timeoutMs = 15_000, intervalMs = 50 }: WaitOptions = {},
): Promise<T> {
  const deadline = Date.now() + timeoutMs
  let last: unknown = undefined
  for (;;) {
    try {
      const value = await probe()
      if (value !== undefined && value !== null && value !== false) return value
      last = value
    } catch (error) {
      last = error
    }
    if (Date.now() >= deadline) {
      const detail = last instanceof Error ? last.message : JSON.stringify(last)
      throw new WaitTimeout(`timed out after ${timeoutMs} ms waiting for ${what} (last: ${detail})`)
    }
    await pause(Math.min(intervalMs, Math.max(0, deadline - Date.now())))
  }
}

/** The interval between two polls of a bounded wait; not for synchronisation. */
function pause(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms))
}

/** Resolves with the promise's value, or rejects naming `what` when it takes longer than `ms`. */
export async function within<T>(what: string, ms: number, promise: Promise<T>): Promise<T> {
  let timer: NodeJS.Timeout | undefined
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new WaitTimeout(`timed out after ${ms} ms waiting for ${what}`)), ms)
  })
  try {
    return await Promise.race([promise, timeout])
  } finally {
    clearTimeout(timer)
  }
}
