// Normalisation of the library tab's list and number fields before they are compared and saved.

function unique(list: string[]): string[] {
  return [...new Set(list)]
}

/** Extensions: trimmed, lower-cased, empty ones dropped, a leading dot added, repeats removed. */
export function normalizeExtensions(entries: readonly string[]): string[] {
  return unique(
    entries
      .map((e) => e.trim().toLowerCase())
      .filter((e) => e.length > 0)
      .map((e) => (e.startsWith('.') ? e : `.${e}`)),
  )
}

/** Names and folders: trimmed, empty entries and repeats dropped. */
export function normalizeNames(entries: readonly string[]): string[] {
  return unique(entries.map((e) => e.trim()).filter((e) => e.length > 0))
}

export function normalizeStableMs(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN
  if (!Number.isFinite(n)) return 2000
  return Math.min(30000, Math.max(500, Math.round(n)))
}

export function sameList(a: readonly string[], b: readonly string[], separator: string): boolean {
  return a.join(separator) === b.join(separator)
}

const LOCAL_DATE_TIME = new Intl.DateTimeFormat('zh-CN', {
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  hour12: false,
})

/**
 * A time stamp of the back end (ISO text) as local date and time, "2026/03/05 14:07"; a text that
 * is not a date is shown as it stands.
 */
export function localDateTimeText(value: string): string {
  const time = Date.parse(value)
  return Number.isNaN(time) ? value : LOCAL_DATE_TIME.format(time)
}
