import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, ref } from 'vue'
import { useEdgeHide } from './useEdgeHide'
import { runFling, cancelFling, currentFlingGeneration, type FrameClock } from './dragFollow'
import type { WindowPort } from './windowPort'
import type { Rect } from './dragMotion'

const AREA: Rect = { x: 0, y: 0, width: 1920, height: 1040 }

function fakeWindow(rect: Rect) {
  const state = { rect: { ...rect }, cursor: { x: 0, y: 0 }, ignore: [] as boolean[], moves: [] as Array<[number, number]>, moved: null as null | (() => void) }
  const port: WindowPort = {
    rect: async () => ({ ...state.rect }),
    cursor: async () => ({ ...state.cursor }),
    scaleFactor: async () => 1,
    workArea: async () => AREA,
    moveTo: async (x, y) => {
      state.moves.push([x, y])
      state.rect = { ...state.rect, x, y }
      state.moved?.()
    },
    setIgnoreCursorEvents: async (on) => void state.ignore.push(on),
    onMoved: async (handler) => {
      state.moved = handler
      return () => (state.moved = null)
    },
    primaryMouseDown: async () => false,
  }
  return { state, port }
}

async function advance(ms: number) {
  await vi.advanceTimersByTimeAsync(ms)
}

describe('edge hiding', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  function setup(rect: Rect, reducedMotion = false) {
    const w = fakeWindow(rect)
    const enabled = ref(true)
    const delay = ref(1000)
    const edge = useEdgeHide(enabled, delay, { port: w.port, inShell: () => true, reducedMotion: () => reducedMotion, nextFrame: () => Promise.resolve() })
    return { ...w, enabled, delay, edge }
  }

  it('docks at the right edge, hides after the delay, reveals from the strip and hides again', async () => {
    const { state, edge } = setup({ x: 1920 - 336, y: 300, width: 336, height: 132 })
    state.cursor = { x: 100, y: 100 }
    await edge.start()
    expect(edge.dockedEdge.value).toBe('right')
    expect(state.ignore).toEqual([false]) // a reloaded page starts clickable
    await advance(999)
    expect(edge.isHidden.value).toBe(false)
    await advance(1 + 280)
    expect(edge.isHidden.value).toBe(true)
    expect(edge.clipToPeek.value).toBe(true)
    expect(state.ignore.at(-1)).toBe(true)

    state.cursor = { x: 1915, y: 350 } // over the strip
    await advance(200 + 280)
    expect(edge.isHidden.value).toBe(false)
    expect(edge.clipToPeek.value).toBe(false)
    expect(state.ignore.at(-1)).toBe(false)

    state.cursor = { x: 100, y: 100 }
    await advance(200) // the poll sees the cursor outside and starts the timer
    expect(edge.isHidden.value).toBe(false)
    await advance(1000 + 280)
    expect(edge.isHidden.value).toBe(true)
    edge.stop()
  })

  it('keeps a docked window open while the cursor is over it and moves it flush', async () => {
    const { state, edge } = setup({ x: 10, y: 300, width: 336, height: 132 })
    state.cursor = { x: 50, y: 320 }
    void edge.start()
    await advance(400)
    expect(edge.dockedEdge.value).toBe('left')
    expect(state.rect.x).toBe(0)
    await advance(3000)
    expect(edge.isHidden.value).toBe(false)
    edge.stop()
  })

  it('ends docking when the window is moved away, and shows a hidden window when switched off', async () => {
    const { state, port, edge, enabled } = setup({ x: 0, y: 0, width: 336, height: 132 }, true)
    state.cursor = { x: 900, y: 900 }
    await edge.start()
    expect(edge.dockedEdge.value).toBe('left') // equal distance: left before top
    await advance(1000)
    expect(edge.isHidden.value).toBe(true)
    expect(edge.clipTransition.value).toBe(false) // reduced motion: no transition
    enabled.value = false
    await nextTick()
    await advance(10)
    expect(edge.isHidden.value).toBe(false)
    expect(edge.dockedEdge.value).toBeNull()
    expect(state.ignore.at(-1)).toBe(false)

    enabled.value = true
    await nextTick()
    await advance(1)
    await port.moveTo(800, 500)
    await advance(200)
    expect(edge.dockedEdge.value).toBeNull()
    edge.stop()
  })

  it('restarts a pending hide with a changed delay', async () => {
    const { state, edge, delay } = setup({ x: 1584, y: 300, width: 336, height: 132 })
    state.cursor = { x: 0, y: 0 }
    await edge.start()
    await advance(500)
    delay.value = 50 // clamped to 300
    await nextTick()
    await advance(299)
    expect(edge.isHidden.value).toBe(false)
    await advance(1 + 280)
    expect(edge.isHidden.value).toBe(true)
    edge.stop()
  })
})

