import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { mount } from '@vue/test-utils'
import { installFakeBridge, type FakeBridge } from '../../framework/testing'
import type { DropTarget } from './dropPaths'
import { useSidebarImportDrop } from './useSidebarImportDrop'

vi.mock('../../shell/widgets/feedback', () => ({ toast: { warning: vi.fn(), info: vi.fn() } }))

let fake: FakeBridge | undefined
afterEach(() => fake?.uninstall())

/** The sidebar's drop target in a window whose scale factor answers when the test says so. */
function sidebar() {
  fake = installFakeBridge('main')
  const answers: Array<(scale: number) => void> = []
  fake.handle('window:scale_factor', () => new Promise<number>((resolve) => answers.push(resolve)))
  const imported: DropTarget[] = []
  let dragOver = ref(false)
  const view = mount(
    defineComponent({
      setup() {
        const target = ref<HTMLElement | null>(null)
        dragOver = useSidebarImportDrop({ target, enabled: ref(true), onImport: (t) => imported.push(t) }).dragOver
        return () => h('section', { ref: target })
      },
    }),
  )
  view.element.getBoundingClientRect = () => ({ left: 0, top: 0, right: 400, bottom: 600, width: 400, height: 600, x: 0, y: 0 }) as DOMRect
  const drag = (type: string, paths: string[] = []) =>
    fake!.emit('lirn://drag-drop', { type, paths, position: { x: 100, y: 100 } }, 'main')
  const settle = async () => {
    await vi.waitFor(() => expect(answers.length).toBeGreaterThan(0))
    answers.splice(0).forEach((answer) => answer(1))
    await new Promise((resolve) => setTimeout(resolve, 0)) // every step after the answer has run
  }
  return { view, drag, settle, imported, dragOver: () => dragOver.value }
}

describe('the sidebar drop overlay', () => {
  it('stays dark when the answer about an "over" arrives after the "leave"', async () => {
    const s = sidebar()
    await vi.waitFor(() => expect(fake!.listenerIds()).toHaveLength(1))
    await new Promise((resolve) => setTimeout(resolve, 0)) // the page side takes the listener's id
    s.drag('over')
    await vi.waitFor(() => expect(fake!.callsOf('window:scale_factor')).toHaveLength(1))
    s.drag('leave')
    await s.settle()
    expect(s.dragOver()).toBe(false)

    // An "over" after the leave lights it again, and a drop still imports.
    s.drag('over')
    await s.settle()
    await vi.waitFor(() => expect(s.dragOver()).toBe(true))
    s.drag('drop', ['/home/u/Downloads/report.pdf'])
    await s.settle()
    await vi.waitFor(() => expect(s.imported).toEqual([{ kind: 'file', path: '/home/u/Downloads/report.pdf' }]))
    expect(s.dragOver()).toBe(false)
    s.view.unmount()
  })
})
