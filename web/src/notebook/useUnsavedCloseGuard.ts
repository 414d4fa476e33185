// Closing a window with unsaved edits asks, as switching pages does. In the desktop shell the page
// holds its window's close while it has unsaved edits (host command `notebook_hold_close`): the host
// keeps the next close request back and the page, told of it, asks; once the edit is saved or
// dropped the page closes the window itself. A hold answers one request, so the page takes it again
// while it asks, and a page that no longer answers cannot keep its window open past a second try.
// In a plain browser the page can only ask the browser to confirm leaving.
import { onBeforeUnmount, onMounted, watch, type Ref } from 'vue'
import { getCurrentWindow, invoke, type UnlistenFn } from '../framework'
import { isDesktopShell } from '../shell/desktop/desktop'

/**
 * `dirty`: the window has unsaved edits. `settle`: asks the user and saves or drops the edit;
 * true when the window may close.
 */
export function useUnsavedCloseGuard(dirty: Ref<boolean>, settle: () => Promise<boolean>): void {
  if (!isDesktopShell()) {
    const onBeforeUnload = (event: BeforeUnloadEvent) => {
      if (!dirty.value) return
      event.preventDefault()
      event.returnValue = ''
    }
    onMounted(() => window.addEventListener('beforeunload', onBeforeUnload))
    onBeforeUnmount(() => window.removeEventListener('beforeunload', onBeforeUnload))
    return
  }

  const current = getCurrentWindow()
  const hold = (held: boolean) => invoke('notebook_hold_close', { held }).catch(() => undefined)
  let asking = false
  let unlisten: UnlistenFn | null = null
  let unmounted = false

  async function onCloseRequested() {
    if (asking) {
      await hold(true) // a second close while the question is open: keep holding, ask once
      return
    }
    if (!dirty.value) {
      await hold(false)
      await current.close().catch(() => undefined)
      return
    }
    asking = true
    try {
      await hold(true)
      if (!(await settle())) return
      await hold(false)
      await current.close().catch(() => undefined)
    } finally {
      asking = false
    }
  }

  watch(dirty, (value) => void hold(value))
  onMounted(() => {
    void current.onCloseRequested(() => void onCloseRequested()).then((stop) => {
      if (unmounted) stop()
      else unlisten = stop
    })
  })
  onBeforeUnmount(() => {
    unmounted = true
    unlisten?.()
    if (dirty.value) void hold(false)
  })
}
