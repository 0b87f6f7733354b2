// The shell-open service's namespace on the page bridge.
(() => {
  const desktop = window.QuorviDesktop;
  if (!desktop) return;
  desktop.shell = {
    open: (path, program) => desktop.invoke("shell.open", { path, with: program }),
  };
})();
