import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { redactSecrets, reportClientError, resetErrorReportingForTests, setErrorReportVersion } from './errorReporting'

describe('redactSecrets', () => {
  it.each([
    ['password=hunter2&next=1', 'password=[redacted]&next=1'],
    ['Authorization: Bearer abc.DEF-123_~+/=', 'Authorization: [redacted] [redacted]'],
    ['calling with bearer  tok3n now', 'calling with bearer  [redacted] now'],
    ['url?access_token=xyz;api-key: k1, SECRET=s', 'url?access_token=[redacted];api-key: [redacted], SECRET=[redacted]'],
    ['{"refresh_token":"r.t.1","email":"a@b"}', '{"refresh_token":"[redacted]","email":"a@b"}'],
    ['{"access_token": "with \\"quote\\" inside", "ok": 1}', '{"access_token": "[redacted]", "ok": 1}'],
    ['nothing secret here', 'nothing secret here'],
  ])('%s', (text, expected) => {
    expect(redactSecrets(text, 2000)).toBe(expected)
  })

  it('cuts to the limit after masking and reads nothing as empty', () => {
    expect(redactSecrets('x'.repeat(50), 10)).toBe('x'.repeat(10))
    expect(redactSecrets(undefined, 10)).toBe('')
  })
})

describe('reportClientError', () => {
  const posted: Array<Record<string, unknown>> = []
  beforeEach(() => {
    vi.useFakeTimers({ now: 1_000_000 })
    resetErrorReportingForTests()
    posted.length = 0
    vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
      posted.push(JSON.parse(String(init.body)))
      return new Response('{}')
    })
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllGlobals()
  })

  it('sends five a minute and starts a new window after 60 s', () => {
    for (let i = 0; i < 6; i++) reportClientError(new Error(`e${i}`), 'window-error')
    expect(posted.map((p) => p.message)).toEqual(['e0', 'e1', 'e2', 'e3', 'e4'])
    vi.advanceTimersByTime(61_000)
    reportClientError('later', 'window-error')
    expect(posted).toHaveLength(6)
  })

  it('prefixes the version once known, sends objects as JSON and cuts long messages', () => {
    reportClientError({ reason: 'x' }, 'unhandled-rejection')
    setErrorReportVersion(' V0.1.1.350 ')
    reportClientError(new Error('y'.repeat(5000)), 'vue-error-handler')
    expect(posted[0]).toMatchObject({ level: 'error', source: 'unhandled-rejection', message: '{"reason":"x"}', stack: '' })
    const message = String(posted[1]!.message)
    expect(message.startsWith('[V0.1.1.350 channel=beta] yyy')).toBe(true)
    expect(message).toHaveLength(2000)
  })
})
