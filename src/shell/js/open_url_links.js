// Control- or Shift-clicks on links, and clicks on links meant for a new
// window that nothing else took, open in the desktop's default handler
// through the open-URL service.
(() => {
  const invoke = window.__quorviInvoke;
  const schemes = ["http:", "https:", "mailto:", "tel:"];

  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof Node && node.nodeName.toUpperCase() === "A");
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    invoke("opener.open_url", { url: url.toString() }).catch(() => {});
  });
})();
