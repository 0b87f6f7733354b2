// The page side of the bridge's channel: invoke(command, args) returns a
// promise that the shell settles. Later page scripts build on this. Calls
// wait until the shell's relay has said that it listens.
(() => {
  const pending = new Map();
  let nextId = 1;
  let relayReady = false;
  const waiting = [];

  const send = (call) =>
    document.dispatchEvent(new CustomEvent("quorvi-bridge-call", { detail: JSON.stringify(call) }));

  document.addEventListener("quorvi-bridge-ready", () => {
    relayReady = true;
    waiting.splice(0).forEach(send);
  });
  document.dispatchEvent(new CustomEvent("quorvi-bridge-hello"));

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
      const call = { id, command, args };
      if (relayReady) send(call);
      else waiting.push(call);
    });
  }

  Object.defineProperty(window, "__quorviInvoke", { value: invoke });
})();
