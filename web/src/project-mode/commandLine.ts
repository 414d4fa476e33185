// The project window's command line: what a typed line means (a note, an issue, a launch by
// name) and how launch items and statistics are ranked against it.
import type { LaunchGroupKey, Project } from '../main-window/projects'
import type { LaunchStatItem } from './projectLaunch'

export interface NoteInput {
  kind: 'issue' | 'note'
  text: string
}

const ISSUE_PREFIX = '?问'

export function parseNoteInput(text: string, forceIssue = false): NoteInput | null {
  let rest = text.trim()
  if (!rest) return null
  let issue = forceIssue
  if (rest.startsWith(ISSUE_PREFIX)) {
    issue = true
    rest = rest.slice(ISSUE_PREFIX.length).trim()
  }
  return rest ? { kind: issue ? 'issue' : 'note', text: rest } : null
}

export function matchKey(text: string): string {
  return text.toLowerCase().replace(/[\s_\-./\\]+/g, '')
}

/** 1 − Levenshtein distance / longer length, per UTF-16-safe character. */
export function editSimilarity(a: string, b: string): number {
  const x = Array.from(a)
  const y = Array.from(b)
  if (!x.length || !y.length) return 0
  let previous = Array.from({ length: y.length + 1 }, (_, j) => j)
  for (let i = 1; i <= x.length; i++) {
    const current = [i]
    for (let j = 1; j <= y.length; j++) {
      const replace = previous[j - 1]! + (x[i - 1] === y[j - 1] ? 0 : 1)
      current.push(Math.min(previous[j]! + 1, current[j - 1]! + 1, replace))
    }
    previous = current
  }
  return 1 - previous[y.length]! / Math.max(x.length, y.length)
}

function candidateNames(label: string, target: string): string[] {
  const names = [label]
  const last = target.split(/[/\\]/).at(-1) ?? ''
  if (last && last !== label) names.push(last)
  return names
}

export function launchMatchScore(query: string, item: { label: string; target: string }): number {
  const q = matchKey(query)
  if (!q) return 0
  let best = 0
  for (const name of candidateNames(item.label, item.target)) {
    const k = matchKey(name)
    if (!k) continue
    if (k === q) return 1
    if (k.includes(q) || q.includes(k)) best = Math.max(best, 0.92)
    best = Math.max(best, editSimilarity(q, k))
  }
  return best
}

export const MATCH_THRESHOLD = 0.45

export interface LaunchMatch {
  group_key: LaunchGroupKey
  item_index: number
  label: string
  target: string
  score: number
}

const MATCH_GROUPS: readonly LaunchGroupKey[] = ['folders', 'websites', 'applications', 'auto_scan_folders', 'txt_config_files']

export function matchLaunchItems(project: Project, name: string): LaunchMatch[] {
  if (!name.trim()) return []
  const matches: LaunchMatch[] = []
  for (const group of MATCH_GROUPS) {
    project[group].forEach((item, index) => {
      if (!item.target.trim()) return
      const score = launchMatchScore(name, item)
      if (score >= MATCH_THRESHOLD) matches.push({ group_key: group, item_index: index, label: item.label, target: item.target, score })
    })
  }
  // Array sort is stable, so equal scores keep the list order.
  return matches.sort((a, b) => b.score - a.score)
}

export function filterLaunchStats(rows: readonly LaunchStatItem[], text: string): LaunchStatItem[] {
  if (!text.trim()) return [...rows]
  return rows
    .map((row) => ({ row, score: launchMatchScore(text, row) }))
    .filter((r) => r.score >= MATCH_THRESHOLD)
    .sort((a, b) => b.score - a.score || Number(b.row.count) - Number(a.row.count))
    .map((r) => r.row)
}
