// Release versions: four dot-separated numbers with an optional leading "V" or "v".

export type ReleaseVersion = [number, number, number, number]

const VERSION_PATTERN = /^[Vv]?(\d+)\.(\d+)\.(\d+)\.(\d+)$/

export function parseReleaseVersion(text: unknown): ReleaseVersion | undefined {
  if (typeof text !== 'string') return undefined
  const match = VERSION_PATTERN.exec(text.trim())
  if (!match) return undefined
  return [Number(match[1]), Number(match[2]), Number(match[3]), Number(match[4])]
}

export function formatReleaseVersion(text: unknown): string | undefined {
  const parts = parseReleaseVersion(text)
  return parts ? `V${parts.join('.')}` : undefined
}

/** -1, 0 or 1 comparing a with b; undefined when either does not parse. */
export function compareReleaseVersions(a: unknown, b: unknown): -1 | 0 | 1 | undefined {
  const pa = parseReleaseVersion(a)
  const pb = parseReleaseVersion(b)
  if (!pa || !pb) return undefined
  for (let i = 0; i < 4; i++) {
    if (pa[i]! > pb[i]!) return 1
    if (pa[i]! < pb[i]!) return -1
  }
  return 0
}
