// State shared by the settings dialog and its tabs: the stored records, the one queue that runs
// every save after the one before, field-by-field saving and the shortcut recording.
import { computed, inject, provide, reactive, ref, type InjectionKey } from 'vue'
import { patchSettings, type AutostartStatus } from '../api/api'
import { defaultAppSettings, type AppSettings } from './appSettings'
import { errorText, toast } from '../widgets/feedback'
import type { LibrarySettings, ScanBlacklist } from '../../assistant/library'
import type { RecommendPrefs } from '../../main-window/recommendPrefs'
import { keyComboText, mouseButtonShortcut, shortcutDisplayText } from '../../project-mode/shortcutRules'
import { isKeyboardHotkey, resolveScreenshotHotkey } from '../../snip/hotkeyRules'

export type RecordingKind = 'quickAdd' | 'quickNote' | 'screenshot'

const SHORTCUT_FIELDS = {
  quickAdd: 'project_mode_quick_add_shortcut',
  quickNote: 'project_mode_quick_note_shortcut',
  screenshot: 'screenshot_hotkey',
} as const satisfies Record<RecordingKind, keyof AppSettings>

/** The shortcut a kind returns to when restored, from the settings record's defaults. */
export function defaultShortcut(kind: RecordingKind): string {
  return defaultAppSettings()[SHORTCUT_FIELDS[kind]]
}

export interface SettingsEmits {
  changed: (settings: AppSettings, message: string) => void
  identityChanged: (identity: string) => void
  browseLibrary: () => void
  refreshProjects: () => void
  recommendPrefsChanged: () => void
  close: () => void
}

