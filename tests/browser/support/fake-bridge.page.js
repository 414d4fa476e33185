// A fake of the host bridge (docs/bridge.md), injected into the page before any of its scripts
// (see fakeBridge.ts). It records every call, answers canned values, keeps event listeners the
// way the host does, emits events on request, and refuses by window label with the grant texts
// of the host. Plain JavaScript: it runs in the page as it stands. The page-side handle is
// `window.__lirnFake`; the options come in `window.__LIRN_FAKE_OPTIONS__`.
(function () {
function installFakeBridge(options) {
  const HOST_COMMANDS = {
    main: [
      "api_startup_error",
      "api_startup_status",
      "debug_focus_probe",
      "debug_mouse_capture",
      "focus_main_window",
      "library_sync_fs_scope",
      "main_window_drag_cancel",
      "main_window_follow_drag",
      "main_window_set_custom_drag",
      "open_logs_dir",
      "persist_startup_theme_hint",
      "primary_mouse_down",
      "send_download_watch_notification",
      "snip_overlay_cancel",
      "snip_overlay_start",
      "snip_pin_close_all",
      "snip_pin_set_hidden_for_capture",
      "snip_pin_show"
    ],
    "notebook-*": ["notebook_adjust_width_by"],
    "snip-overlay": ["snip_pin_close_all", "snip_pin_set_hidden_for_capture", "snip_pin_show"],
    "project-mode-*": ["primary_mouse_down"]
  };
  const ALL = ["main", "notebook-*", "doc-center", "debug-tools", "snip-pin-*", "snip-overlay", "project-mode-*"];
  const MNCDP = ["main", "notebook-*", "doc-center", "debug-tools", "snip-pin-*"];
  const w = (...ops) => ops.map((op) => `window:${op}`);
  const OPERATIONS = [
    [
      [
        ...w("get_all_windows", "inner_position", "outer_position", "inner_size", "outer_size", "current_monitor"),
        ...w("primary_monitor", "available_monitors", "monitor_from_point", "cursor_position", "scale_factor", "title"),
        ...w("theme", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen"),
        ...w("is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible"),
        ...w("activity_name", "scene_identifier", "internal_toggle_maximize"),
        ...w("close", "show", "set_focus", "unminimize", "set_background_color"),
        "event:emit",
        "event:listen"
      ],
      ALL
    ],
    [["event:emit_to"], ["main", "notebook-*", "doc-center", "debug-tools", "snip-pin-*", "snip-overlay"]],
    [["event:unlisten"], MNCDP],
    [
      [
        "app:name",
        "app:version",
        "app:identifier",
        "app:framework_version",
        "app:bundle_type",
        "app:supports_multiple_windows",
        "app:register_listener",
        "app:remove_listener",
        "path:resolve_directory",
        "path:resolve",
        "path:join",
        "path:normalize",
        "path:dirname",
        "path:basename",
        "path:extname",
        "path:is_absolute",
        "resources:close",
        "webview:get_all_webviews",
        "webview:webview_position",
        "webview:webview_size",
        "webview:internal_toggle_devtools"
      ],
      MNCDP
    ],
    [["window:create", "webview:create_webview_window"], ["main", "doc-center", "snip-pin-*", "snip-overlay", "project-mode-*"]],
    [w("set_position"), ["main", "notebook-*", "debug-tools", "snip-pin-*", "snip-overlay", "project-mode-*"]],
    [w("set_size"), ["main", "notebook-*", "snip-pin-*", "snip-overlay", "project-mode-*"]],
    [w("set_theme"), ["main", "notebook-*", "doc-center", "debug-tools", "project-mode-*"]],
    [["webview:set_webview_background_color"], ["main", "doc-center", "debug-tools", "snip-overlay"]],
    [w("set_always_on_top", "set_shadow"), ["main", "snip-pin-*", "snip-overlay", "project-mode-*"]],
    [w("hide"), ["main", "snip-pin-*", "snip-overlay"]],
    [w("set_title"), ["notebook-*", "doc-center", "debug-tools"]],
    [w("start_dragging"), ["main", "snip-pin-*", "project-mode-*"]],
    [w("center"), ["main", "debug-tools"]],
    [w("set_ignore_cursor_events"), ["snip-overlay", "project-mode-*"]],
    [w("set_min_size"), ["notebook-*", "project-mode-*"]],
    [w("unmaximize"), ["main", "notebook-*"]],
    [w("maximize", "minimize", "toggle_maximize", "set_decorations"), ["main"]],
    [w("set_fullscreen"), ["snip-overlay"]],
    [w("set_max_size"), ["project-mode-*"]],
    [["dialog:open"], ["main", "doc-center"]],
    [["dialog:save"], ["main", "doc-center", "snip-pin-*"]],
    [["clipboard:write_image"], ["snip-pin-*"]],
    [["global-shortcut:register", "global-shortcut:unregister", "global-shortcut:is_registered"], ["main"]]
  ];
  const NOTIFICATION_OPS = [
    "is_permission_granted",
    "request_permission",
    "permission_state",
    "check_permissions",
    "notify",
    "show",
    "register_action_types",
    "register_listener"
  ].map((op) => `notification:${op}`);
  OPERATIONS.push([NOTIFICATION_OPS, ["main"]]);
  const matches = (pattern, label2) => pattern.endsWith("*") ? label2.startsWith(pattern.slice(0, -1)) : pattern === label2;
  const grants = /* @__PURE__ */ new Map();
  for (const [pattern, commands] of Object.entries(HOST_COMMANDS)) {
    for (const command of commands) grants.set(command, [...grants.get(command) ?? [], pattern]);
  }
  for (const [ops, patterns] of OPERATIONS) for (const op of ops) grants.set(op, [...grants.get(op) ?? [], ...patterns]);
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
