"""The shipped binary starts, shows the hosted application in its one window
with the configured title and size limits, keeps the user's site data across
a restart, and quits cleanly."""

import unittest

from harness import App, DisplayTest, wait_until


class StartupTest(DisplayTest):
    def setUp(self):
        self.server.requests.clear()
        self.app = App(self.display)
        self.addCleanup(self.app.remove_home)
        self.addCleanup(self.app.stop)

    def test_window_opens_on_the_frontend_url_and_quits_with_status_0(self):
        report = self.start_and_load(self.app)
        self.assertEqual(report["href"], "https://quorvi.app/")
        self.assertEqual(self.server.requests[0], ("GET", "/", "quorvi.app"))

        self.assertEqual(self.app.display.run("xdotool", "getwindowname", self.app.window()).strip(), "Quorvi")
        self.assertEqual(self.app.inner_size(), (1200, 800))
        self.app.screenshot("startup-window", self.server)

        self.app.display.run("xdotool", "windowsize", "--sync", self.app.window(), "300", "200")
        width, height = self.app.inner_size()
        self.assertGreaterEqual(width, 800)
        self.assertGreaterEqual(height, 600)

        self.app.key("ctrl+q")
        self.assertEqual(self.app.wait(), 0)
        self.assertNotIn("Failed to setup app", self.app.stderr())

    def test_editing_shortcuts_reach_the_page_first(self):
        self.start_and_load(self.app)
        # A mind-map page with its own undo takes Ctrl+Z; the window's menu does not.
        self.server.run_in_page("window.undos = 0; document.addEventListener('keydown', (e) => {"
                                " if (e.ctrlKey && e.key === 'z') { undos++; e.preventDefault(); } });")
        self.app.key("ctrl+z")
        wait_until(lambda: self.server.run_in_page("return undos") == 1, 10, "the page's undo")
        self.assertIsNone(self.app.process.poll())

    def test_navigation_off_the_allow_list_is_refused_and_logged(self):
        self.start_and_load(self.app)
        self.server.run_in_page("setTimeout(() => { location.href = 'https://example.com/elsewhere'; }, 0);")
        # The page stays and still answers; the refusal is on standard output.
        self.assertEqual(self.server.run_in_page("return location.href"), "https://quorvi.app/")
        line = "[Quorvi] Blocked navigation to: https://example.com/elsewhere\n"
        self.assertIn(line, self.app.stdout())
        self.assertNotIn(("GET", "/elsewhere", "example.com"), self.server.requests)

    def test_site_data_and_cookies_survive_a_restart(self):
        self.start_and_load(self.app)
        self.server.run_in_page("localStorage.setItem('note', 'kept'); await fetch('/__test/set-cookie');"
                                "document.cookie = 'visible=kept; max-age=86400; path=/; secure';")
        self.app.key("ctrl+q")
        self.assertEqual(self.app.wait(), 0)

        again = App(self.display, home=self.app.home)
        self.addCleanup(again.stop)
        self.start_and_load(again)
        self.assertEqual(self.server.run_in_page("return localStorage.getItem('note')"), "kept")
        self.assertEqual(self.server.run_in_page("return document.cookie"), "visible=kept")
        # The HttpOnly cookie is not visible to the page, but it goes with requests.
        cookies = self.server.run_in_page(
            "return (await (await fetch('/__test/echo-cookies')).text())")
        self.assertIn("session=kept", cookies)

    def test_without_a_display_start_up_fails_with_101(self):
        app = App(display=None).start()
        self.addCleanup(app.remove_home)
        self.assertEqual(app.wait(), 101)
        self.assertIn("error while running Quorvi", app.stderr())


if __name__ == "__main__":
    unittest.main()
