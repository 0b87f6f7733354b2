// The shell's end of the page bridge. It runs in a script world of its own,
// in the top-level document only: the page's scripts and frames cannot reach
// the native handler, only this relay can. Calls arrive as DOM events whose
// detail is JSON text; each answer goes back the same way. Scripts of the
// two worlds start in no fixed order, so the relay says when it listens.
(() => {
  const handler = window.webkit.messageHandlers.quorviBridge;
  const answer = (reply) =>
    document.dispatchEvent(new CustomEvent("quorvi-bridge-reply", { detail: JSON.stringify(reply) }));

  document.addEventListener("quorvi-bridge-call", (event) => {
    if (typeof event.detail !== "string") return;
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (typeof call !== "object" || call === null || typeof call.command !== "string") return;
    // The calling document's address comes from here, not from the page.
    const message = JSON.stringify({ command: call.command, args: call.args ?? {}, page: location.href });
    handler.postMessage(message).then(
      (reply) => answer({ id: call.id, ...JSON.parse(reply) }),
      (error) => answer({ id: call.id, ok: false, error: String(error && error.message ? error.message : error) }));
  });

  const ready = () => document.dispatchEvent(new CustomEvent("quorvi-bridge-ready"));
  document.addEventListener("quorvi-bridge-hello", ready);
  ready();
})();
