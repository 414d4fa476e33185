import { afterEach, describe, expect, it, vi } from 'vitest'
import { emit, emitTo, listen, once } from './event'
import { installFakeBridge, type FakeBridge } from './testing'

let fake: FakeBridge
afterEach(() => fake.uninstall())

describe('events', () => {
  it('fans each delivery out to the handler of its listener only', async () => {
    fake = installFakeBridge('main')
    const first = vi.fn()
    const second = vi.fn()
    const other = vi.fn()
    await listen('projects-changed', first)
    await listen('projects-changed', second)
    await listen('theme', other)

    fake.emit('projects-changed', { id: 'p1' })
    expect(first).toHaveBeenCalledTimes(1)
    expect(second).toHaveBeenCalledTimes(1)
    expect(other).not.toHaveBeenCalled()
    expect(first.mock.calls[0][0]).toMatchObject({ event: 'projects-changed', payload: { id: 'p1' } })
  })

  it('hears events to its own label and to every window, not those to another label', async () => {
    fake = installFakeBridge('main')
    const any = vi.fn()
    const watchingNotebook = vi.fn()
    await listen('ping', any)
    await listen('ping', watchingNotebook, { target: 'notebook-61' })

    await emitTo('doc-center', 'ping', 1)
    await emitTo('main', 'ping', 2)
    await emitTo('notebook-61', 'ping', 3)
    await emit('ping', 4)

    expect(any.mock.calls.map(([event]) => event.payload)).toEqual([2, 4])
    expect(watchingNotebook.mock.calls.map(([event]) => event.payload)).toEqual([3, 4])
    expect(fake.callsOf('event:emit_to')[0]).toEqual({ target: 'doc-center', event: 'ping', payload: 1 })
    expect(fake.callsOf('event:emit')[0]).toEqual({ event: 'ping', payload: 4 })
  })

  it('stops a handler at once on unlisten, even when the host refuses the unlisten', async () => {
    fake = installFakeBridge('project-mode-61')
    fake.handle('event:unlisten', () => {
      throw 'Command event:unlisten not allowed by ACL'
    })
    const handler = vi.fn()
    const keep = vi.fn()
    const unlisten = await listen('project-mode-refresh', handler)
    await listen('project-mode-refresh', keep)

    unlisten()
    unlisten()
    fake.emit('project-mode-refresh', null) // the host still holds both listeners

    expect(handler).not.toHaveBeenCalled()
    expect(keep).toHaveBeenCalledTimes(1)
    expect(fake.callsOf('event:unlisten')).toEqual([{ event: 'project-mode-refresh', eventId: 1 }])
  })

  it('calls a once handler a single time and removes its listener', async () => {
    fake = installFakeBridge('main')
    const handler = vi.fn()
    await once('ready', handler)
    fake.emit('ready', 1)
    fake.emit('ready', 2)
    expect(handler).toHaveBeenCalledTimes(1)
    expect(fake.listenerIds()).toEqual([])
  })

  it('keeps delivering to the others when one handler throws', async () => {
    fake = installFakeBridge('main')
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const after = vi.fn()
    await listen('x', () => {
      throw new Error('boom')
    })
    await listen('x', after)
    fake.emit('x', null)
    expect(after).toHaveBeenCalledTimes(1)
    expect(error).toHaveBeenCalled()
    error.mockRestore()
  })
})
