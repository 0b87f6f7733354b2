// Printing from a page goes through the bridge like any other native call.
(() => {
  const invoke = window.__quorviInvoke;
  window.print = function print() {
    invoke("webview.print", {}).catch(() => {});
  };
})();
