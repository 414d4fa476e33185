// Dropped .md files: which paths a notebook takes, and their import into a project's notebook.
// Where a drop lands is told by the window's drop zones.
import type { Ref } from 'vue'
import { uniquePaths, useFileDropZones } from '../shell/desktop/fileDropZones'
import { errorText, toast } from '../shell/widgets/feedback'
import { importNotebookPages } from './notebookWindow'

export {
  hitTestZones,
  toLogicalPoint,
  uniquePaths,
  useFileDropZones,
  type DropZone,
  type FileDropZoneOptions,
  type ZoneRect,
} from '../shell/desktop/fileDropZones'

export function filterMdPaths(paths: string[]): string[] {
  return uniquePaths(paths).filter((p) => p.toLowerCase().endsWith('.md'))
}

export function useNotebookMdDrop(options: {
  targetRef: Ref<HTMLElement | null | undefined>
  enabled: Ref<boolean>
  onMdDrop: (paths: string[]) => void
}) {
  const { dragOver } = useFileDropZones({
    targetRef: options.targetRef,
    enabled: options.enabled,
    resolvePaths: filterMdPaths,
    emptyMessage: '请拖入 .md 文件。',
    browserOnlyMessage: '拖入 .md 导入笔记本请使用 Lirn 桌面版。',
    onDrop: (paths) => options.onMdDrop(paths),
  })
  return { dragOver }
}

export async function importMdIntoNotebook(projectId: string, paths: string[]): Promise<boolean> {
  const list = paths.map((p) => p.trim()).filter(Boolean)
  if (!projectId || list.length === 0) return false
  try {
    const reply = await importNotebookPages(projectId, list)
    const imported = reply.imported ?? []
    const count = typeof reply.import_count === 'number' ? reply.import_count : imported.length
    if (count <= 0) {
      toast.warning('未导入任何页面')
      return false
    }
    if (count === 1) toast.success(`已导入「${imported[0]?.title || '手记'}」到笔记本`)
    else toast.success(`已导入 ${count} 个 .md 到笔记本`)
    return true
  } catch (error) {
    toast.error(errorText(error, '导入笔记本失败'))
    return false
  }
}