export function createSettingsContext(emits: SettingsEmits) {
  const loading = ref(false)
  // One save at a time: a save asked for while another runs waits for it and then starts from the
  // record that one left, so an earlier answer can never undo a later field. The dialog's load
  // runs in the same queue, so a change made while it loads is saved over the loaded record
  // instead of being undone by it.
  const queuedSaves = ref(0)
  const saving = computed(() => queuedSaves.value > 0)
  let lastSave: Promise<unknown> = Promise.resolve()
  let pendingLoads = 0
  const settings = ref<AppSettings>(defaultAppSettings())
  const configPath = ref('')
  const autostart = ref<AutostartStatus | null>(null)
  const version = ref('')
  const changelog = ref('')
  const accountEmail = ref('')
  const prefs = reactive<RecommendPrefs>({ enabled: false, weekly_enabled: false })
  const prefsLoaded = ref(false)
  const library = ref<{ settings: LibrarySettings; config_path: string } | null>(null)
  const blacklists = ref<{ blacklists: ScanBlacklist[]; config_path: string } | null>(null)
  /** Counts openings, so the tabs reload their copies each time the dialog loads. */
  const loadGeneration = ref(0)
  const recording = ref<RecordingKind | null>(null)

  function emitChanged(message: string): void {
    emits.changed(settings.value, message)
  }

  /** Runs `save` once every save and load asked for before it has ended. */
  function runSave<T>(save: () => Promise<T>): Promise<T> {
    queuedSaves.value++
    const result = lastSave.then(save)
    lastSave = result
      .catch(() => undefined)
      .finally(() => {
        queuedSaves.value--
      })
    return result
  }

  /** Runs the dialog's `load` in the save queue; unlike a save it leaves the controls enabled. */
  function runLoad(load: () => Promise<void>): Promise<void> {
    pendingLoads++
    loading.value = true
    const result = lastSave.then(load).finally(() => {
      loading.value = --pendingLoads > 0
    })
    lastSave = result.catch(() => undefined)
    return result
  }

  // The newest save asked for each field: an older one still waiting is dropped for it.
  const newestSaveOf = new Map<keyof AppSettings, number>()
  let saveCount = 0

  /**
   * Saves one field the moment its control changed. `apply` puts the stored value back into the
   * control (the reply's on success, the previous one on failure).
   */
  async function saveSetting<K extends keyof AppSettings>(
    field: K,
    value: AppSettings[K],
    options: { text: (saved: AppSettings[K], all: AppSettings) => string; apply: (stored: AppSettings[K]) => void },
  ): Promise<boolean> {
    const ticket = ++saveCount
    newestSaveOf.set(field, ticket)
    return runSave(async () => {
      if (newestSaveOf.get(field) !== ticket) return false // a newer value of the field is on its way
      return patchField(field, value, options)
    })
  }

  async function patchField<K extends keyof AppSettings>(
    field: K,
    value: AppSettings[K],
    options: { text: (saved: AppSettings[K], all: AppSettings) => string; apply: (stored: AppSettings[K]) => void },
  ): Promise<boolean> {
    const previous = settings.value[field]
    if (JSON.stringify(previous) === JSON.stringify(value)) return false
    try {
      const reply = await patchSettings({ [field]: value } as Partial<AppSettings>)
      settings.value = { ...defaultAppSettings(), ...reply.settings }
      if (reply.config_path) configPath.value = reply.config_path
      const saved = settings.value[field]
      options.apply(saved)
      const message = options.text(saved, settings.value)
      emitChanged(message)
      toast.success(message)
      return true
    } catch (error) {
      options.apply(previous)
      toast.error(errorText(error, '保存失败'))
      return false
    }
  }

  // ---- shortcut recording ----

  let stopListening: (() => void) | null = null

  function stopRecording(): void {
    stopListening?.()
    stopListening = null
    recording.value = null
  }

  async function saveShortcut(kind: RecordingKind, value: string): Promise<void> {
    if (kind === 'screenshot') {
      if (!isKeyboardHotkey(value)) {
        toast.warning('全局截图热键仅支持键盘，请另选')
        return
      }
      await saveSetting('screenshot_hotkey', value, {
        text: (saved) => `已设置截图热键：${shortcutDisplayText(resolveScreenshotHotkey(saved))}`,
        apply: () => undefined,
      })
      settings.value.screenshot_hotkey = resolveScreenshotHotkey(settings.value.screenshot_hotkey)
      return
    }
    const field = kind === 'quickAdd' ? 'project_mode_quick_add_shortcut' : 'project_mode_quick_note_shortcut'
    const other = kind === 'quickAdd' ? 'project_mode_quick_note_shortcut' : 'project_mode_quick_add_shortcut'
    const fallback = defaultShortcut(kind)
    if (value === settings.value[field]) return
    if (value === settings.value[other]) {
      toast.warning(kind === 'quickAdd' ? '不能与「快捷记」使用同一按键，请另选' : '不能与「快捷添加」使用同一按键，请另选')
      return
    }
    await saveSetting(field, value, {
      text: (saved) =>
        `${kind === 'quickAdd' ? '已设置快捷添加：' : '已设置快捷记：'}${shortcutDisplayText(saved.trim() || fallback)}`,
      apply: () => undefined,
    })
    settings.value[field] = settings.value[field].trim() || fallback
  }

  function startRecording(kind: RecordingKind): void {
    if (saving.value) return
    stopRecording()
    recording.value = kind
    const keyboardOnly = kind === 'screenshot'
    toast.info(keyboardOnly ? '请按下键盘组合作为全局截图热键（Esc 取消）' : '请按下鼠标侧键或键盘组合（Esc 取消）')
    const finish = (value: string) => {
      stopRecording()
      void saveShortcut(kind, value)
    }
    const onKey = (event: KeyboardEvent) => {
      event.preventDefault()
      event.stopPropagation()
      if (event.key === 'Escape') {
        stopRecording()
        toast.info(keyboardOnly ? '已取消录制截图热键' : '已取消录制快捷键')
        return
      }
      const combo = keyComboText(event)
      if (combo) finish(combo)
    }
    const onMouse = (event: MouseEvent) => {
      const shortcut = mouseButtonShortcut(event.button)
      if (!shortcut) return
      event.preventDefault()
      event.stopPropagation()
      finish(shortcut)
    }
    const onAuxClick = (event: MouseEvent) => {
      if (event.button === 3 || event.button === 4) {
        event.preventDefault()
        event.stopPropagation()
      }
    }
    window.addEventListener('keydown', onKey, true)
    if (!keyboardOnly) {
      window.addEventListener('mousedown', onMouse, true)
      window.addEventListener('auxclick', onAuxClick, true)
    }
    stopListening = () => {
      window.removeEventListener('keydown', onKey, true)
      window.removeEventListener('mousedown', onMouse, true)
      window.removeEventListener('auxclick', onAuxClick, true)
    }
  }

  function restoreDefaultShortcut(kind: RecordingKind): void {
    if (saving.value || recording.value) return
    void saveShortcut(kind, defaultShortcut(kind))
  }

  return {
    emits,
    loading,
    saving,
    settings,
    configPath,
    autostart,
    version,
    changelog,
    accountEmail,
    prefs,
    prefsLoaded,
    library,
    blacklists,
    loadGeneration,
    recording,
    emitChanged,
    runSave,
    runLoad,
    saveSetting,
    startRecording,
    stopRecording,
    restoreDefaultShortcut,
  }
}

export type SettingsContext = ReturnType<typeof createSettingsContext>

const KEY: InjectionKey<SettingsContext> = Symbol('lirn-settings-context')

export function provideSettingsContext(context: SettingsContext): void {
  provide(KEY, context)
}

export function useSettingsContext(): SettingsContext {
  const context = inject(KEY)
  if (!context) throw new Error('settings tab used outside the settings dialog')
  return context
}

