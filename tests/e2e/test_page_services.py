"""What the page services add to the main window's pages: link clicks that
open in the default browser, web notifications as system notifications,
and print and new-window requests that never open anything in the app."""

import json
import time
import unittest

from harness import HERE, WindowTest, wait_until

OWN = "https://quorvi.app/"
REMOTE = "https://accounts.google.com/"

MAKE_LINK = """
  document.getElementById("probe-area")?.remove();
  const area = document.createElement("div");
  area.id = "probe-area";
  area.style = "position: fixed; left: 100px; top: 200px; font-size: 24px";
  area.innerHTML = %s;
  document.body.appendChild(area);
  return true;
"""


class PageServicesTest(WindowTest):
    record_urls = True
    notifications_log = HERE.parents[1] / "build" / "notifications.log"
    bus_services = [["/usr/bin/python3", str(HERE / "notification_server.py"), str(notifications_log)]]

    @classmethod
    def setUpClass(cls):
        cls.notifications_log.parent.mkdir(parents=True, exist_ok=True)
        cls.notifications_log.unlink(missing_ok=True)
        super().setUpClass()

    def setUp(self):
        self.app.opened_path.unlink(missing_ok=True)
        self.show(OWN)

    def opened_after_a_moment(self):
        time.sleep(1.5)  # a launch reaches the recorder well within this
        return self.app.opened_urls()

    def app_windows(self):
        return self.app.display.run("xdotool", "search", "--onlyvisible", "--class", "com.quorvi.app").split()

    def test_link_clicks(self):
        cases = [
            # page, link, modifiers, what opens in the default handler
            (OWN, '<a id="l" href="https://example.org/blank" target="_blank">link</a>', (), ["https://example.org/blank"]),
            (OWN, '<a id="l" href="https://example.org/nested" target="_blank"><b><i>nested</i></b></a>', (),
             ["https://example.org/nested"]),
            (REMOTE, '<a id="l" href="https://example.org/remote" target="_blank">link</a>', (), []),
            (OWN, '<a id="l" href="https://example.org/ctrl">link</a>', ("ctrl",), ["https://example.org/ctrl"]),
            (OWN, '<a id="l" href="https://example.org/shift">link</a>', ("shift",), ["https://example.org/shift"]),
            # Left to the web view, and so to the navigation policy, which keeps the window here.
            (OWN, '<a id="l" href="https://example.org/alt">link</a>', ("alt",), []),
            (OWN, '<a id="l" href="https://example.org/super">link</a>', ("super",), []),
            (OWN, '<a id="l" href="ftp://example.org/file" target="_blank">link</a>', (), []),
        ]
        for page, link, modifiers, opened in cases:
            with self.subTest(page=page, link=link, modifiers=modifiers):
                self.show(page)
                self.app.opened_path.unlink(missing_ok=True)
                self.page(MAKE_LINK % json.dumps(link))
                self.click("#l" if "<b>" not in link else "#l i", modifiers)
                self.assertEqual(self.opened_after_a_moment(), opened)
                # The window stays where it was, and never gets a second web view.
                self.assertEqual(self.page("return location.href"), page)
                self.assertEqual(len(self.app_windows()), 1)

    def test_frames_get_none_of_the_page_services(self):
        frame = "https://quorvi.app/framed"
        self.page(f"const f = document.createElement('iframe'); f.src = {frame!r}; document.body.appendChild(f);")
        self.server.wait_for_report(lambda r: r["event"] == "loaded" and r["href"] == frame)
        probe = """
          const link = document.createElement("a");
          link.href = "https://quorvi.app/#not-followed"; link.target = "_blank"; link.textContent = "x";
          document.body.appendChild(link);
          const click = new MouseEvent("click", {bubbles: true, cancelable: true, button: 0});
          link.dispatchEvent(click);
          link.remove();
          let throws = false;
          try { Notification.permission = "granted"; } catch (e) { throws = true; }
          return {bridge: typeof window.QuorviDesktop, linkTaken: click.defaultPrevented,
                  nativeNotification: String(Notification).includes("[native code]"), assignmentThrows: throws};
        """
        self.assertEqual(self.server.run_in_page(probe, page_prefix=frame, frame=True),
                         {"bridge": "undefined", "linkTaken": False, "nativeNotification": True,
                          "assignmentThrows": False})
        top = self.page(probe)
        self.assertEqual(top, {"bridge": "object", "linkTaken": True, "nativeNotification": False,
                               "assignmentThrows": True})
        # The top page's handler took the link and opened it.
        wait_until(lambda: self.app.opened_urls() == ["https://quorvi.app/#not-followed"], 10, "the taken link")

    def notifications(self, count):
        wait_until(lambda: self.notifications_log.exists() and
                   len(self.notifications_log.read_text().splitlines()) >= count, 10, "the notification server")
        return [json.loads(line) for line in self.notifications_log.read_text().splitlines()]

    def test_web_notifications_become_system_notifications(self):
        self.notifications_log.unlink(missing_ok=True)
        result = self.page("""
          const options = {body: "Body", sound: "message-new-instant"};
          const made = new Notification("Title", options);
          Notification(undefined, {body: "No title"});
          let error = null;
          try { Notification.permission = "denied"; } catch (e) { error = e.message; }
          return {title: options.title, frozen: Object.isFrozen(options), methods: Object.keys(made).length,
                  assignment: error, requested: await Notification.requestPermission()};
        """)
        self.assertEqual(result, {"title": "Title", "frozen": True, "methods": 0, "assignment": "Readonly property",
                                  "requested": "granted"})
        first, second = self.notifications(2)[:2]
        self.assertEqual(first, {"app_name": "Quorvi", "icon": "", "summary": "Title", "body": "Body",
                                 "hints": {"desktop-entry": "com.quorvi.app", "sound-name": "message-new-instant"}})
        self.assertEqual((second["summary"], second["body"]), ("Quorvi", "No title"))

    def test_permission_is_granted_shortly_after_load(self):
        self.page("setTimeout(() => location.reload(), 300)")
        seen = len(self.server.reports)
        wait_until(lambda: any(r["event"] == "loaded" for r in self.server.reports[seen:]), 20, "the reload")
        states = self.page("const first = Notification.permission;"
                           "await new Promise(r => setTimeout(r, 500)); return [first, Notification.permission];")
        self.assertEqual(states[1], "granted")
        # On a remote page the service is out of reach, so the state stays at "default".
        self.show(REMOTE)
        self.assertEqual(self.page("await new Promise(r => setTimeout(r, 500)); return Notification.permission"),
                         "default")

    def test_print_and_new_windows_open_nothing_in_the_app(self):
        self.page("window.print(); return true")
        time.sleep(1)
        self.assertEqual(len(self.app_windows()), 1)
        self.assertEqual(self.page("return document.readyState"), "complete")

        button = '<button id="l" onclick="window.open(\'https://example.org/popup\')">open</button>'
        for page, opened in [(OWN, ["https://example.org/popup"]), (REMOTE, [])]:
            with self.subTest(page=page):
                self.show(page)
                self.app.opened_path.unlink(missing_ok=True)
                self.page(MAKE_LINK % json.dumps(button))
                self.click("#l")
                self.assertEqual(self.opened_after_a_moment(), opened)
                self.assertEqual(len(self.app_windows()), 1)


class WithoutNotificationServerTest(WindowTest):
    def test_the_page_carries_on(self):
        self.assertEqual(self.page("new Notification('Nobody listens'); return 'carried on'"), "carried on")
        time.sleep(1)
        self.assertEqual(self.page("return Notification.permission"), "granted")
        self.assertIsNone(self.app.process.poll())


if __name__ == "__main__":
    unittest.main()
