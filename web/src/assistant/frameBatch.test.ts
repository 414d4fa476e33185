import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { batchPerFrame } from './frameBatch'

describe('work batched per animation frame', () => {
  let frames: Map<number, FrameRequestCallback>
  let nextId = 0
  const runFrame = () => {
    const due = [...frames.values()]
    frames.clear()
    for (const callback of due) callback(0)
  }
  beforeEach(() => {
    frames = new Map()
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
      frames.set(++nextId, callback)
      return nextId
    })
    vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id))
  })
  afterEach(() => vi.unstubAllGlobals())

  it('applies what arrived within a frame once, in order, and nothing when nothing arrived', () => {
    const applied: string[][] = []
    const batch = batchPerFrame<string>((items) => applied.push(items))
    batch.push('a')
    batch.push('b')
    batch.push('c')
    expect(applied).toEqual([])
    expect(frames.size).toBe(1)
    runFrame()
    runFrame()
    batch.push('d')
    runFrame()
    expect(applied).toEqual([['a', 'b', 'c'], ['d']])
  })

  it('flush applies the waiting items at once and drop forgets them; neither leaves a frame behind', () => {
    const applied: string[][] = []
    const batch = batchPerFrame<string>((items) => applied.push(items))
    batch.push('a')
    batch.flush()
    expect(applied).toEqual([['a']])
    expect(frames.size).toBe(0)
    batch.flush()
    batch.push('b')
    batch.drop()
    expect(frames.size).toBe(0)
    batch.push('c')
    runFrame()
    expect(applied).toEqual([['a'], ['c']])
  })
})
