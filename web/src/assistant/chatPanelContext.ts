// What the sidebar panel shares with the features that live in its conversation (library
// commands and index offers, imports and their cards, recommendations): the conversation's state
// and the few actions they may take on it.
import type { Ref } from 'vue'
import type { AiSettings, ChatMode } from './aiSettings'
import type { ChatMessage } from './chatMessage'
import type { ImportPreviewPayload } from './importPlanning'

export interface AiPanelEvents {
  'open-settings': []
  'project-mode': [projectId: string]
  'projects-changed': [projectId: string | null]
  'mode-change': [mode: ChatMode]
  'layout-ready': [layout: { collapsed: boolean; width: number }]
  'import-plan': [payload: ImportPreviewPayload]
  'categories-changed': [categories: string[]]
  'recommend-open-project': [projectId: string]
  'recommend-acked': []
}

export type AiPanelEmit = <K extends keyof AiPanelEvents>(event: K, ...args: AiPanelEvents[K]) => void

export interface ChatPanelContext {
  /** The conversation; index = position. Push through `append` so the list scrolls. */
  messages: Ref<ChatMessage[]>
  settings: Readonly<Ref<AiSettings>>
  /** One answer or command at a time: a command sets it while its request runs. */
  busy: Ref<boolean>
  /** The input text. */
  draft: Ref<string>
  title: Ref<string>
  /** The library's categories and the library mode's category scope ("" = all). */
  categories: Ref<string[]>
  scope: Ref<string>
  append(...messages: ChatMessage[]): void
  /** Saves the stored part of the conversation to its session (nothing without one). */
  saveConversation(title?: string): Promise<void>
  scrollToEnd(): void
  emit: AiPanelEmit
}
