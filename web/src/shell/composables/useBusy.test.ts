import { describe, expect, it } from 'vitest'
import { useBusy } from './useBusy'

describe('useBusy', () => {
  it('runs one action at a time and drops the flag even when the action fails', async () => {
    let release: () => void = () => undefined
    let calls = 0
    const { busy, run } = useBusy(async (fail: boolean) => {
      calls += 1
      await new Promise<void>((resolve) => (release = resolve))
      if (fail) throw new Error('boom')
    })
    const first = run(true)
    expect(busy.value).toBe(true)
    await run(false) // ignored: the first run is still going
    expect(calls).toBe(1)
    release()
    await expect(first).rejects.toThrow('boom')
    expect(busy.value).toBe(false)
  })

  it('ignores runs while blocked', async () => {
    let calls = 0
    const { run } = useBusy(async () => void (calls += 1), () => true)
    await run()
    expect(calls).toBe(0)
  })
})
