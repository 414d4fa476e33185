// The one writer of the AI settings record. The sidebar's layout, the chat mode and the settings
// dialog all keep fields of the same record; each change is queued, re-reads the stored record and
// replaces only its own fields, so concurrent writers never overwrite each other's values. Reads
// wait behind queued writes, so a freshly mounted view never sees a layout that is still saving.
import type { AiSettings } from './aiSettings'
import { fetchAiSettings, saveAiSettings, type AiSettingsReply } from './aiClient'

export type AiSettingsPatch = Partial<Omit<AiSettings, 'llm_ready'>>

let queue: Promise<unknown> = Promise.resolve()

function enqueue<T>(task: () => Promise<T>): Promise<T> {
  const run = queue.then(task, task)
  queue = run.catch(() => undefined)
  return run
}

/** Reads the record after every write queued before it. */
export function readAiSettings(): Promise<AiSettingsReply> {
  return enqueue(() => fetchAiSettings())
}

/** Stores the given fields over the freshly read record; answers the stored record. */
export function updateAiSettings(patch: AiSettingsPatch): Promise<AiSettingsReply> {
  return enqueue(async () => {
    const current = await fetchAiSettings()
    const { llm_ready: _ready, ...stored } = current.settings
    return saveAiSettings({ ...stored, ...patch } as AiSettings)
  })
}
