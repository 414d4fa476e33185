// The update check against the account service's release feed: silent once the main view is
// ready (then at most every 6 h), or on demand from the settings dialog.
import { ref } from 'vue'
import { fetchVersion } from '../api/api'
import { cloudError, cloudExchange } from '../account/cloud'
import { currentWindowLabel, hostCapability, invoke, isDesktopShell, listen, windowOps } from '../desktop/desktop'
import { errorText, notify, toast } from '../widgets/feedback'
import { releaseChannel } from './releaseChannel'
import { compareReleaseVersions, formatReleaseVersion } from './releaseVersion'
import { bringMainWindowForward } from '../../download-watch/bringMainWindowForward'

export interface ReleaseInfo {
  version: string
  notes?: string
  download_url: string
}

export interface UpdateState {
  currentVersion: string
  latestRelease: ReleaseInfo | null
  updateAvailable: boolean
}

export const UPDATE_NOTICE_PREFIX = '__app_update__|'
export const DISMISSED_UPDATE_KEY = 'lirn_dismissed_update_version'
const SILENT_CHECK_SPACING_MS = 360 * 60 * 1000

const latestRelease = ref<ReleaseInfo | null>(null)
const currentVersion = ref('')
const checkingUpdate = ref(false)
const updateAvailable = ref(false)
let lastSuccessfulCheck = 0
let activationListenerInstalled = false

export async function fetchLatestRelease(channel: string): Promise<ReleaseInfo | undefined> {
  const query = encodeURIComponent(channel || 'beta')
  return cloudExchange(`/v1/releases/latest?channel=${query}`, {}, async (response) => {
    if (response.status === 404) return undefined
    if (!response.ok) throw await cloudError(response)
    return (await response.json()) as ReleaseInfo
  })
}

function state(): UpdateState {
  return {
    currentVersion: currentVersion.value,
    latestRelease: latestRelease.value,
    updateAvailable: updateAvailable.value,
  }
}

/** Opens a release address in the system browser; only web addresses are opened. */
export function openReleaseDownloadUrl(address: string): void {
  const url = address.trim()
  if (!/^https?:\/\//i.test(url)) return
  window.open(url, '_blank', 'noopener,noreferrer')
}

export function dismissUpdateNotice(version: string): void {
  const formatted = formatReleaseVersion(version)
  if (!formatted) return
  try {
    localStorage.setItem(DISMISSED_UPDATE_KEY, formatted)
  } catch {
    // The notice may come back at the next check; nothing else depends on it.
  }
}

function dismissedVersion(): string | null {
  try {
    return localStorage.getItem(DISMISSED_UPDATE_KEY)
  } catch {
    return null
  }
}

async function windowHasFocus(): Promise<boolean> {
  if (!isDesktopShell()) return true
  try {
    return await windowOps.isFocused(currentWindowLabel())
  } catch {
    return true
  }
}

/** Whether the host raises native notifications (asked of the bridge; a browser never does). */
function hostNotifies(): boolean {
  return isDesktopShell() && hostCapability('nativeNotifications')
}

async function showUpdateNotice(release: ReleaseInfo, current: string): Promise<void> {
  if (dismissedVersion() === formatReleaseVersion(release.version)) return
  const notes = release.notes?.trim()
  const text = notes ? `${release.version}：${notes}` : `发现新版本 ${release.version}，当前 ${current}`
  const focused = await windowHasFocus()
  if (!focused && hostNotifies()) {
    try {
      await invoke('send_download_watch_notification', {
        title: 'Lirn 有新版本',
        body: text,
        path: UPDATE_NOTICE_PREFIX + release.download_url,
      })
      return
    } catch {
      // Fall through to the page's own notice.
    }
  }
  notify({
    title: '发现新版本',
    message: text,
    type: 'info',
    duration: 0,
    showClose: true,
    customClass: 'lirn-update-notice',
    onClose: () => dismissUpdateNotice(release.version),
  })
}

function installActivationListener(): void {
  if (activationListenerInstalled || !isDesktopShell()) return
  activationListenerInstalled = true
  listen('download-watch-notification-activate', (payload) => {
    if (typeof payload === 'string' && payload.startsWith(UPDATE_NOTICE_PREFIX)) {
      openReleaseDownloadUrl(payload.slice(UPDATE_NOTICE_PREFIX.length))
    }
  }).catch(() => {
    activationListenerInstalled = false
  })
}

export async function checkForUpdate(options: { force?: boolean; silent?: boolean } = {}): Promise<UpdateState> {
  if (checkingUpdate.value) return state()
  const silent = options.silent === true
  if (silent && !options.force && Date.now() - lastSuccessfulCheck < SILENT_CHECK_SPACING_MS) return state()
  checkingUpdate.value = true
  const startedAt = Date.now()
  installActivationListener()
  try {
    const channel = releaseChannel().trim().toLowerCase() || 'beta'
    const [version, release] = await Promise.all([
      currentVersion.value ? Promise.resolve(currentVersion.value) : fetchVersion().then((v) => v.version),
      fetchLatestRelease(channel),
    ])
    currentVersion.value = version
    latestRelease.value = release ?? null
    lastSuccessfulCheck = startedAt
    updateAvailable.value = !!release && compareReleaseVersions(release.version, version) === 1
    if (updateAvailable.value && release) {
      if (silent) await showUpdateNotice(release, version)
    } else if (!silent) {
      toast.success('当前已是最新版本')
    }
    return state()
  } catch (error) {
    if (!silent) toast.error(errorText(error, '检查更新失败'))
    return state()
  } finally {
    checkingUpdate.value = false
  }
}

export function runSilentUpdateCheck(): Promise<UpdateState> {
  return checkForUpdate({ silent: true })
}

export async function downloadLatestRelease(): Promise<void> {
  const release = latestRelease.value
  if (!release?.download_url) {
    toast.warning('暂无可用下载链接')
    return
  }
  dismissUpdateNotice(release.version)
  openReleaseDownloadUrl(release.download_url)
  if (isDesktopShell()) await bringMainWindowForward()
}

export function useUpdateCheck() {
  return {
    latestRelease,
    currentVersion,
    checkingUpdate,
    updateAvailable,
    checkForUpdate,
    downloadLatestRelease,
    dismissUpdateNotice,
    openReleaseDownloadUrl,
  }
}
