// Library commands typed into the chat and the offer to update part of the library index after a
// library answer.
import { ref } from 'vue'
import type { ChatSource } from './aiClient'
import type { ChatPanelContext } from './chatPanelContext'
import type { LibrarySyncOffer } from './chatMessage'

export function useChatLibraryCommands(_ctx: ChatPanelContext) {
  /** Index of the message whose offer runs; null when none. */
  const syncBusyIndex = ref<number | null>(null)

  /** Runs the text as a library command; true when a command took it. */
  async function tryCommand(_text: string, _title: string): Promise<boolean> {
    return false
  }

  function buildSyncOffer(_question: string, _scope: string | undefined, _sources: ChatSource[]): LibrarySyncOffer | undefined {
    return undefined
  }

  async function runSyncOffer(_index: number): Promise<void> {}

  return { syncBusyIndex, tryCommand, buildSyncOffer, runSyncOffer }
}
