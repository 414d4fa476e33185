// The recommendation preferences of the back end.
import { apiRequest } from '../shell/api/api'

export interface RecommendPrefs {
  enabled: boolean
  weekly_enabled: boolean
}

export function fetchRecommendPrefs(): Promise<{ prefs: RecommendPrefs }> {
  return apiRequest('/api/recommend/prefs')
}

export function updateRecommendPrefs(change: { enabled: boolean } | { weekly_enabled: boolean }): Promise<{ prefs: RecommendPrefs }> {
  return apiRequest('/api/recommend/prefs', { method: 'PATCH', body: JSON.stringify(change) })
}
