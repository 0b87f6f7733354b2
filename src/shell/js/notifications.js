// The page's Web Notifications API, answered by the desktop's notification
// service: notifications become system notifications.
(() => {
  const invoke = window.__quorviInvoke;
  let permission = "default";

  function Notification(title, options) {
    const settings = options || {};
    settings.title = title;
    Object.freeze(settings);
    invoke("notification.notify", { options: settings }).catch(() => {});
  }

  Object.defineProperty(Notification, "permission", {
    enumerable: true,
    get: () => permission,
    set: () => {
      throw new Error("Readonly property");
    },
  });

  Notification.requestPermission = () =>
    invoke("notification.request_permission", {}).then((answer) => {
      permission = answer === "prompt" || answer === "prompt-with-rationale" ? "default" : answer;
      return answer;
    });

  Object.defineProperty(window, "Notification", { value: Notification, writable: true, configurable: true });

  if (permission === "default") {
    invoke("notification.is_permission_granted", {}).then(
      (granted) => {
        if (permission === "default") permission = granted === true ? "granted" : granted === false ? "denied" : "default";
      },
      () => {});
  }
})();
