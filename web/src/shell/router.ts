// The routes of every window and the guard that keeps special windows on their own view and
// demands a cloud session in the main window.
import {
  createRouter,
  createWebHistory,
  type LocationQuery,
  type RouteLocationNormalized,
  type RouteLocationRaw,
  type RouteRecordRaw,
  type Router,
} from 'vue-router'
import { currentWindowLabel, isDesktopShell } from './desktop/desktop'
import { restoreCloudSessionOutcome, type RestoreOutcome } from './account/cloud'

declare module 'vue-router' {
  interface RouteMeta {
    fullBleed?: boolean
    frameless?: boolean
    publicAuth?: boolean
    snip?: boolean
  }
}

export const SNIP_OVERLAY_SESSION_KEY = 'lirn-snip-overlay-session'

export const routes: RouteRecordRaw[] = [
  { path: '/login', name: 'login', component: () => import('./account/LoginView.vue'), meta: { fullBleed: true, publicAuth: true } },
  { path: '/', name: 'main', component: () => import('../main-window/MainView.vue'), meta: { fullBleed: true } },
  { path: '/index.html', redirect: '/' },
  { path: '/dev', redirect: '/' },
  { path: '/settings', redirect: '/' },
  {
    path: '/project-mode/:projectId',
    name: 'project-mode',
    component: () => import('../project-mode/ProjectModeView.vue'),
    meta: { frameless: true },
  },
  {
    path: '/notebook/:projectId',
    name: 'notebook',
    component: () => import('../notebook/NotebookView.vue'),
    meta: { fullBleed: true },
  },
  { path: '/doc-center', name: 'doc-center', component: () => import('../notebook/DocCenterView.vue'), meta: { fullBleed: true } },
  { path: '/debug-tools', name: 'debug-tools', component: () => import('../debug/DebugToolsView.vue'), meta: { fullBleed: true } },
  {
    path: '/snip-overlay',
    name: 'snip-overlay',
    component: () => import('../snip/SnipOverlayView.vue'),
    meta: { frameless: true, snip: true },
  },
  {
    path: '/snip-pin/:sessionId',
    name: 'snip-pin',
    component: () => import('../snip/SnipPinView.vue'),
    meta: { frameless: true, snip: true },
  },
  { path: '/:pathMatch(.*)*', redirect: '/' },
]

/** The part of a navigation target the guard reads. */
export interface GuardTarget {
  name?: string | symbol | null
  query: LocationQuery
  params: Record<string, string | string[]>
  fullPath: string
}

export type LabelDecision = { kind: 'pass' } | { kind: 'redirect'; to: RouteLocationRaw } | { kind: 'check-session' }

function queryText(query: LocationQuery, key: string): string | undefined {
  const value = query[key]
  const first = Array.isArray(value) ? value[0] : value
  return typeof first === 'string' ? first : undefined
}

function storedOverlaySession(): string {
  try {
    return (localStorage.getItem(SNIP_OVERLAY_SESSION_KEY) ?? '').trim()
  } catch {
    return ''
  }
}

/**
 * What the window's label decides about a navigation. An empty label means the label could not be
 * read (or the page runs outside the shell): the session check decides.
 */
export function decideForWindowLabel(
  label: string,
  target: GuardTarget,
  readOverlaySession: () => string = storedOverlaySession,
): LabelDecision {
  if (!label || label === 'main') return { kind: 'check-session' }
  if (label === 'snip-overlay') {
    const querySession = queryText(target.query, 'session')
    const session = querySession?.trim() || readOverlaySession()
    if (target.name === 'snip-overlay') {
      if (!session || session === querySession) return { kind: 'pass' }
      return { kind: 'redirect', to: { name: 'snip-overlay', query: { session } } }
    }
    return { kind: 'redirect', to: session ? { name: 'snip-overlay', query: { session } } : { name: 'snip-overlay' } }
  }
  if (label.startsWith('snip-pin-')) {
    if (target.name === 'snip-pin') return { kind: 'pass' }
    const sessionId = label.slice('snip-pin-'.length)
    if (!sessionId) return { kind: 'pass' }
    return { kind: 'redirect', to: { name: 'snip-pin', params: { sessionId }, query: target.query } }
  }
  if (label === 'doc-center' || label === 'debug-tools') {
    return target.name === label ? { kind: 'pass' } : { kind: 'redirect', to: { name: label } }
  }
  return { kind: 'pass' }
}

export async function windowLabelGuard(to: RouteLocationNormalized): Promise<true | RouteLocationRaw> {
  const label = isDesktopShell() ? currentWindowLabel() : ''
  const decision = decideForWindowLabel(label, to)
  if (decision.kind === 'pass') return true
  if (decision.kind === 'redirect') return decision.to
  if (to.meta.publicAuth || to.name === 'login') return true
  let outcome: RestoreOutcome | undefined
  try {
    outcome = await restoreCloudSessionOutcome()
  } catch {
    outcome = undefined
  }
  const notice = restoreNotice(outcome)
  if (notice) showNotice(notice)
  return outcome?.session ? true : { name: 'login', query: { redirect: to.fullPath } }
}

export const RESTORE_NOTICES = {
  offline: '暂时无法连接登录服务，已使用本机保存的登录状态',
  rejected: '登录已失效，请重新登录',
  failed: '登录状态检查失败，请重新登录',
} as const

/** The short notice that tells the user how the session check ended; none for the usual cases. */
export function restoreNotice(outcome: RestoreOutcome | undefined): string | undefined {
  if (!outcome) return RESTORE_NOTICES.failed
  if (outcome.session) return outcome.offline ? RESTORE_NOTICES.offline : undefined
  return outcome.rejected ? RESTORE_NOTICES.rejected : undefined
}

function showNotice(text: string): void {
  // Loaded here, where it is needed: the message styles stay out of the first route.
  import('./widgets/feedback').then(({ toast }) => toast.warning(text)).catch(() => undefined)
}

export function createAppRouter(): Router {
  const router = createRouter({ history: createWebHistory('/'), routes })
  router.beforeEach(windowLabelGuard)
  return router
}
