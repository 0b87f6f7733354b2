"""End-to-end harness: the real binary on a virtual display, a stand-in for
the hosted application over HTTPS, and helpers to steer the page and look
at the window. Runs inside sandbox.sh, which provides the hosts file and
the test CA."""

import json
import os
import queue
import shlex
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

HERE = Path(__file__).resolve().parent
BINARY = os.environ.get("QUORVI_BINARY", str(HERE.parents[1] / "build/debug/src/quorvi"))
ARTIFACTS = Path(os.environ.get("QUORVI_ARTIFACTS", HERE.parents[1] / "build/test-artifacts"))
STAND_IN_PAGE = (HERE / "stand_in_app.html").read_bytes()


def browse(task):
    """Runs tests/browser/browse.mjs in headless Chromium and returns its JSON report."""
    completed = subprocess.run(["node", str(HERE.parent / "browser/browse.mjs"), json.dumps(task)],
                               capture_output=True, text=True, timeout=120)
    if completed.returncode != 0:
        raise RuntimeError(f"browser failed: {completed.stderr}")
    report = json.loads(completed.stdout.strip().splitlines()[-1])
    if "failure" in report:
        raise RuntimeError(f"browser failed: {report['failure']}")
    return report


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise TimeoutError(f"timed out after {timeout} s waiting for {what}")


