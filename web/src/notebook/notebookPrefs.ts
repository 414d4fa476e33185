// The notebook's look preferences, kept in local storage: paper ruling, light look, paper colour
// and whether the page list is shown.
import { ref } from 'vue'

export type PaperStyle = 'grid' | 'ruled' | 'blank'
export type LightTheme = 'app' | 'cool' | 'plain'

const PAPER_KEY = 'lirn-notebook-paper-style'
const LIGHT_KEY = 'lirn-notebook-light-theme'
const COLOR_KEY = 'lirn-notebook-paper-color'
const ASIDE_KEY = 'lirn-notebook-pages-aside'

function read(key: string): string | null {
  try {
    return localStorage.getItem(key)
  } catch {
    return null
  }
}

function write(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key)
    else localStorage.setItem(key, value)
  } catch {
    // the preference lasts for this window only
  }
}

export const paperOptions: Array<{ value: PaperStyle; label: string }> = [
  { value: 'grid', label: '网格' },
  { value: 'ruled', label: '横线' },
  { value: 'blank', label: '无格线' },
]

export const lightThemeOptions: Array<{ value: LightTheme; label: string; hint: string }> = [
  { value: 'app', label: '统一', hint: '与主界面同色' },
  { value: 'cool', label: '纸感', hint: '冷色纸本（默认）' },
  { value: 'plain', label: '极简', hint: '浅灰底 + 白纸' },
]

export const paperColorPresets: Array<{ value: string; name: string }> = [
  { value: '#DEEBF7', name: '淡蓝' },
  { value: '#D6EAF8', name: '天蓝' },
  { value: '#D5F5E3', name: '薄荷绿' },
  { value: '#E8F8F5', name: '青绿' },
  { value: '#FCF3CF', name: '浅黄' },
  { value: '#FDEBD0', name: '杏色' },
  { value: '#FADBD8', name: '浅粉' },
  { value: '#F5EEF8', name: '浅紫' },
  { value: '#EBF5FB', name: '冰蓝' },
  { value: '#E9F7EF', name: '叶绿' },
  { value: '#F4F6F7', name: '浅灰' },
  { value: '#FFFFFF', name: '白色' },
]

export function normalizePaperColor(value: string | null | undefined): string | null {
  const v = (value ?? '').trim()
  return /^#[0-9a-fA-F]{6}$/.test(v) ? v.toUpperCase() : null
}

export function useNotebookPaperStyle() {
  const stored = read(PAPER_KEY)
  const paperStyle = ref<PaperStyle>(paperOptions.some((o) => o.value === stored) ? (stored as PaperStyle) : 'grid')
  function setPaperStyle(value: string) {
    if (!paperOptions.some((o) => o.value === value)) return
    paperStyle.value = value as PaperStyle
    write(PAPER_KEY, value)
  }
  return { paperStyle, setPaperStyle, paperOptions }
}

// One value per window, shared by every panel in it.
const lightTheme = ref<LightTheme | null>(null)
const paperColor = ref<string | null | undefined>(undefined)

export function useNotebookLightTheme() {
  if (lightTheme.value === null) {
    const stored = read(LIGHT_KEY)
    lightTheme.value = lightThemeOptions.some((o) => o.value === stored) ? (stored as LightTheme) : 'cool'
  }
  function setLightTheme(value: string) {
    if (!lightThemeOptions.some((o) => o.value === value)) return
    lightTheme.value = value as LightTheme
    write(LIGHT_KEY, value)
  }
  return { lightTheme, setLightTheme, lightThemeOptions }
}

export function useNotebookPaperColor() {
  if (paperColor.value === undefined) paperColor.value = normalizePaperColor(read(COLOR_KEY))
  function setPaperColor(value: string | null) {
    if (value === null) return clearPaperColor()
    const color = normalizePaperColor(value)
    if (!color) return
    paperColor.value = color
    write(COLOR_KEY, color)
  }
  function clearPaperColor() {
    paperColor.value = null
    write(COLOR_KEY, null)
  }
  return { paperColor, setPaperColor, clearPaperColor, paperColorPresets }
}

export function usePagesAside() {
  const stored = read(ASIDE_KEY)
  const shown = ref(!(stored === '0' || stored === 'false'))
  function setShown(value: boolean) {
    shown.value = value
    write(ASIDE_KEY, value ? '1' : '0')
  }
  return { shown, setShown }
}
