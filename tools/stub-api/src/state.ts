// The stand-in's in-memory state and its seed. Tests read and replace it through the control
// routes; nothing here touches the real desktop.
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { seedProjectStore, type ProjectStore } from './projects'

export const DEFAULT_VERSION = 'V0.1.1.350'

export interface CloudSessionRecord {
  account_id: string
  access_token?: string
  refresh_token?: string
  access_expires_at?: string
  refresh_expires_at?: string
}

export interface BackendState {
  settings: Record<string, unknown>
  autostart: { supported: boolean; enabled: boolean; configured: boolean; launch_command: string }
  version: string
  changelog: string
  cloudSession: CloudSessionRecord | null
  /** Every hand-over body received, in order (clearing bodies included). */
  cloudSessionPushes: unknown[]
  recommendPrefs: { enabled: boolean; weekly_enabled: boolean }
  library: Record<string, unknown>
  blacklists: Array<{ id: string; name: string; app_names: string[]; folder_names: string[] }>
  searchIndex: { ready: boolean; doc_count: number; updated_at: string | null; index_path: string; backend: string }
  reindex: { vector_ok: boolean; vector_chunk_count: number; vector_skipped?: string; vector_errors: unknown[] }
  weeklySync: { reply?: string; matched: number; upserted: number; removed: number }
  downloadWatch: { running: boolean | null; last_error: string | null; pending_count: number; watch_paths: string[] | null }
  reveals: string[]
  clientLogs: unknown[]
  projectStore: ProjectStore
}

export interface AccountUser {
  account_id: string
  email: string
  password: string
}

export interface AccountState {
  users: AccountUser[]
  whitelist: string[]
  inviteCodes: string[]
  openRegistrationLimit: number
  /** The release feed's answer: a release, or null for "no release" (404). */
  release: { version: string; notes?: string; download_url: string } | null
  accessTokens: Record<string, string>
  refreshTokens: Record<string, string>
}

export function localTime(date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`
}

export function defaultAppSettings(): Record<string, unknown> {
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

export function seedBackend(dataDir: string): BackendState {
  const libraryRoot = join(dataDir, 'library')
  for (const sub of ['文档/说明', '周报']) mkdirSync(join(libraryRoot, sub), { recursive: true })
  writeFileSync(join(libraryRoot, '文档/说明/readme.md'), '# 说明\n')
  writeFileSync(join(libraryRoot, '周报/2024-W01.md'), '# 周报\n')
  return {
    settings: defaultAppSettings(),
    autostart: { supported: true, enabled: false, configured: false, launch_command: '' },
    version: DEFAULT_VERSION,
    changelog: 'V0.1.1.350\n- 设置对话框与账号登录\n- 资料库与下载监控设置',
    cloudSession: null,
    cloudSessionPushes: [],
    recommendPrefs: { enabled: true, weekly_enabled: true },
    library: {
      library_root: '',
      import_mode: 'copy',
      taxonomy_mode: 'auto',
      auto_apply: false,
      custom_categories: [],
      llm_classify_batch: 20,
      import_auto_open_detail: true,
      import_auto_pin_project: true,
      import_detect_app_extensions: ['.appimage', '.desktop'],
      import_detect_folder_names: [],
      import_sdk_feedback_template: '',
      download_watch_enabled: false,
      download_watch_paths: [],
      download_watch_extensions: [],
      download_watch_ignore_suffixes: ['.crdownload', '.tmp'],
      download_watch_ignore_names: [],
      download_watch_stable_ms: 2000,
      download_watch_cooldown_ms: 600000,
      download_watch_background_notify: true,
      download_watch_extract_zip: false,
      download_watch_keep_zip: false,
      download_watch_zip_create_project: false,
      qa_enabled: true,
      qa_top_k: 8,
      qa_snippet_bytes: 4000,
      qa_prompt_max_chars: 12000,
      qa_include_pdf: true,
      qa_include_office: true,
      qa_embedding_enabled: false,
      resolved_library_root: libraryRoot,
      preset_categories: ['文档', '周报', '资料'],
      categories: ['文档', '周报', '资料'],
    },
    blacklists: [
      { id: 'demo-sdk', name: '示例 SDK', app_names: ['install.sh'], folder_names: ['bin'] },
      { id: 'weekly', name: '周报', app_names: [], folder_names: [] },
    ],
    searchIndex: {
      ready: true,
      doc_count: 2,
      updated_at: localTime(),
      index_path: join(dataDir, 'index', 'library.sqlite'),
      backend: 'fts5',
    },
    reindex: { vector_ok: false, vector_chunk_count: 0, vector_skipped: 'qa_embedding_enabled_off', vector_errors: [] },
    weeklySync: { matched: 1, upserted: 1, removed: 0 },
    downloadWatch: { running: null, last_error: null, pending_count: 0, watch_paths: null },
    reveals: [],
    clientLogs: [],
    projectStore: seedProjectStore(),
  }
}

export function seedAccount(): AccountState {
  return {
    users: [{ account_id: 'acct-0001', email: 'tester@example.com', password: 'password123' }],
    whitelist: [],
    inviteCodes: ['LIRN-INVITE'],
    openRegistrationLimit: 50,
    release: null,
    accessTokens: {},
    refreshTokens: {},
  }
}

/** Merges a partial record into a target object, replacing arrays and plain values. */
export function deepMerge(target: Record<string, unknown>, patch: Record<string, unknown>): Record<string, unknown> {
  for (const [key, value] of Object.entries(patch)) {
    const current = target[key]
    if (
      value &&
      typeof value === 'object' &&
      !Array.isArray(value) &&
      current &&
      typeof current === 'object' &&
      !Array.isArray(current)
    ) {
      deepMerge(current as Record<string, unknown>, value as Record<string, unknown>)
    } else {
      target[key] = value
    }
  }
  return target
}
