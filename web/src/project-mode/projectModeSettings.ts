// The settings a project window reads, with the values used when a field is missing or blank.
import type { AppSettings } from '../shell/settings/appSettings'
import { clampEdgeHideDelay, QUICK_ADD_DEFAULT, QUICK_NOTE_DEFAULT } from './shortcutRules'

export interface ProjectModeSettings {
  headerUi: string
  edgeHide: boolean
  edgeHideDelay: number
  launchDelay: number | null
  quickAdd: string
  quickNote: string
  theme: 'light' | 'dark' | 'system' | null
}

function shortcut(value: unknown, fallback: string): string {
  return typeof value === 'string' && value.trim() ? value.trim() : fallback
}

export function readProjectModeSettings(raw: Partial<AppSettings>): ProjectModeSettings {
  const theme = raw.ui_theme
  const delay = raw.launch_delay_ms
  return {
    headerUi: raw.project_mode_header_ui || 'v1',
    edgeHide: raw.project_mode_edge_hide === true,
    edgeHideDelay: clampEdgeHideDelay(raw.project_mode_edge_hide_delay_ms),
    launchDelay: typeof delay === 'number' && Number.isFinite(delay) ? delay : null,
    quickAdd: shortcut(raw.project_mode_quick_add_shortcut, QUICK_ADD_DEFAULT),
    quickNote: shortcut(raw.project_mode_quick_note_shortcut, QUICK_NOTE_DEFAULT),
    theme: theme === 'light' || theme === 'dark' || theme === 'system' ? theme : null,
  }
}

export function commandTooltip(quickNote: string, quickAdd: string, display: (s: string) => string): string {
  return `启动：Enter；快记：Ctrl+Enter / ${display(quickNote)}；记问题：?问 开头或 Ctrl+Shift+Enter；快捷添加：${display(quickAdd)}（仅本窗聚焦时）`
}
