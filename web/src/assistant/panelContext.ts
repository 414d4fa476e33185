// What the chat panel shares with the parts that add to its conversation (library commands and
// index offers, imports and their cards, recommendations): its message list, busy flag, draft,
// categories, and the panel's own scrolling, saving and events.
import type { Ref } from 'vue'
import type { LirnRecommendRecord } from '../main-window/recommendations'
import type { LibrarySyncOffer } from './commands/libraryCommands'
import type { DesktopClassifyPayload, LibraryImportResultCard, LibraryImportUserCard } from './cards/importCards'

export interface PanelMessage {
  role: 'user' | 'assistant'
  content: string
  streaming?: boolean
  libraryImportUser?: LibraryImportUserCard
  libraryImportResult?: LibraryImportResultCard
  desktopClassify?: DesktopClassifyPayload
  librarySyncOffer?: LibrarySyncOffer
  lirnRecommend?: LirnRecommendRecord
}

export type PanelEvent =
  | 'categories-changed'
  | 'import-plan'
  | 'recommend-open-project'
  | 'recommend-acked'

export interface ChatPanelContext {
  messages: Ref<PanelMessage[]>
  /** The chat's busy flag: an answer or a library command runs. */
  busy: Ref<boolean>
  input: Ref<string>
  categories: Ref<string[]>
  scrollToEnd(): void
  /** Saves the conversation's persistable messages; a title replaces the current one. */
  saveConversation(title?: string): void | Promise<void>
  emit(event: PanelEvent, ...args: unknown[]): void
}
