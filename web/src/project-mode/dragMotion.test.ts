import { describe, expect, it } from 'vitest'
import { capSpeed, edgeTarget, estimateVelocity, flingFrame, nearestEdge, snapBaseFor, snapTarget, trimSamples, type DragSample, type FlingState, type Rect } from './dragMotion'

const area: Rect = { x: 0, y: 0, width: 1920, height: 1040 }
const rect = (x: number, y: number): Rect => ({ x, y, width: 336, height: 132 })

describe('release velocity', () => {
  it.each([
    ['a steady move', [{ x: 0, y: 0, t: 0 }, { x: 10, y: 5, t: 10 }, { x: 20, y: 10, t: 20 }], { x: 1, y: 0.5 }],
    ['too short a span', [{ x: 0, y: 0, t: 0 }, { x: 10, y: 0, t: 7 }], null],
    ['one sample', [{ x: 0, y: 0, t: 0 }], null],
  ])('%s', (_name, samples, expected) => {
    const v = estimateVelocity(samples)
    if (expected === null) expect(v).toBeNull()
    else {
      expect(v!.x).toBeCloseTo(expected.x, 9)
      expect(v!.y).toBeCloseTo(expected.y, 9)
    }
  })

  it('caps the speed at 10 px/ms keeping the direction', () => {
    expect(capSpeed({ x: 30, y: 40 })).toEqual({ x: 6, y: 8 })
    expect(capSpeed({ x: 3, y: 4 })).toEqual({ x: 3, y: 4 })
  })

  it('keeps samples of the last 100 ms, at most 32', () => {
    const samples: DragSample[] = Array.from({ length: 50 }, (_, i) => ({ x: i, y: 0, t: i }))
    trimSamples(samples, 120)
    expect(samples.map((s) => s.t)).toEqual(Array.from({ length: 30 }, (_, i) => i + 20))
    const dense: DragSample[] = Array.from({ length: 40 }, (_, i) => ({ x: i, y: 0, t: 100 + i / 10 }))
    trimSamples(dense, 104)
    expect(dense).toHaveLength(32)
  })
})

describe('edges', () => {
  it.each([
    [rect(10, 500), 40, 'left'],
    [rect(1920 - 336 - 30, 500), 40, 'right'],
    [rect(800, 20), 40, 'top'],
    [rect(20, 20), 40, 'left'], // equal distance: left before top
    [rect(-15, 500), 40, 'left'], // sticking out counts as near
    [rect(800, 500), 40, null],
    [rect(1920 - 336 - 50, 500), 60, 'right'],
  ])('%j within %d is %s', (r, d, edge) => expect(nearestEdge(r, area, d)).toBe(edge))

  it('targets the edge and keeps the other axis', () => {
    expect(edgeTarget('left', rect(10, 300), area)).toEqual({ x: 0, y: 300 })
    expect(edgeTarget('right', rect(10, 300), area)).toEqual({ x: 1584, y: 300 })
    expect(edgeTarget('top', rect(10, 300), area)).toEqual({ x: 10, y: 0 })
  })

  it.each([
    [1, 40],
    [1.5, 60],
    [2.5, 100],
    [0.5, 40],
    [null, 80],
  ])('snap base at scale %s is %d', (scale, base) => expect(snapBaseFor(scale)).toBe(base))

  it.each([
    ['50 px from the right snaps', rect(1920 - 336 - 50, 300), { x: 1584, y: 300 }],
    ['70 px from the right stays', rect(1920 - 336 - 70, 300), null],
    ['already flush stays', rect(0.4, 300), null],
    ['clamps y into the area', { x: 10, y: 1000, width: 336, height: 132 }, { x: 0, y: 908 }],
  ])('%s', (_name, r, expected) => expect(snapTarget(r, area, 40)).toEqual(expected))
})

describe('fling', () => {
  function glide(state: FlingState): number[] {
    const xs: number[] = []
    for (let t = 16; t < 10000; t += 16) {
      const rest = flingFrame(state, t, { width: 336, height: 132 }, area)
      xs.push(state.position.x)
      if (rest) break
    }
    return xs
  }

  it('decays to rest without reaching the border', () => {
    const state: FlingState = { position: { x: 800, y: 400 }, velocity: { x: 1, y: 0 }, lastTime: 0 }
    const xs = glide(state)
    expect(xs.every((x, i) => i === 0 || x >= xs[i - 1]!)).toBe(true)
    expect(state.position.x).toBeGreaterThan(1100)
    expect(state.position.x).toBeLessThan(1240) // 1/2.4 s × 1 px/ms at most
  })

  it('stops at the left border with its x velocity cleared', () => {
    const state: FlingState = { position: { x: 100, y: 400 }, velocity: { x: -10, y: 1 }, lastTime: 0 }
    flingFrame(state, 16, { width: 336, height: 132 }, area)
    expect(state.position.x).toBe(0)
    expect(state.velocity.x).toBe(0)
    expect(state.velocity.y).toBeGreaterThan(0)
  })

  it('clamps a long frame gap to 32 ms', () => {
    const state: FlingState = { position: { x: 500, y: 400 }, velocity: { x: 1, y: 0 }, lastTime: 0 }
    flingFrame(state, 1000, { width: 336, height: 132 }, area)
    expect(state.position.x).toBeCloseTo(500 + 32 * Math.exp(-2.4 * 0.032), 6)
  })
})
