// The notification service's namespace on the page bridge.
(() => {
  const desktop = window.QuorviDesktop;
  if (!desktop) return;
  desktop.notification = {
    notify: (options) => desktop.invoke("notification.notify", { options }),
    isPermissionGranted: () => desktop.invoke("notification.is_permission_granted", {}),
    requestPermission: () => desktop.invoke("notification.request_permission", {}),
  };
})();
