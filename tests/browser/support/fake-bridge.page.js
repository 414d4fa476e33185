// A fake of the host bridge (docs/bridge.md), injected into the page before any of its scripts
// (see fakeBridge.ts). It records every call, answers canned values, keeps event listeners the
// way the host does, emits events on request, and refuses by window label with the host's grant
// texts and grant table (read from the capability files by grants.ts). Plain JavaScript: it runs
// in the page as it stands. The page-side handle is `window.__lirnFake`; the options come in
// `window.__LIRN_FAKE_OPTIONS__`.
(function () {
function installFakeBridge(options) {
  // Command key → the window-label patterns granted it, from the host's capability files.
  const grants = new Map(Object.entries(options.grants));
  const matches = (pattern, label2) => pattern.endsWith("*") ? label2.startsWith(pattern.slice(0, -1)) : pattern === label2;
  const label = options.label;
  const answers = new Map(Object.entries(options.answers ?? {}));
  const windows = [label, ...options.windows ?? []];
  const calls = [];
  const listeners = /* @__PURE__ */ new Map();
  let sink = null;
  let nextId = 1;
  const deliver = (event, payload, to) => {
    const wire = JSON.stringify(payload ?? null);
    for (const [id, listener] of [...listeners]) {
      if (listener.event !== event) continue;
      const reaches = to === void 0 || listener.target.kind === "Any" && to === label || listener.target.kind === "WebviewWindow" && listener.target.label === to;
      if (reaches) setTimeout(() => sink?.({ event, id, payload: JSON.parse(wire), windowLabel: label }), 0);
    }
  };
  const builtIn = (cmd, args) => {
    switch (cmd) {
      case "event:listen": {
        const id = nextId++;
        listeners.set(id, { event: String(args.event), target: args.target ?? { kind: "Any" } });
        return id;
      }
      case "event:unlisten":
        listeners.delete(Number(args.eventId));
        return null;
      case "event:emit":
        deliver(String(args.event), args.payload);
        return null;
      case "event:emit_to":
        deliver(String(args.event), args.payload, String(args.target));
        return null;
      case "window:get_all_windows":
        return [...windows];
      case "window:is_visible":
      case "window:is_focused":
      case "window:is_enabled":
      case "window:is_closable":
      case "window:is_resizable":
        return windows.includes(String(args.label));
      case "webview:create_webview_window": {
        const created = String(args.options?.label ?? "");
        if (!windows.includes(created)) windows.push(created);
        deliver("lirn://created", null, created);
        return null;
      }
      case "window:close": {
        const index = windows.indexOf(String(args.label));
        if (index > 0) windows.splice(index, 1);
        return null;
      }
      case "api_startup_status":
        return { phase: "ready", error: null };
      default:
        return cmd.startsWith("window:is_") ? false : null;
    }
  };
  const fake = {
    calls,
    answer(cmd, answer) {
      if (answer === null) answers.delete(cmd);
      else answers.set(cmd, answer);
    },
    emit: deliver,
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args)
  };
  const bridge = {
    label,
    capabilities: Object.freeze({ ...options.capabilities ?? {} }),
    async invoke(cmd, args = {}) {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args)), at: Date.now() });
      const patterns = grants.get(cmd);
      if (!patterns) throw `Command ${cmd} not found`;
      if (!patterns.some((p) => matches(p, label))) throw `Command ${cmd} not allowed by ACL`;
      const canned = answers.get(cmd);
      if (canned) {
        if (canned.error !== void 0) throw canned.error;
        return canned.value;
      }
      return builtIn(cmd, args);
    },
    onEvent(next) {
      sink = next;
    }
  };
  Object.defineProperty(window, "__LIRN_BRIDGE__", { value: bridge, configurable: true });
  Object.defineProperty(window, "__lirnFake", { value: fake, configurable: true });
}
installFakeBridge(window.__LIRN_FAKE_OPTIONS__);
})();
