// File drops onto parts of a window: which drop zone the dragged files are over and the delivery
// of the dropped paths to that zone. Inside the desktop shell the window reports drags with
// physical positions; in a plain browser a drop only tells that the desktop app is needed.
import { onBeforeUnmount, onMounted, ref, watch, type Ref } from 'vue'
import { getCurrentWindow } from '../../framework'
import { toast } from '../widgets/feedback'
import { isDesktopShell } from './desktop'

export interface DropZone {
  id: string
  el: HTMLElement | null
}

export interface FileDropZoneOptions {
  zones?: Ref<DropZone[]>
  targetRef?: Ref<HTMLElement | null | undefined>
  enabled: Ref<boolean>
  resolvePaths: (paths: string[]) => string[]
  emptyMessage?: string
  browserOnlyMessage?: string
  onDrop: (paths: string[], zoneId: string | null) => void
}

export interface ZoneRect {
  id: string
  left: number
  top: number
  width: number
  height: number
}

/** The smallest zone containing the logical point (edges included); earlier zones win ties. */
export function hitTestZones(rects: ZoneRect[], x: number, y: number): string | null {
  let best: ZoneRect | null = null
  for (const r of rects) {
    if (x < r.left || x > r.left + r.width || y < r.top || y > r.top + r.height) continue
    if (!best || r.width * r.height < best.width * best.height) best = r
  }
  return best ? best.id : null
}

export function toLogicalPoint(physical: { x: number; y: number }, scale: number): { x: number; y: number } {
  const s = scale > 0 ? scale : 1
  return { x: physical.x / s, y: physical.y / s }
}

/** Trimmed, non-empty paths without case-insensitive duplicates (the first form kept). */
export function uniquePaths(paths: string[]): string[] {
  const seen = new Set<string>()
  const out: string[] = []
  for (const raw of paths) {
    const p = raw.trim()
    if (!p) continue
    const key = p.toLowerCase()
    if (seen.has(key)) continue
    seen.add(key)
    out.push(p)
  }
  return out
}

export function useFileDropZones(options: FileDropZoneOptions) {
  const dragOver = ref(false)
  const dragOverZoneId = ref<string | null>(null)
  const zones = (): DropZone[] => {
    if (options.zones) return options.zones.value
    return [{ id: '', el: options.targetRef?.value ?? null }]
  }
  const clear = () => {
    dragOver.value = false
    dragOverZoneId.value = null
  }
  const asZoneId = (id: string | null) => (id === '' ? null : id)

  async function hitTest(position: { x: number; y: number }): Promise<string | null> {
    if (!options.enabled.value) return null
    const scale = await getCurrentWindow()
      .scaleFactor()
      .catch(() => 1)
    const point = toLogicalPoint(position, scale)
    const rects: ZoneRect[] = []
    for (const zone of zones()) {
      if (!zone.el) continue
      const r = zone.el.getBoundingClientRect()
      rects.push({ id: zone.id, left: r.left, top: r.top, width: r.width, height: r.height })
    }
    return hitTestZones(rects, point.x, point.y)
  }

  function deliver(paths: string[], zoneId: string | null) {
    const accepted = options.resolvePaths(paths)
    if (accepted.length === 0) {
      toast.warning(options.emptyMessage || '请拖入有效文件。')
      return
    }
    options.onDrop(accepted, zoneId)
  }

  // Inside the desktop shell: the window's own drag events, with physical positions. A hit test
  // waits for the window's scale factor; an "enter" or "over" whose answer comes after a later
  // "leave" or drop belongs to a drag that is over and must not light the zone again.
  let unlisten: (() => void) | null = null
  let dragsEnded = 0
  async function subscribe() {
    unlisten = await getCurrentWindow().onDragDropEvent(async (event) => {
      const { type, position, paths } = event.payload
      if (type === 'enter' || type === 'over') {
        const drag = dragsEnded
        const zone = await hitTest(position)
        if (drag !== dragsEnded) return
        dragOverZoneId.value = asZoneId(zone)
        dragOver.value = zone !== null
      } else if (type === 'leave') {
        dragsEnded += 1
        clear()
      } else if (type === 'drop') {
        dragsEnded += 1
        const zone = await hitTest(position)
        clear()
        if (zone !== null && options.enabled.value) deliver(paths, asZoneId(zone))
      }
    })
    if (disposed) unlisten()
  }

  // Outside the shell: the page's own drag events only show that dropping needs the desktop app.
  const counters = new WeakMap<HTMLElement, number>()
  const bound: Array<{ el: HTMLElement; off: () => void }> = []
  function unbind() {
    for (const b of bound.splice(0)) b.off()
  }
  function bind() {
    unbind()
    for (const zone of zones()) {
      const el = zone.el
      if (!el) continue
      const id = asZoneId(zone.id)
      const enter = (e: DragEvent) => {
        if (!options.enabled.value) return
        e.preventDefault()
        counters.set(el, (counters.get(el) ?? 0) + 1)
        dragOver.value = true
        dragOverZoneId.value = id
      }
      const over = (e: DragEvent) => {
        if (!options.enabled.value) return
        e.preventDefault()
        dragOver.value = true
        dragOverZoneId.value = id
      }
      const leave = (e: DragEvent) => {
        e.preventDefault()
        const n = Math.max(0, (counters.get(el) ?? 0) - 1)
        counters.set(el, n)
        if (n === 0 && dragOverZoneId.value === id) clear()
      }
      const drop = (e: DragEvent) => {
        e.preventDefault()
        e.stopPropagation()
        counters.set(el, 0)
        clear()
        if (options.enabled.value) toast.info(options.browserOnlyMessage || '拖入文件导入请使用 Lirn 桌面版。')
      }
      el.addEventListener('dragenter', enter)
      el.addEventListener('dragover', over)
      el.addEventListener('dragleave', leave)
      el.addEventListener('drop', drop)
      bound.push({
        el,
        off: () => {
          el.removeEventListener('dragenter', enter)
          el.removeEventListener('dragover', over)
          el.removeEventListener('dragleave', leave)
          el.removeEventListener('drop', drop)
        },
      })
    }
  }

  let disposed = false
  onMounted(() => {
    if (isDesktopShell()) subscribe().catch(() => undefined)
    else bind()
  })
  watch(
    () => zones().map((z) => z.el),
    () => {
      if (!isDesktopShell()) bind()
    },
    { flush: 'post' },
  )
  watch(options.enabled, (on) => {
    if (!on) clear()
  })
  onBeforeUnmount(() => {
    disposed = true
    clear()
    unlisten?.()
    unlisten = null
    unbind()
  })

  return { dragOver, dragOverZoneId }
}
