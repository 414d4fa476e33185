// The library tab's form: the stored library record, the controls' copy of it, and the one save
// that every section goes through. The tab creates it; its sections inject it.
import { computed, inject, provide, reactive, ref, type InjectionKey } from 'vue'
import { errorText, toast } from '../../widgets/feedback'
import { DEFAULT_APP_EXTENSIONS, syncLibraryFsScope, updateLibrarySettings, type LibrarySettings } from '../../../assistant/library'
import { useSettingsContext } from '../settingsContext'

/** What the library tab's controls show; empty fields take the back end's defaults. */
export interface LibraryForm {
  root: string
  importMode: 'copy' | 'move' | ''
  autoOpenDetail: boolean
  autoPinProject: boolean
  embedding: boolean
  appExtensions: string[]
  folderNames: string[]
  feedbackTemplate: string
  watchEnabled: boolean
  watchPaths: string[]
  watchExtensions: string[]
  stableMs: number | undefined
  backgroundNotify: boolean
  extractZip: boolean
  keepZip: boolean
  zipCreateProject: boolean
}

export function libraryFormFrom(s: LibrarySettings): LibraryForm {
  return {
    root: s.library_root ?? '',
    importMode: s.import_mode ?? '',
    autoOpenDetail: s.import_auto_open_detail ?? true,
    autoPinProject: s.import_auto_pin_project ?? true,
    embedding: s.qa_embedding_enabled ?? false,
    appExtensions: [...(s.import_detect_app_extensions ?? DEFAULT_APP_EXTENSIONS)],
    folderNames: [...(s.import_detect_folder_names ?? [])],
    feedbackTemplate: s.import_sdk_feedback_template ?? '',
    watchEnabled: s.download_watch_enabled ?? false,
    watchPaths: [...(s.download_watch_paths ?? [])],
    watchExtensions: [...(s.download_watch_extensions ?? [])],
    stableMs: s.download_watch_stable_ms ?? 2000,
    backgroundNotify: s.download_watch_background_notify ?? true,
    extractZip: s.download_watch_extract_zip ?? false,
    keepZip: s.download_watch_keep_zip ?? false,
    zipCreateProject: s.download_watch_zip_create_project ?? false,
  }
}

export function createLibraryForm() {
  const ctx = useSettingsContext()
  const { saving } = ctx
  const record = ref<LibrarySettings | null>(null)
  const configPath = ref('')
  const form = reactive<LibraryForm>(libraryFormFrom({}))
  /** The form as the stored record has it, to tell whether a control really changed. */
  const stored = computed(() => libraryFormFrom(record.value ?? {}))

  function takeRecord(settings: LibrarySettings, path: string): void {
    record.value = settings
    configPath.value = path
    Object.assign(form, libraryFormFrom(settings))
  }

  function load(): void {
    const loaded = ctx.library.value
    if (!loaded) {
      record.value = null
      return
    }
    takeRecord(loaded.settings, loaded.config_path)
    void syncLibraryFsScope(loaded.settings.library_root, loaded.settings.resolved_library_root)
  }

  /** The stored folders followed by the rows still being filled in (empty ones). */
  function withOpenRows(storedPaths: readonly string[]): string[] {
    const openRows = form.watchPaths.filter((p) => !p.trim()).length
    return [...storedPaths, ...Array<string>(openRows).fill('')]
  }

  function save(patch: Partial<LibrarySettings>, successText: string): Promise<void> {
    // After the save before it (the patch goes over the record that one stored).
    return ctx.runSave(async () => {
      // The changed control already holds its new value; every control returns to the stored
      // record, except the watched-folder rows, which stay as the user has them unless this save
      // wrote them (rows being filled in are kept in both cases).
      const remembered = libraryFormFrom(record.value ?? {})
      try {
        const reply = await updateLibrarySettings(patch, record.value)
        const rows = 'download_watch_paths' in patch ? undefined : [...form.watchPaths]
        takeRecord(reply.settings, reply.config_path)
        form.watchPaths = rows ?? withOpenRows(stored.value.watchPaths)
        void syncLibraryFsScope(reply.settings.library_root, reply.settings.resolved_library_root)
        ctx.emitChanged(successText)
        toast.success(successText)
      } catch (error) {
        Object.assign(form, remembered, { watchPaths: withOpenRows(remembered.watchPaths) })
        toast.error(errorText(error, '资料库设置保存失败'))
      }
    })
  }

  function saveFlag(field: keyof LibrarySettings, value: boolean, on: string, off: string): void {
    void save({ [field]: value }, value ? on : off)
  }

  return { ctx, saving, record, configPath, form, stored, load, save, saveFlag }
}

export type LibraryFormState = ReturnType<typeof createLibraryForm>

const KEY: InjectionKey<LibraryFormState> = Symbol('lirn-library-form')

export function provideLibraryForm(state: LibraryFormState): void {
  provide(KEY, state)
}

export function useLibraryForm(): LibraryFormState {
  const state = inject(KEY)
  if (!state) throw new Error('library section used outside the library tab')
  return state
}
