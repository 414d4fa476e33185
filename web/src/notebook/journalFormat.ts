// What the journal toolbar shows as active, and its commands.

export interface JournalFormatState {
  heading: boolean
  bold: boolean
  italic: boolean
  list: boolean
  link: boolean
}

export type JournalFormatCommand = 'heading' | 'bold' | 'italic' | 'list' | 'link' | 'image'

export function emptyFormatState(): JournalFormatState {
  return { heading: false, bold: false, italic: false, list: false, link: false }
}
