/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Origin of the local back end; default http://127.0.0.1:8765. */
  readonly VITE_LIRN_API_ORIGIN?: string
  /** Origin of the account service; empty means http://127.0.0.1:8787. */
  readonly VITE_LIRN_CLOUD_ORIGIN?: string
  /** Time limit of account-service requests in ms; default 10000 (tests shorten it). */
  readonly VITE_LIRN_CLOUD_TIMEOUT_MS?: string
  /** Release channel of this build; default "beta". */
  readonly VITE_LIRN_RELEASE_CHANNEL?: string
  /** Default and placeholder of the AI settings' addresses. */
  readonly VITE_LIRN_DEFAULT_LLM_BASE_URL?: string
  readonly VITE_LIRN_EMBEDDING_BASE_URL?: string
  readonly VITE_LIRN_IMA_CONSOLE_URL?: string
}

interface ImportMeta {
  readonly env: ImportMetaEnv
}
