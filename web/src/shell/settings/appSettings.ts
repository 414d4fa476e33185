// The back end's record of the application's own settings (GET / PATCH /api/settings), with the
// values the front end starts from before the first load.

export type LaunchGroupKey = 'folders' | 'websites' | 'applications' | 'auto_scan_folders' | 'txt_config_files'
export type ThemePreference = 'light' | 'dark' | 'system'
export type UserIdentity = '' | 'student' | 'office'

export interface AppSettings {
  launch_delay_ms: number
  window_title: string
  run_at_startup: boolean
  display_name: string
  project_mode_header_ui: 'v1' | 'v2'
  open_folder_in_new_window: boolean
  project_mode_expand_groups: LaunchGroupKey[]
  project_mode_quick_add_shortcut: string
  project_mode_quick_note_shortcut: string
  screenshot_hotkey: string
  project_mode_edge_hide: boolean
  project_mode_edge_hide_delay_ms: number
  ui_theme: ThemePreference
  work_notes_export_dir: string
  project_docs_export_dir: string
  main_window_custom_drag: boolean
  main_window_caret_keepalive: boolean
  user_identity: UserIdentity
}

export function defaultAppSettings(): AppSettings {
  return {
    launch_delay_ms: 200,
    window_title: 'Lirn 助手',
    run_at_startup: false,
    display_name: '你',
    project_mode_header_ui: 'v1',
    open_folder_in_new_window: true,
    project_mode_expand_groups: ['folders', 'websites', 'applications'],
    project_mode_quick_add_shortcut: 'Mouse4',
    project_mode_quick_note_shortcut: 'Mouse3',
    screenshot_hotkey: 'F2',
    project_mode_edge_hide: false,
    project_mode_edge_hide_delay_ms: 1000,
    ui_theme: 'system',
    work_notes_export_dir: '',
    project_docs_export_dir: '',
    main_window_custom_drag: true,
    main_window_caret_keepalive: false,
    user_identity: '',
  }
}
