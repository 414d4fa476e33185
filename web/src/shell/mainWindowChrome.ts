// The main window's chrome as App decides it, for the components inside the window: whether the
// custom title bar is shown, and whether the host's custom drag moves the window. One source of
// truth, so a press on the title bar can never start the host's drag and the system drag at once.
import { inject, provide, ref, type InjectionKey, type Ref } from 'vue'
import { defaultAppSettings, type AppSettings } from './settings/appSettings'

export interface MainWindowChrome {
  /** The custom title bar is shown (frameless main window). */
  titleBar: Readonly<Ref<boolean>>
  /** The host accepted its custom drag; while it has not (or cannot), the title bar drags itself. */
  customDrag: Readonly<Ref<boolean>>
}

const KEY: InjectionKey<MainWindowChrome> = Symbol('lirn-main-window-chrome')

export function provideMainWindowChrome(chrome: MainWindowChrome): void {
  provide(KEY, chrome)
}

/** Outside App (a component mounted alone): no title bar, and the system drag. */
export function useMainWindowChrome(): MainWindowChrome {
  return inject(KEY, () => ({ titleBar: ref(false), customDrag: ref(false) }), true)
}

/** The custom-drag setting of a settings reply; a reply without it means the record's default. */
export function customDragSetting(settings: Partial<AppSettings> | null | undefined): boolean {
  const value = settings?.main_window_custom_drag
  return typeof value === 'boolean' ? value : defaultAppSettings().main_window_custom_drag
}
