// Recommendations of the main window shown in the conversation when the chat is idle.
import type { Ref } from 'vue'
import type { ChatPanelContext } from './chatPanelContext'

export function useChatRecommendations(_ctx: ChatPanelContext, _importBusy: Ref<boolean>) {
  function isChatIdleForRecommend(): boolean {
    return false
  }
  async function tryInjectLirnRecommend(_signal: unknown): Promise<boolean> {
    return false
  }
  async function onRecommendAction(_index: number, _actionId: string): Promise<void> {}
  function isUsed(_index: number): boolean {
    return false
  }
  /** The conversation was reset: the used flags go with its messages. */
  function reset(): void {}
  return { isChatIdleForRecommend, tryInjectLirnRecommend, onRecommendAction, isUsed, reset }
}
