// The page bridge: window.QuorviDesktop.invoke(command, args), and one
// namespace per service. Every call passes the shell's permission check.
(() => {
  const invoke = window.__quorviInvoke;
  const call = (command) => (args = {}) => invoke(command, args);
  const desktop = {
    invoke: (command, args = {}) => invoke(command, args),
    app: {
      getName: call("app.name"),
      getVersion: call("app.version"),
      getIdentifier: call("app.identifier"),
      getShellVersion: call("app.shell_version"),
    },
    window: {
      title: call("window.title"),
      innerSize: call("window.inner_size"),
      outerSize: call("window.outer_size"),
      isMaximized: call("window.is_maximized"),
      isFullscreen: call("window.is_fullscreen"),
      isFocused: call("window.is_focused"),
    },
  };
  Object.defineProperty(window, "QuorviDesktop", { value: desktop, writable: true, configurable: true });
})();
