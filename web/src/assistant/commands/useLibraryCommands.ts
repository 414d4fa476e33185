// The chat's library commands (category management, weekly-report index) and its index offers.
// Commands run before the normal chat, in every mode and without any AI settings.
import { ref } from 'vue'
import { friendlyAiError } from '../../shell/api/api'
import { errorText, toast } from '../../shell/widgets/feedback'
import { syncSearchIndex, syncWeeklyIndex, taxonomyChat, weeklyIndexChat } from '../library'
import type { ChatPanelContext } from '../panelContext'
import { isTaxonomyCommand, isWeeklyIndexCommand } from './libraryCommands'

const NOT_A_CATEGORY_COMMAND = '无法识别为类目管理指令'
const NOT_A_WEEKLY_COMMAND = '无法识别为更新周报索引指令'
const CATEGORY_INTENTS = ['add_category', 'remove_category']

export function useLibraryCommands(ctx: ChatPanelContext) {
  /** The index of the message whose offer runs, or null. */
  const syncingIndex = ref<number | null>(null)

  function answer(text: string, reply: string, title?: string): void {
    ctx.messages.value.push({ role: 'user', content: text }, { role: 'assistant', content: reply })
    ctx.input.value = ''
    ctx.scrollToEnd()
    void ctx.saveConversation(title)
  }

  /** Runs one command; false when the back end says the text is not such a command. */
  async function run(
    text: string,
    title: string | undefined,
    refusal: string,
    request: (text: string) => Promise<{ reply?: string; success?: boolean; intent?: string; categories?: string[] }>,
  ): Promise<boolean> {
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

  /** Tries the weekly-index command, then the category command; true when one handled the text. */
  async function tryLibraryCommand(text: string, title?: string): Promise<boolean> {
    if (isWeeklyIndexCommand(text) && (await run(text, title, NOT_A_WEEKLY_COMMAND, weeklyIndexChat))) return true
    if (isTaxonomyCommand(text) && (await run(text, title, NOT_A_CATEGORY_COMMAND, taxonomyChat))) return true
    return false
  }

  async function runLibrarySync(index: number): Promise<void> {
    if (syncingIndex.value !== null || ctx.busy.value) return
    const offer = ctx.messages.value[index]?.librarySyncOffer
    if (!offer) return
    syncingIndex.value = index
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
        ctx.messages.value[index] = { ...message, librarySyncOffer: undefined }
      }
    } catch (error) {
      toast.error(errorText(error, '更新索引失败'))
    } finally {
      syncingIndex.value = null
    }
  }

  return { syncingIndex, tryLibraryCommand, runLibrarySync }
}
