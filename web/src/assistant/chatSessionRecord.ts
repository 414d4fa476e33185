// Saves of the conversation and reads of a stored session go through one queue. A panel mounted
// again (the sidebar unfolded) reads the session it shows as stored, after every save an earlier
// panel queued before it: an answer stopped by folding is saved before the new panel reads it.
import type { ChatMode } from './aiSettings'
import { listChatSessions, updateChatSession, type ChatSession, type ChatSessionChanges } from './aiClient'

/** The session a panel showed: enough to read it again. */
export interface ChatSessionRef {
  id: string
  mode: ChatMode
}

let queue: Promise<unknown> = Promise.resolve()

function enqueue<T>(task: () => Promise<T>): Promise<T> {
  const run = queue.then(task, task)
  queue = run.catch(() => undefined)
  return run
}

export function saveChatSession(id: string, changes: ChatSessionChanges): Promise<{ session: ChatSession }> {
  return enqueue(() => updateChatSession(id, changes))
}

/** The stored session, or null when its mode no longer lists it. */
export function readChatSession(ref: ChatSessionRef): Promise<ChatSession | null> {
  return enqueue(async () => {
    const { sessions } = await listChatSessions(ref.mode)
    return (sessions ?? []).find((s) => s.id === ref.id) ?? null
  })
}
