// The open-URL service's namespace on the page bridge.
(() => {
  const desktop = window.QuorviDesktop;
  if (!desktop) return;
  desktop.opener = {
    openUrl: (url, program) => desktop.invoke("opener.open_url", { url, with: program }),
    revealItems: (paths) => desktop.invoke("opener.reveal_items", { paths }),
  };
})();
