/**
 * The host's grant table, read from the same files the host's build compiles it from: the
 * capability files (window-label patterns → permissions), the host's permission manifest and the
 * framework's permission catalogue. The fake bridge refuses by it, so it cannot drift from the host.
 * Only what the fake needs: every known command key and the window patterns allowed to call it.
 */
import { readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'

const MANIFEST = join(import.meta.dirname, '..', '..', '..', 'host', 'manifest')

interface Permission {
  allow: string[]
}
interface Manifest {
  name: string
  defaultSet?: string[]
  permissions: Map<string, Permission>
  sets: Map<string, string[]>
}

interface CatalogueFile {
  manifests: {
    name: string
    operations?: string[]
    default?: string[]
    sets?: { identifier: string; permissions: string[] }[]
    scope_permission?: string
    scope_folders?: Record<string, string>
  }[]
}
interface HostFile {
  permissions: { identifier: string; allow?: string[] }[]
}
interface CapabilityFile {
  windows: string[]
  permissions: (string | { identifier: string })[]
}

const readJson = <T>(...path: string[]): T => JSON.parse(readFileSync(join(MANIFEST, ...path), 'utf8')) as T

/** Command key → the window-label patterns granted it (empty: known to the host, granted to none). */
export function grantTable(): Record<string, string[]> {
  const manifests = new Map<string, Manifest>()
  const known = new Set<string>()
  for (const m of readJson<CatalogueFile>('permissions', 'framework.json').manifests) {
    const manifest: Manifest = { name: m.name, defaultSet: m.default, permissions: new Map(), sets: new Map() }
    for (const op of m.operations ?? []) {
      manifest.permissions.set(`allow-${op.slice(op.indexOf(':') + 1).replaceAll('_', '-')}`, { allow: [op] })
      known.add(op)
    }
    for (const set of m.sets ?? []) manifest.sets.set(set.identifier, set.permissions)
    for (const folder of Object.keys(m.scope_folders ?? {})) {
      for (const what of ['meta', 'read', 'write']) {
        const kind = what === 'meta' ? 'read-meta' : what === 'read' ? 'read-all' : 'write-all'
        manifest.sets.set(`allow-${folder}-${what}-recursive`, [kind])
      }
    }
    manifests.set(m.name, manifest)
  }
  const host: Manifest = { name: 'host', permissions: new Map(), sets: new Map() }
  for (const p of readJson<HostFile>('permissions', 'host.json').permissions) {
    host.permissions.set(p.identifier, { allow: p.allow ?? [] })
    for (const command of p.allow ?? []) known.add(command)
  }

  // A reference names the longest manifest followed by ':'; unqualified ones belong to `context`.
  const split = (reference: string, context: Manifest): [Manifest, string] => {
    let best: Manifest | undefined
    for (const m of manifests.values()) {
      if (reference.startsWith(`${m.name}:`) && (!best || m.name.length > best.name.length)) best = m
    }
    return best ? [best, reference.slice(best.name.length + 1)] : [context, reference]
  }
  const resolve = (reference: string, context: Manifest, into: Set<string>): void => {
    const [manifest, id] = split(reference, context)
    const members = id === 'default' ? manifest.defaultSet : manifest.sets.get(id)
    if (members) {
      for (const member of members) resolve(member, manifest, into)
      return
    }
    const permission = manifest.permissions.get(id)
    if (permission) for (const key of permission.allow) into.add(key)
  }

  const table: Record<string, string[]> = Object.fromEntries([...known].map((key) => [key, [] as string[]]))
  for (const file of readdirSync(join(MANIFEST, 'capabilities')).filter((f) => f.endsWith('.json')).sort()) {
    const capability = readJson<CapabilityFile>('capabilities', file)
    const allowed = new Set<string>()
    for (const entry of capability.permissions) {
      if (typeof entry === 'string') resolve(entry, host, allowed)
    }
    for (const key of allowed) {
      for (const pattern of capability.windows) if (!table[key].includes(pattern)) table[key].push(pattern)
    }
  }
  return table
}
