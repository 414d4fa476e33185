// Dragging a project card by its title onto a drop zone (the document-centre button): one drag
// at a time in the page, with a ghost under the pointer and zones hit-tested with a margin.
import { clearDraggedProject, setDraggedProject } from '../shell/desktop/docCenter'

export const DRAG_START_DISTANCE_SQ = 64
export const ZONE_MARGIN_PX = 14
export const CLICK_SUPPRESS_MS = 400
const GHOST_OFFSET_PX = 12

export interface ProjectDrop {
  projectId: string
  zone: string
}

type HoverListener = (zone: string | null) => void

interface DragState {
  projectId: string
  label: string
  startX: number
  startY: number
  dragging: boolean
  pointerId: number
}

const zones = new Map<string, Element>()
const hoverListeners = new Set<HoverListener>()
let dropHandler: ((drop: ProjectDrop) => void) | null = null
let drag: DragState | null = null
let hovered: string | null = null
let ghost: HTMLElement | null = null
let suppressClicksUntil = 0

export function registerProjectDropZone(zone: string, element: Element | null | undefined): void {
  if (element) zones.set(zone, element)
  else zones.delete(zone)
}

export function setProjectDropHandler(handler: ((drop: ProjectDrop) => void) | null): void {
  dropHandler = handler
}

export function onProjectDragHover(listener: HoverListener): () => void {
  hoverListeners.add(listener)
  return () => hoverListeners.delete(listener)
}

export function isProjectClickSuppressed(): boolean {
  return Date.now() < suppressClicksUntil
}

export function isProjectDragActive(): boolean {
  return drag?.dragging === true
}

function setHovered(zone: string | null): void {
  if (zone === hovered) return
  hovered = zone
  for (const listener of [...hoverListeners]) listener(zone)
}

function hitTest(x: number, y: number): string | null {
  for (const [zone, element] of zones) {
    const r = element.getBoundingClientRect()
    if (
      x >= r.left - ZONE_MARGIN_PX &&
      x <= r.right + ZONE_MARGIN_PX &&
      y >= r.top - ZONE_MARGIN_PX &&
      y <= r.bottom + ZONE_MARGIN_PX
    ) {
      return zone
    }
  }
  return null
}

function placeGhost(x: number, y: number): void {
  if (ghost) ghost.style.transform = `translate(${x + GHOST_OFFSET_PX}px, ${y + GHOST_OFFSET_PX}px)`
}

function beginDragging(state: DragState, x: number, y: number): void {
  state.dragging = true
  setDraggedProject(state.projectId)
  document.body.classList.add('lirn-project-dragging')
  ghost = document.createElement('div')
  ghost.className = 'lirn-project-drag-ghost'
  ghost.textContent = state.label
  ghost.setAttribute('aria-hidden', 'true')
  document.body.appendChild(ghost)
  placeGhost(x, y)
}

function onMove(event: PointerEvent): void {
  const state = drag
  if (!state || event.pointerId !== state.pointerId) return
  if (!state.dragging) {
    const dx = event.clientX - state.startX
    const dy = event.clientY - state.startY
    if (dx * dx + dy * dy < DRAG_START_DISTANCE_SQ) return
    beginDragging(state, event.clientX, event.clientY)
  }
  event.preventDefault()
  placeGhost(event.clientX, event.clientY)
  setHovered(hitTest(event.clientX, event.clientY))
}

function onRelease(event: PointerEvent): void {
  const state = drag
  if (!state || event.pointerId !== state.pointerId) return
  let zone: string | null = null
  if (state.dragging) {
    zone = hitTest(event.clientX, event.clientY) ?? hovered
    suppressClicksUntil = Date.now() + CLICK_SUPPRESS_MS
    event.preventDefault()
    event.stopPropagation()
  }
  endDrag()
  if (zone && dropHandler) dropHandler({ projectId: state.projectId, zone })
}

function endDrag(): void {
  window.removeEventListener('pointermove', onMove, true)
  window.removeEventListener('pointerup', onRelease, true)
  window.removeEventListener('pointercancel', onRelease, true)
  ghost?.remove()
  ghost = null
  document.body.classList.remove('lirn-project-dragging')
  setHovered(null)
  if (drag?.dragging) clearDraggedProject()
  drag = null
}

export function startProjectCardDrag(event: PointerEvent, projectId: string, label: string): void {
  if (event.button !== 0) return
  const id = projectId.trim()
  if (!id) return
  if (drag) endDrag()
  drag = {
    projectId: id,
    label: label.trim() || id,
    startX: event.clientX,
    startY: event.clientY,
    dragging: false,
    pointerId: event.pointerId,
  }
  window.addEventListener('pointermove', onMove, true)
  window.addEventListener('pointerup', onRelease, true)
  window.addEventListener('pointercancel', onRelease, true)
}
