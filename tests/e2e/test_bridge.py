"""Only the product's own pages in the main window reach native operations
through the page bridge, and the opening services keep to their scopes."""

import tempfile
import time
import unittest
from pathlib import Path

from harness import StandInServer, WindowTest, wait_until

ACL = "Command {} not allowed by ACL"
REVEALED = Path(tempfile.mkdtemp(prefix="quorvi-reveal.")) / "summary.txt"


class BridgeTest(WindowTest):
    record_urls = True

    @classmethod
    def setUpClass(cls):
        cls.other_port = StandInServer(port=8443)
        cls.plain_http = StandInServer(port=80, tls=False)
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.other_port.stop()
        cls.plain_http.stop()

    def setUp(self):
        self.app.opened_path.unlink(missing_ok=True)
        self.show("https://quorvi.app/")

    def invoke(self, command, args, page="https://quorvi.app/", server=None):
        """Calls the bridge from the page at `page`; the result, or the rejection text."""
        script = ("try { return {ok: await window.QuorviDesktop.invoke(%r, %s)}; }"
                  " catch (e) { return {error: String(e)}; }") % (command, json_text(args))
        return (server or self.server).run_in_page(script, page_prefix=page)

    def assert_nothing_opened(self):
        time.sleep(1)  # a launch would have reached the recorder by now
        self.assertEqual(self.app.opened_urls(), [])

    def test_an_own_page_opens_a_url_in_the_default_browser(self):
        self.assertEqual(self.invoke("opener.open_url", {"url": "https://example.org/a?b=1"}), {"ok": None})
        wait_until(lambda: self.app.opened_urls(), 10, "the default browser")
        time.sleep(0.5)
        self.assertEqual(self.app.opened_urls(), ["https://example.org/a?b=1"])
        self.assertEqual(self.invoke("window.title", {}), {"ok": "Quorvi"})

    def test_remote_pages_and_refused_operations_are_turned_away(self):
        # Operations the grant leaves out, from an own page.
        for command, args in [("window.set_size", {"width": 300, "height": 200}), ("window.close", {}),
                              ("window.set_title", {"title": "Hacked"}), ("opener.open_path", {"path": "/etc"}),
                              ("shell.execute", {"program": "sh", "args": ["-c", "touch /tmp/owned"]}),
                              ("webview.print", {}), ("no.such_command", {})]:
            self.assertEqual(self.invoke(command, args), {"error": ACL.format(command)}, command)
        self.assertEqual(self.app.inner_size(), (1200, 800))
        self.assertEqual(self.app.display.run("xdotool", "getwindowname", self.app.window()).strip(), "Quorvi")

        # The same granted call from pages that are not the product's own.
        for address, server in [("https://accounts.google.com/", self.server),
                                ("https://quorvi.app:8443/", self.other_port),
                                ("http://quorvi.app/", self.plain_http)]:
            self.show(address, server)
            result = self.invoke("opener.open_url", {"url": "https://example.org/"}, page=address, server=server)
            self.assertEqual(result, {"error": ACL.format("opener.open_url")}, address)
        self.assert_nothing_opened()

    def test_the_opening_services_keep_to_their_scopes(self):
        cases = [
            ("opener.open_url", {"url": "file:///etc/passwd"}, False),
            ("opener.open_url", {"url": "https://example.org/", "with": "firefox"}, False),
            ("opener.open_url", {"url": "javascript:alert(1)"}, False),
            ("opener.open_url", {"url": "http://example.org/plain"}, True),
            ("opener.open_url", {"url": "mailto:someone@example.org"}, True),
            ("opener.open_url", {"url": "tel:+34600000000"}, True),
            ("shell.open", {"path": "https://-x.example/"}, False),
            ("shell.open", {"path": "tel:1"}, False),
            ("shell.open", {"path": "/etc/passwd"}, False),
            ("shell.open", {"path": "https://example.org/", "with": "sh"}, False),
            ("shell.open", {"path": "https://\u00fcber.example/"}, True),
            ("shell.open", {"path": "tel:12"}, True),
            # No file manager answers on the test's bus: the folder opens instead.
            ("opener.reveal_items", {"paths": [str(REVEALED)]}, True),
            ("opener.reveal_items", {"paths": ["/nonexistent/folder/file"]}, False),
            ("opener.reveal_items", {"paths": ["relative/path"]}, False),
        ]
        expected = []
        for command, args, accepted in cases:
            result = self.invoke(command, args)
            if accepted:
                self.assertEqual(result, {"ok": None}, args)
                expected.append(args.get("url") or args.get("path") or str(REVEALED.parent))
            else:
                self.assertIn("error", result, args)
                self.assertNotIn("not allowed by ACL", result["error"], args)
        self.assertTrue(self.invoke("opener.open_url", {"url": "file:///x"})["error"].startswith(
            "Not allowed to open url file:///x"))
        wait_until(lambda: len(self.app.opened_urls()) >= len(expected), 10, "the default handlers")
        time.sleep(0.5)
        self.assertEqual(sorted(self.app.opened_urls()), sorted(expected))

    def test_frames_get_no_bridge(self):
        probe = ("return {bridge: typeof window.QuorviDesktop, channel: typeof window.__quorviInvoke,"
                 " handler: typeof (window.webkit && window.webkit.messageHandlers)}")
        # Frames load only from allowed hosts; accounts.google.com is one, and cross-origin.
        for frame in ("https://accounts.google.com/framed", "https://quorvi.app/framed"):
            self.server.run_in_page(f"const f = document.createElement('iframe'); f.src = {frame!r};"
                                    " document.body.appendChild(f);")
            self.server.wait_for_report(lambda r: r["event"] == "loaded" and r["href"] == frame)
            self.assertEqual(self.server.run_in_page(probe, page_prefix=frame, frame=True),
                             {"bridge": "undefined", "channel": "undefined", "handler": "undefined"}, frame)
            # Every route a frame can see: its own document, and the top window.
            self.server.run_in_page(
                "const call = JSON.stringify({id: 1, command: 'opener.open_url', args: {url: 'https://example.org/frame'}});"
                "document.dispatchEvent(new CustomEvent('quorvi-bridge-call', {detail: call}));"
                "top.postMessage(call, '*'); top.postMessage({command: 'opener.open_url', args: {url: 'https://example.org/frame'}}, '*');",
                page_prefix=frame, frame=True)
        self.assert_nothing_opened()

    def test_a_call_in_flight_is_judged_by_the_page_that_made_it(self):
        self.show("https://accounts.google.com/")
        self.server.run_in_page(
            "setTimeout(() => {"
            "  window.QuorviDesktop.invoke('opener.open_url', {url: 'https://example.org/in-flight'}).catch(() => {});"
            "  location.href = 'https://quorvi.app/';"
            "}, 300);", page_prefix="https://accounts.google.com/")
        type(self).current = ("https://quorvi.app/", self.server)
        time.sleep(1)
        self.assertEqual(self.server.run_in_page("return location.href"), "https://quorvi.app/")
        self.assert_nothing_opened()


def json_text(value):
    import json
    return json.dumps(value)


if __name__ == "__main__":
    unittest.main()
