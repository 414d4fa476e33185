import { describe, expect, it } from 'vitest'
import { decideForWindowLabel, RESTORE_NOTICES, restoreNotice, type GuardTarget } from './router'

function target(name: string, query: Record<string, string> = {}, fullPath = '/'): GuardTarget {
  return { name, query, params: {}, fullPath }
}

describe('the window-label guard', () => {
  it.each<[string, string, GuardTarget, string, unknown]>([
    ['doc-center asked for /', 'doc-center', target('main', { a: '1' }), '', { kind: 'redirect', to: { name: 'doc-center' } }],
    ['doc-center on its own route', 'doc-center', target('doc-center', { project: 'p' }), '', { kind: 'pass' }],
    ['debug-tools asked for /login', 'debug-tools', target('login'), '', { kind: 'redirect', to: { name: 'debug-tools' } }],
    [
      'a pin window asked for / keeps the query',
      'snip-pin-s42',
      target('main', { x: '1' }),
      '',
      { kind: 'redirect', to: { name: 'snip-pin', params: { sessionId: 's42' }, query: { x: '1' } } },
    ],
    ['a pin window on its own route', 'snip-pin-s42', target('snip-pin'), '', { kind: 'pass' }],
    ['a pin label without a session', 'snip-pin-', target('main'), '', { kind: 'pass' }],
    [
      'the overlay takes the stored session',
      'snip-overlay',
      target('snip-overlay'),
      'stored-1',
      { kind: 'redirect', to: { name: 'snip-overlay', query: { session: 'stored-1' } } },
    ],
    ['the overlay with its session in the URL', 'snip-overlay', target('snip-overlay', { session: 'q' }), 'stored-1', { kind: 'pass' }],
    ['the overlay with no session at all', 'snip-overlay', target('snip-overlay'), '', { kind: 'pass' }],
    [
      'the overlay asked for another route',
      'snip-overlay',
      target('main', { session: ' q ' }),
      '',
      { kind: 'redirect', to: { name: 'snip-overlay', query: { session: 'q' } } },
    ],
    ['the overlay asked for another route without a session', 'snip-overlay', target('main'), '', { kind: 'redirect', to: { name: 'snip-overlay' } }],
    ['a project window never needs a session', 'project-mode-6162', target('project-mode'), '', { kind: 'pass' }],
    ['a notebook window never needs a session', 'notebook-6162', target('main'), '', { kind: 'pass' }],
    ['main checks the session', 'main', target('main'), '', { kind: 'check-session' }],
    ['outside the shell the session decides', '', target('doc-center'), '', { kind: 'check-session' }],
  ])('%s', (_name, label, to, stored, expected) => {
    expect(decideForWindowLabel(label, to, () => stored)).toEqual(expected)
  })
})

describe('the notice after the session check', () => {
  const session = { account_id: 'a', email: 'e@x', access_token: 't', refresh_token: 'r' }
  it.each([
    ['a session confirmed by the service', { session, offline: false, rejected: false }, undefined],
    ['a session kept while the service is unreachable', { session, offline: true, rejected: false }, RESTORE_NOTICES.offline],
    ['a session the service refused', { offline: false, rejected: true }, RESTORE_NOTICES.rejected],
    ['no session stored', { offline: false, rejected: false }, undefined],
    ['a check that failed outright', undefined, RESTORE_NOTICES.failed],
  ])('%s', (_name, outcome, expected) => {
    expect(restoreNotice(outcome)).toBe(expected)
  })
})
