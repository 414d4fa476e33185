// The look of the main window's header search field, chosen in the debug tools: kept in local
// storage ("default" is never stored) and written as an attribute on the page's root element.
import { readStored, removeStored, rootElement, writeStored } from './prefStorage'

export const HEADER_SEARCH_STORAGE_KEY = 'lirn-debug-header-search-style-v1'

export type HeaderSearchStyle = 'default' | 'boxed' | 'soft' | 'border-weak' | 'narrow' | 'role-swap'

export const HEADER_SEARCH_STYLES: ReadonlyArray<{ value: HeaderSearchStyle; label: string; description: string }> = [
  { value: 'default', label: '幽灵底线（正式）', description: '无填充，仅底部分隔（已定稿）' },
  { value: 'boxed', label: '旧深底硬边', description: '改版前 Element 默认块' },
  { value: 'soft', label: '压低对比', description: '底色贴近顶栏 + 弱边框' },
  { value: 'border-weak', label: '仅弱边框', description: '仍深底，淡化描边' },
  { value: 'narrow', label: '限宽', description: '在幽灵底线上缩短长条' },
  { value: 'role-swap', label: '角色换位', description: '顶栏略沉、搜索轻抬' },
]

/** The name this look had before it became the default. */
const LEGACY_DEFAULT = 'ghost'
const ATTRIBUTE = 'data-lirn-header-search'

export function normalizeHeaderSearchStyle(raw: unknown): HeaderSearchStyle {
  if (raw === LEGACY_DEFAULT) return 'default'
  const known = HEADER_SEARCH_STYLES.find((s) => s.value === raw)
  return known ? known.value : 'default'
}

export function loadHeaderSearchStyle(): HeaderSearchStyle {
  return normalizeHeaderSearchStyle(readStored(HEADER_SEARCH_STORAGE_KEY))
}

export function saveHeaderSearchStyle(style: unknown): HeaderSearchStyle {
  const normalized = normalizeHeaderSearchStyle(style)
  if (normalized === 'default') removeStored(HEADER_SEARCH_STORAGE_KEY)
  else writeStored(HEADER_SEARCH_STORAGE_KEY, normalized)
  return normalized
}

export function clearHeaderSearchStyle(): void {
  removeStored(HEADER_SEARCH_STORAGE_KEY)
}

export function applyHeaderSearchStyle(style: unknown | null, target: HTMLElement | null = rootElement()): void {
  if (!target) return
  const normalized = style === null || style === undefined ? 'default' : normalizeHeaderSearchStyle(style)
  if (normalized === 'default') target.removeAttribute(ATTRIBUTE)
  else target.setAttribute(ATTRIBUTE, normalized)
}
