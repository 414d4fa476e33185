// The build's release channel and the texts derived from it.

const BUILD_CHANNEL: string = import.meta.env.VITE_LIRN_RELEASE_CHANNEL ?? 'beta'

export function releaseChannel(): string {
  return BUILD_CHANNEL
}

export function isInternalChannel(): boolean {
  const channel = releaseChannel().toLowerCase()
  return channel === 'beta' || channel === 'internal'
}

export function channelBadge(): string | undefined {
  if (!isInternalChannel()) return undefined
  const channel = releaseChannel()
  return channel ? `内测（${channel}）` : '内测'
}

export function feedbackHint(): string {
  return '请通过内测群或开发者提供的联系方式反馈，并附上「复制反馈信息」中的版本与设备标识。'
}

export function versionWithBadge(version: string): string {
  const badge = channelBadge()
  if (!version) return '—'
  return badge ? `${version} · ${badge}` : version
}

export function versionWithChannel(version: string): string {
  const channel = releaseChannel()
  return channel ? `${version} channel=${channel}` : version
}