describe('edge hiding switched off in the middle of a hide', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  type Held = 'workArea' | 'moveTo' | 'setIgnoreCursorEvents'

  /** A window whose next call of one method waits until the test lets it answer. */
  function slowWindow(rect: Rect, held: Held) {
    const w = fakeWindow(rect)
    let armed = false
    let release: (() => void) | null = null
    const slow = <A extends unknown[], R>(call: (...args: A) => Promise<R>) =>
      async (...args: A): Promise<R> => {
        if (armed) {
          armed = false
          await new Promise<void>((resolve) => (release = resolve))
        }
        return call(...args)
      }
    const port: WindowPort = { ...w.port, [held]: slow(w.port[held] as (...args: unknown[]) => Promise<unknown>) }
    return {
      ...w,
      port,
      arm: () => (armed = true),
      isHeld: () => release !== null,
      release: () => {
        release?.()
        release = null
      },
    }
  }

  it.each<[Held, boolean]>([
    ['workArea', true],
    ['moveTo', true],
    ['setIgnoreCursorEvents', true],
    ['setIgnoreCursorEvents', false],
  ])('held at %s (reduced motion %s): the window ends visible and clickable', async (held, reduced) => {
    const w = slowWindow({ x: 1920 - 336, y: 300, width: 336, height: 132 }, held)
    w.state.cursor = { x: 100, y: 100 }
    const enabled = ref(true)
    const edge = useEdgeHide(enabled, ref(1000), { port: w.port, inShell: () => true, reducedMotion: () => reduced, nextFrame: () => Promise.resolve() })
    await edge.start()
    expect(edge.dockedEdge.value).toBe('right')
    w.arm()
    await advance(1000) // the hide starts and waits on the slow window
    expect(w.isHeld()).toBe(true)

    enabled.value = false
    await nextTick()
    await advance(10)
    w.release()
    await advance(1000)

    expect(edge.isHidden.value).toBe(false)
    expect(edge.clipToPeek.value).toBe(false)
    expect(edge.isAnimating.value).toBe(false)
    expect(edge.dockedEdge.value).toBeNull()
    expect(w.state.ignore.at(-1)).toBe(false)
    await advance(5000)
    expect(edge.isHidden.value).toBe(false)
    edge.stop()
  })
})

describe('fling', () => {
  function fakeClock() {
    let t = 0
    const frames: Array<(t: number) => void> = []
    const clock: FrameClock = { now: () => t, request: (cb) => frames.push(cb), cancel: () => undefined }
    return {
      clock,
      async run(max = 2000) {
        for (let i = 0; i < max && frames.length; i++) {
          t += 16
          frames.shift()!(t)
          await Promise.resolve()
          await Promise.resolve()
        }
      },
    }
  }

  it('glides left, stops at the border and ends flush', async () => {
    const { state, port } = fakeWindow({ x: 300, y: 400, width: 336, height: 132 })
    const { clock, run } = fakeClock()
    const done = runFling(currentFlingGeneration(), { ...state.rect }, { x: -3, y: 0 }, AREA, 40, port, clock)
    await run()
    await done
    await new Promise((r) => setTimeout(r, 0))
    expect(state.rect.x).toBe(0)
  })

  it('ends 50 px from the right edge flush, 70 px away where it stopped', async () => {
    for (const [gap, snaps] of [[50, true], [70, false]] as const) {
      const { state, port } = fakeWindow({ x: 1584 - gap, y: 400, width: 336, height: 132 })
      const { clock, run } = fakeClock()
      const done = runFling(currentFlingGeneration(), { ...state.rect }, { x: 0.04, y: 0 }, AREA, 40, port, clock)
      await run()
      await done
      await new Promise((r) => setTimeout(r, 0))
      if (snaps) expect(state.rect.x).toBe(1584)
      else expect(1584 - state.rect.x).toBeGreaterThan(60)
    }
  })

  it('stops without snapping when a newer drag cancels it', async () => {
    const { state, port } = fakeWindow({ x: 60, y: 400, width: 336, height: 132 })
    const { clock, run } = fakeClock()
    const done = runFling(currentFlingGeneration(), { ...state.rect }, { x: -0.1, y: 0 }, AREA, 40, port, clock)
    cancelFling()
    await run()
    await done
    expect(state.moves).toEqual([])
  })
})
