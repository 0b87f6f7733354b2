// Links meant for a new window open in the desktop's default handler through
// the shell-open service; the page itself stays where it is.
(() => {
  const invoke = window.__quorviInvoke;
  const schemes = ["http://", "https://", "mailto:", "tel:"];

  function onClick(event) {
    let element = event.target;
    while (element && !(element.nodeType === Node.ELEMENT_NODE && element.matches("a"))) {
      element = element.parentElement;
    }
    if (!element) return;
    const href = element.href;
    if (!href || !schemes.some((scheme) => href.startsWith(scheme)) || element.target !== "_blank") return;
    event.preventDefault();
    invoke("shell.open", { path: href }).catch(() => {});
  }

  function install() {
    if (document.body) document.body.addEventListener("click", onClick);
  }

  if (document.readyState === "interactive" || document.readyState === "complete") install();
  else document.addEventListener("DOMContentLoaded", install);
})();
