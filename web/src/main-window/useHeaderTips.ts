// The header tip: rotates every few seconds, follows the region the pointer rests on, and shows
// the drag hint while a project card is dragged.
import { computed, onBeforeUnmount, onMounted, ref } from 'vue'
import { draggedProject } from '../shell/desktop/docCenter'
import { headerTipFor, headerTipRotation, type HeaderTipZone } from './headerTips'

export interface HeaderTipOptions {
  rotateMs?: number
  enterMs?: number
  leaveMs?: number
  dragPollMs?: number
}

export function useHeaderTips(options: HeaderTipOptions = {}) {
  const rotateMs = options.rotateMs ?? 8000
  const enterMs = options.enterMs ?? 200
  const leaveMs = options.leaveMs ?? 500
  const dragPollMs = options.dragPollMs ?? 100

  const rotationIndex = ref(0)
  const zone = ref<HeaderTipZone | null>(null)
  const dragging = ref(false)
  const tip = computed(() => headerTipFor({ dragging: dragging.value, zone: zone.value, rotationIndex: rotationIndex.value }))
  const subtitleText = computed(() => tip.value.text)

  let started = false
  let pending: HeaderTipZone | null = null
  let rotateTimer: ReturnType<typeof setInterval> | undefined
  let enterTimer: ReturnType<typeof setTimeout> | undefined
  let leaveTimer: ReturnType<typeof setTimeout> | undefined
  let dragTimer: ReturnType<typeof setInterval> | undefined

  function updateRotation(): void {
    const shouldRotate = started && !dragging.value && zone.value === null
    if (shouldRotate && rotateTimer === undefined) {
      rotateTimer = setInterval(() => {
        rotationIndex.value = (rotationIndex.value + 1) % headerTipRotation.length
      }, rotateMs)
    } else if (!shouldRotate && rotateTimer !== undefined) {
      clearInterval(rotateTimer)
      rotateTimer = undefined
    }
  }

  function enterZone(next: HeaderTipZone): void {
    pending = next
    if (leaveTimer !== undefined) clearTimeout(leaveTimer)
    leaveTimer = undefined
    if (enterTimer !== undefined) clearTimeout(enterTimer)
    enterTimer = setTimeout(() => {
      enterTimer = undefined
      if (pending !== next) return
      zone.value = next
      updateRotation()
    }, enterMs)
  }

  function leaveZone(left: HeaderTipZone | null = null): void {
    if (left !== null && left !== pending && left !== zone.value && (pending !== null || zone.value !== null)) return
    if (enterTimer !== undefined) clearTimeout(enterTimer)
    enterTimer = undefined
    if (left === null || left === pending) pending = null
    if (leaveTimer !== undefined) clearTimeout(leaveTimer)
    leaveTimer = setTimeout(() => {
      leaveTimer = undefined
      if (pending !== null) return
      zone.value = null
      updateRotation()
    }, leaveMs)
  }

  function start(): void {
    if (started) return
    started = true
    dragTimer = setInterval(() => {
      const now = draggedProject() !== ''
      if (now === dragging.value) return
      dragging.value = now
      updateRotation()
    }, dragPollMs)
    updateRotation()
  }

  function stop(): void {
    started = false
    for (const t of [enterTimer, leaveTimer]) if (t !== undefined) clearTimeout(t)
    for (const t of [rotateTimer, dragTimer]) if (t !== undefined) clearInterval(t)
    enterTimer = leaveTimer = rotateTimer = dragTimer = undefined
    pending = null
    zone.value = null
    dragging.value = false
  }

  onMounted(start)
  onBeforeUnmount(stop)
  return { tip, subtitleText, rotationIndex, zone, dragging, enterZone, leaveZone, start, stop }
}