class StandInServer:
    """The hosted application: serves the stand-in page on every path, records
    each request, and relays commands to the page, which polls for them."""

    def __init__(self, port=443, tls=True):
        self.requests = []
        self.reports = []
        self._commands = {}  # page id -> queue of commands for that page
        self._results = {}
        self._lock = threading.Condition()
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _reply(self, status, body, content_type="application/json", headers=()):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

            def _body(self):
                length = int(self.headers.get("Content-Length", 0))
                return json.loads(self.rfile.read(length) or b"null")

            def do_GET(self):
                with server._lock:
                    server.requests.append(("GET", self.path, self.headers.get("Host")))
                if self.path.startswith("/__test/command?page="):
                    try:
                        command = server._queue_for(self.path.split("=", 1)[1]).get(timeout=1)
                    except queue.Empty:
                        command = {}
                    return self._reply(200, json.dumps(command).encode())
                if self.path.startswith("/o/oauth2/auth"):
                    # The sign-in provider: the user signs in at once and goes back with a session.
                    query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
                    target = query["redirect_to"][0] + "#access_token=ROAD-ACCESS&refresh_token=ROAD-REFRESH" \
                                                       "&expires_in=3600&token_type=bearer"
                    server.requests.append(("PROVIDER", self.path, self.headers.get("Host")))
                    return self._reply(302, b"", "text/plain", headers=[("Location", target)])
                if self.path.startswith("/__test/echo-cookies"):
                    return self._reply(200, (self.headers.get("Cookie") or "").encode(), "text/plain")
                if self.path.startswith("/__test/set-cookie"):
                    return self._reply(200, b"{}", headers=[
                        ("Set-Cookie", "session=kept; Max-Age=86400; Path=/; Secure; HttpOnly; SameSite=Lax")])
                query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
                page = STAND_IN_PAGE
                if "head" in query:
                    # A test's own head script, to set the page up before anything else runs.
                    page = page.replace(b"<!--HEAD-->", b"<script>" + query["head"][0].encode() + b"</script>")
                self._reply(200, page, "text/html; charset=utf-8")

            def do_POST(self):
                body = self._body()
                with server._lock:
                    if self.path == "/__test/report":
                        server.reports.append(body)
                    elif self.path == "/__test/result":
                        server._results[body["id"]] = body
                    server._lock.notify_all()
                self._reply(200, b"{}")

        class QuietServer(ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                pass  # a browser that goes away mid-request is no error here

        self._http = QuietServer(("127.0.0.1", port), Handler)
        self._http.daemon_threads = True
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(os.environ["QUORVI_TEST_CERT"], os.environ["QUORVI_TEST_KEY"])
            self._http.socket = context.wrap_socket(self._http.socket, server_side=True)
        self._thread = threading.Thread(target=self._http.serve_forever, daemon=True)
        self._thread.start()

    def stop(self):
        self._http.shutdown()
        self._http.server_close()

    def _queue_for(self, page):
        with self._lock:
            return self._commands.setdefault(page, queue.Queue())

    def run_in_page(self, script, timeout=20, page_prefix="https://quorvi.app/", frame=False):
        """Runs `script` as the body of an async function in the top-level page
        (or the frame) that loaded last from an address that starts with
        `page_prefix` (by default the app window's product page), and returns
        its result."""
        with self._lock:
            pages = [r["page"] for r in self.reports
                     if r["event"] == "loaded" and r["href"].startswith(page_prefix) and r["top"] != frame]
        if not pages:
            raise RuntimeError("no page has loaded")
        command_id = uuid.uuid4().hex
        self._queue_for(pages[-1]).put({"id": command_id, "script": script})
        with self._lock:
            if not self._lock.wait_for(lambda: command_id in self._results, timeout):
                raise TimeoutError(f"the page did not run: {script}")
            result = self._results.pop(command_id)
        if result.get("error"):
            raise RuntimeError(f"page script failed: {result['error']}")
        return result.get("result")

    def wait_for_report(self, predicate, timeout=30):
        with self._lock:
            found = self._lock.wait_for(lambda: next((r for r in self.reports if predicate(r)), None), timeout)
        if not found:
            raise TimeoutError(f"no such report from the page; reports: {self.reports}")
        return found


class Display:
    """Xvfb with a window manager, so that size hints are enforced as on a desktop."""

    def __init__(self):
        # Xvfb picks a free display number and writes it to the pipe.
        self._xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.number = int(self._xvfb.stdout.readline())
        self.name = f":{self.number}"
        self._window_manager = subprocess.Popen(["openbox", "--sm-disable"], env={**os.environ, "DISPLAY": self.name},
                                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, *command):
        return subprocess.run(command, env={**os.environ, "DISPLAY": self.name}, capture_output=True, text=True,
                              timeout=30).stdout

    def stop(self):
        for process in (self._window_manager, self._xvfb):
            process.terminate()
            process.wait(timeout=10)


class App:
    """The shipped binary with its own home and XDG folders and its own session bus."""

    def __init__(self, display, home=None, bus_services=()):
        """`bus_services`: commands started beside the app on its private session bus."""
        self.display = display
        self.bus_services = list(bus_services)
        self.home = Path(home or tempfile.mkdtemp(prefix="quorvi-home."))
        self.stdout_path = self.home / "stdout.log"
        self.stderr_path = self.home / "stderr.log"
        self.process = None

    def environment(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "WAYLAND"))}
        env.update(HOME=str(self.home), XDG_DATA_HOME=str(self.home / "data"), XDG_CACHE_HOME=str(self.home / "cache"),
                   XDG_CONFIG_HOME=str(self.home / "config"), XDG_RUNTIME_DIR=str(self.home / "runtime"),
                   GTK_OVERLAY_SCROLLING="0", NO_AT_BRIDGE="1")
        if self.display:
            env["DISPLAY"] = self.display.name
        else:
            env.pop("DISPLAY", None)
        return env

    def install_url_recorder(self):
        """Registers a stand-in for the default browser, mail program,
        telephone handler and file manager, which records each URL it is
        asked to open."""
        applications = self.home / "data/applications"
        applications.mkdir(parents=True, exist_ok=True)
        recorder = self.home / "record-url.sh"
        recorder.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened_path}"\n')
        recorder.chmod(0o755)
        types = [f"x-scheme-handler/{s}" for s in ("http", "https", "mailto", "tel")] + ["inode/directory"]
        (applications / "url-recorder.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=URL recorder\nNoDisplay=true\n"
            f"Exec={recorder} %u\nMimeType=" + "".join(f"{t};" for t in types) + "\n")
        config = self.home / "config"
        config.mkdir(parents=True, exist_ok=True)
        (config / "mimeapps.list").write_text(
            "[Default Applications]\n" + "".join(f"{t}=url-recorder.desktop\n" for t in types))
        return self

    def install_system_browser(self, screenshot):
        """Registers tests/e2e/system_browser.py, which opens URLs in headless
        Chromium, as the default browser."""
        applications = self.home / "data/applications"
        applications.mkdir(parents=True, exist_ok=True)
        types = ("x-scheme-handler/http", "x-scheme-handler/https")
        (applications / "system-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=System browser\nNoDisplay=true\n"
            f"Exec={shlex.quote(sys.executable)} {HERE / 'system_browser.py'} {self.opened_path} {screenshot} %u\n"
            "MimeType=" + "".join(f"{t};" for t in types) + "\n")
        config = self.home / "config"
        config.mkdir(parents=True, exist_ok=True)
        (config / "mimeapps.list").write_text(
            "[Default Applications]\n" + "".join(f"{t}=system-browser.desktop\n" for t in types))
        return self

    def browser_reports(self):
        path = Path(str(self.opened_path) + ".browser.json")
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []

    @property
    def opened_path(self):
        return self.home / "opened-urls.txt"

    def opened_urls(self):
        return self.opened_path.read_text().splitlines() if self.opened_path.exists() else []

    def start(self):
        (self.home / "runtime").mkdir(parents=True, exist_ok=True, mode=0o700)
        with open(self.stdout_path, "ab") as stdout, open(self.stderr_path, "ab") as stderr:
            services = "".join(f"{shlex.join(service)} & " for service in self.bus_services)
            self.process = subprocess.Popen(["dbus-run-session", "--", "sh", "-c", f'{services}exec "$0"', BINARY],
                                            env=self.environment(), stdout=stdout, stderr=stderr,
                                            start_new_session=True)
        return self

    def stdout(self):
        return self.stdout_path.read_text(errors="replace")

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def window(self):
        """The X id of the main window, once it is mapped."""
        def find():
            ids = self.display.run("xdotool", "search", "--onlyvisible", "--name", "^Quorvi$").split()
            return ids[0] if ids else None
        return wait_until(find, 30, "the Quorvi window")

    def inner_size(self):
        info = self.display.run("xwininfo", "-id", self.window())
        values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return int(values["Width"]), int(values["Height"])

    def screenshot(self, name, page_server=None):
        """Saves the window as ARTIFACTS/name.png; with the page's stand-in
        server given, first waits until the page has painted a frame."""
        if page_server:
            page_server.run_in_page("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
            time.sleep(0.5)  # let the painted frame reach the X server
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        path = ARTIFACTS / f"{name}.png"
        subprocess.run(["import", "-display", self.display.name, "-window", self.window(), str(path)], check=True,
                       timeout=30)
        return path

    def key(self, combination):
        window = self.window()
        self.display.run("xdotool", "windowactivate", "--sync", window)
        self.display.run("xdotool", "key", "--clearmodifiers", combination)

    def wait(self, timeout=30):
        return self.process.wait(timeout=timeout)

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()

    def remove_home(self):
        shutil.rmtree(self.home, ignore_errors=True)


class DisplayTest(unittest.TestCase):
    """A virtual display and the stand-in hosted app, for a whole test class."""

    @classmethod
    def setUpClass(cls):
        cls.server = StandInServer()
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()
        cls.server.stop()

    def start_and_load(self, app):
        """Starts `app` and returns the report of the first page its window loads."""
        seen = len(self.server.reports)
        app.start()
        return wait_until(lambda: next((r for r in self.server.reports[seen:] if r["event"] == "loaded"), None), 30,
                          "the window's first page")


class WindowTest(DisplayTest):
    """One app window for a whole test class, first showing the stand-in
    product page. Subclasses may install the URL recorder or start services
    on the app's session bus."""

    record_urls = False
    bus_services = ()

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.app = App(cls.display, bus_services=cls.bus_services)
        cls.prepare_app(cls.app)
        cls.app.start()
        cls.server.wait_for_report(lambda r: r["event"] == "loaded")
        cls.current = ("https://quorvi.app/", cls.server)

    @classmethod
    def prepare_app(cls, app):
        """Sets up the app's home before it starts."""
        if cls.record_urls:
            app.install_url_recorder()

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        cls.app.remove_home()
        super().tearDownClass()

    def show(self, address, server=None):
        """Navigates the main window to `address` (served by `server`) and waits for the page."""
        server = server or self.server
        current_address, current_server = self.current
        if current_address == address:
            return
        seen = len(server.reports)
        # The delay lets the page answer this command before it goes away.
        current_server.run_in_page(f"setTimeout(() => location.href = {address!r}, 300)", page_prefix=current_address)
        wait_until(lambda: any(r["event"] == "loaded" and r["href"] == address for r in server.reports[seen:]), 20,
                   address)
        type(self).current = (address, server)

    def page(self, script, **kwargs):
        """Runs `script` in the page the main window shows."""
        address, server = self.current
        return server.run_in_page(script, page_prefix=address, **kwargs)

    def click(self, selector, modifiers=()):
        """A real pointer click, through the X server, on an element of the page."""
        spot = self.page(f"const r = document.querySelector({selector!r}).getBoundingClientRect();"
                         "return {x: r.x + r.width / 2, y: r.y + r.height / 2, inner: window.innerHeight};")
        info = self.display.run("xwininfo", "-id", self.app.window())
        values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        left, top, height = (int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Height"))
        # The web view fills the window below the menu bar.
        x, y = left + round(spot["x"]), top + height - spot["inner"] + round(spot["y"])
        # --sync waits for the pointer to move, so it must not start where it ends.
        self.display.run("xdotool", "mousemove", "0", "0")
        self.display.run("xdotool", "mousemove", "--sync", str(x), str(y))
        for key in modifiers:
            self.display.run("xdotool", "keydown", key)
        self.display.run("xdotool", "click", "1")
        for key in reversed(modifiers):
            self.display.run("xdotool", "keyup", key)
