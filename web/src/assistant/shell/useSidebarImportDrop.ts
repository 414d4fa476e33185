// Files or folders dragged from the file manager onto the assistant's sidebar become a library
// import: one file, one folder, or the folder several dropped files share.
import type { Ref } from 'vue'
import { useFileDropZones } from '../../shell/desktop/fileDropZones'
import { classifyDropPaths, type DropTarget } from './dropPaths'

export function useSidebarImportDrop(options: {
  target: Ref<HTMLElement | null | undefined>
  enabled: Ref<boolean>
  onImport: (target: DropTarget) => void
}) {
  // The zone helper hands on paths; the classified target of the same drop travels beside them.
  let classified: DropTarget | null = null
  const { dragOver } = useFileDropZones({
    targetRef: options.target,
    enabled: options.enabled,
    resolvePaths: (paths) => {
      classified = classifyDropPaths(paths)
      return classified ? [classified.path] : []
    },
    emptyMessage: '无法识别拖放内容，请拖入单个文件或文件夹。',
    browserOnlyMessage: '拖放整理请使用 Lirn 桌面版。',
    onDrop: () => {
      if (classified) options.onImport(classified)
      classified = null
    },
  })
  return { dragOver }
}
