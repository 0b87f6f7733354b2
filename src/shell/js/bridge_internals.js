// The page side of the bridge's channel: invoke(command, args) returns a
// promise that the shell settles. Later page scripts build on this.
(() => {
  const pending = new Map();
  let nextId = 1;

  document.addEventListener("quorvi-bridge-reply", (event) => {
    let reply;
    try {
      reply = JSON.parse(event.detail);
    } catch {
      return;
    }
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(reply.error);
  });

  function invoke(command, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      document.dispatchEvent(
        new CustomEvent("quorvi-bridge-call", { detail: JSON.stringify({ id, command, args }) }));
    });
  }

  Object.defineProperty(window, "__quorviInvoke", { value: invoke });
})();
