// Library commands typed into the chat (category management, the weekly-report index) and the
// offer under a library answer to update part of the library index. Commands run before the
// normal chat, in every mode and without any AI settings.
import { ref } from 'vue'
import { friendlyAiError } from '../shell/api/api'
import { errorText, toast } from '../shell/widgets/feedback'
import type { ChatSource } from './aiClient'
import type { ChatPanelContext } from './chatPanelContext'
import type { LibrarySyncOffer } from './chatMessage'
import { librarySourcePaths } from './chatSources'
import { buildLibrarySyncOffer, isTaxonomyCommand, isWeeklyIndexCommand } from './commands/libraryCommands'
import { syncSearchIndex, syncWeeklyIndex, taxonomyChat, weeklyIndexChat } from './library'

const NOT_A_CATEGORY_COMMAND = '无法识别为类目管理指令'
const NOT_A_WEEKLY_COMMAND = '无法识别为更新周报索引指令'
const CATEGORY_INTENTS = ['add_category', 'remove_category']

interface CommandReply {
  reply?: string
  success?: boolean
  intent?: string
  categories?: string[]
}

export function useChatLibraryCommands(ctx: ChatPanelContext) {
  /** Index of the message whose offer runs; null when none. */
  const syncBusyIndex = ref<number | null>(null)

  function answer(text: string, reply: string, title: string): void {
    ctx.append({ role: 'user', content: text }, { role: 'assistant', content: reply })
    ctx.draft.value = ''
    ctx.scrollToEnd()
    void ctx.saveConversation(title)
  }

  /** Runs one command; false when the back end says the text is not such a command. */
  async function run(text: string, title: string, refusal: string, request: (text: string) => Promise<CommandReply>): Promise<boolean> {
    ctx.busy.value = true
    try {
      const reply = await request(text)
      if (reply.success === true && CATEGORY_INTENTS.includes(reply.intent ?? '')) {
        if (Array.isArray(reply.categories)) ctx.categories.value = reply.categories
        ctx.emit('categories-changed', ctx.categories.value)
      }
      answer(text, typeof reply.reply === 'string' ? reply.reply : '', title)
      return true
    } catch (error) {
      if (errorText(error, '').includes(refusal)) return false
      answer(text, `出错了：${friendlyAiError(error)}`, title)
      return true
    } finally {
      ctx.busy.value = false
    }
  }

  /** Runs the text as a library command; true when a command took it. */
  async function tryCommand(text: string, title: string): Promise<boolean> {
    if (isWeeklyIndexCommand(text) && (await run(text, title, NOT_A_WEEKLY_COMMAND, weeklyIndexChat))) return true
    return isTaxonomyCommand(text) && (await run(text, title, NOT_A_CATEGORY_COMMAND, taxonomyChat))
  }

  function buildSyncOffer(question: string, scope: string | undefined, sources: ChatSource[]): LibrarySyncOffer | undefined {
    const { paths, hasHits } = librarySourcePaths(sources)
    return buildLibrarySyncOffer(question, scope, paths, hasHits) ?? undefined
  }

  async function runSyncOffer(index: number): Promise<void> {
    if (syncBusyIndex.value !== null || ctx.busy.value) return
    const offer = ctx.messages.value[index]?.librarySyncOffer
    if (!offer) return
    syncBusyIndex.value = index
    try {
      let reply: { reply?: string }
      let done: string
      if (offer.kind === 'weekly') {
        reply = await syncWeeklyIndex()
        done = `已更新${offer.topic}相关索引`
      } else {
        const prefix = (offer.pathPrefix ?? '').trim()
        if (!prefix) throw new Error('未确定可更新的资料库范围')
        reply = await syncSearchIndex({ path_prefix: prefix })
        done = `已更新「${prefix}」索引`
      }
      toast.success(typeof reply.reply === 'string' && reply.reply ? reply.reply : done)
      const message = ctx.messages.value[index]
      if (message?.role === 'assistant' && message.librarySyncOffer) {
        const { librarySyncOffer: _used, ...rest } = message
        ctx.messages.value[index] = rest
      }
    } catch (error) {
      toast.error(errorText(error, '更新索引失败'))
    } finally {
      syncBusyIndex.value = null
    }
  }

  return { syncBusyIndex, tryCommand, buildSyncOffer, runSyncOffer }
}
