// Shortcut and launch-group rules shared by the project windows and the settings dialog.
import type { LaunchGroupKey } from '../shell/settings/appSettings'
import { labelFromTarget, type LaunchItem } from '../main-window/projects'

export const launchGroupLabels: Readonly<Record<LaunchGroupKey, string>> = {
  folders: '文件夹',
  websites: '网站',
  applications: '程序',
  auto_scan_folders: '自动扫描',
  txt_config_files: '文本配置',
}

export const LAUNCH_GROUP_KEYS = Object.keys(launchGroupLabels) as LaunchGroupKey[]

export function clampEdgeHideDelay(value: unknown, fallback = 1000): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN
  if (!Number.isFinite(n)) return fallback
  return Math.min(10000, Math.max(300, Math.round(n)))
}

export function mouseButtonShortcut(button: number): string | undefined {
  if (button === 3) return 'Mouse3'
  if (button === 4) return 'Mouse4'
  return undefined
}

export function keyComboText(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>): string | undefined {
  if (['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) return undefined
  const parts: string[] = []
  if (event.ctrlKey) parts.push('Ctrl')
  if (event.altKey) parts.push('Alt')
  if (event.shiftKey) parts.push('Shift')
  if (event.metaKey) parts.push('Meta')
  const key = event.key === ' ' ? 'Space' : event.key.length === 1 ? event.key.toUpperCase() : event.key
  parts.push(key)
  return parts.join('+')
}

export function shortcutDisplayText(shortcut: string): string {
  if (shortcut === 'Mouse3') return '鼠标侧键（后退）'
  if (shortcut === 'Mouse4') return '鼠标侧键（前进）'
  return shortcut
}

export const QUICK_ADD_DEFAULT = 'Mouse4'
export const QUICK_NOTE_DEFAULT = 'Mouse3'

export function isMouseShortcut(shortcut: string): boolean {
  return shortcut === 'Mouse3' || shortcut === 'Mouse4'
}

export type QuickAddKind = 'website' | 'app' | 'folder'

export function quickAddKind(text: string): QuickAddKind | null {
  const value = text.trim()
  if (!value) return null
  if (/^https?:\/\//i.test(value)) return 'website'
  // A program: this desktop's AppImages and desktop entries, or a Windows program.
  if (/\.(appimage|desktop|exe)$/i.test(value)) return 'app'
  if (/^[a-z]:[\\/]/i.test(value) || value.startsWith('\\\\') || /[\\/]/.test(value)) return 'folder'
  return null
}

export function comparableWindowsPath(path: string): string {
  return path.trim().replace(/\//g, '\\').replace(/[\\/]+$/, '').toLowerCase()
}

export function hasFolderTarget(items: ReadonlyArray<{ target: string }>, path: string): boolean {
  const wanted = comparableWindowsPath(path)
  return items.some((item) => comparableWindowsPath(item.target) === wanted)
}

export function newFolderItem(path: string): LaunchItem {
  const target = path.trim()
  return { label: labelFromTarget(target), target, enabled: true, global_launch: false }
}
