import { describe, expect, it } from 'vitest'
import { fileToBase64, isOpenIssue, recentEntries, summaryWithFileUrls, workNoteKindLabel, type WorkNoteEntry } from './workNotes'

const entry = (id: string, kind = 'note', payload?: WorkNoteEntry['payload']): WorkNoteEntry => ({ id, ts: '2026-01-02T09:30:00', kind, text: id, ...(payload ? { payload } : {}) })

describe('work records', () => {
  it('points summary images below attachments/ at the record and leaves others alone', () => {
    const md = '![a](attachments/1 a.png) ![b](ATTACHMENTS/b.png) ![c](https://x/c.png) [d](attachments/d.png)'
    const out = summaryWithFileUrls(md, 'p 1', 'n/1')
    expect(out).toContain('/api/projects/p%201/work-notes/n%2F1/file?path=attachments%2F1%20a.png)')
    expect(out).toContain('path=ATTACHMENTS%2Fb.png)')
    expect(out).toContain('![c](https://x/c.png)')
    expect(out).toContain('[d](attachments/d.png)')
  })

  it('keeps the last five lines newest first and knows open issues', () => {
    const list = ['1', '2', '3', '4', '5', '6'].map((id) => entry(id))
    expect(recentEntries(list).map((e) => e.id)).toEqual(['6', '5', '4', '3', '2'])
    expect([entry('a', 'issue', { status: 'open' }), entry('b', 'issue', { status: 'Resolved' }), entry('c', 'issue'), entry('d')].map(isOpenIssue)).toEqual([
      true,
      false,
      true,
      false,
    ])
  })

  it('labels kinds and reads files as bare Base64', async () => {
    expect(['session_start', 'image', 'issue'].map(workNoteKindLabel)).toEqual(['开始', '图片', 'issue'])
    expect(await fileToBase64(new Blob(['hi'], { type: 'image/png' }))).toBe('aGk=')
  })
})
