"""Headless Chromium driven over the DevTools protocol, and a local file server.

Chromium is Debian's, started here with --remote-debugging-pipe: commands go
to its file descriptor 3 and answers come from its descriptor 4, as JSON
messages ended by a NUL byte, so no WebSocket client is needed. Every wait is
bounded, and the browser and the server are stopped on the way out.
"""

import functools
import http.server
import json
import os
import select
import shutil
import subprocess
import tempfile
import threading
import time


class BrowserError(Exception):
    pass


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".flight": "text/plain", ".txt": "text/plain"})

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass


class FileServer:
    """Serves one folder on 127.0.0.1, on a free port, from a thread, and
    keeps the paths asked for in `requests` and each answer, as (path, HTTP
    status), in `answers`."""

    def __init__(self, folder):
        self.folder = folder
        self.requests = []
        self.answers = []
        log = self.requests
        answers = self.answers

        class Handler(QuietHandler):
            def do_GET(self):
                log.append(self.path.split("?")[0])
                super().do_GET()

            def log_request(self, code="-", size="-"):
                answers.append((self.path.split("?")[0], int(code)))

        handler = functools.partial(Handler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def _keep_descriptors_3_and_4_taken():
    """Chromium's pipe is on its descriptors 3 and 4, which the child makes by
    dup2 from the pipes' own descriptors. From a plain shell 3 and 4 are free,
    the pipes would land on them, and a dup2 of a descriptor onto itself
    leaves it closed across exec: so they are taken here first (by the null
    device, never passed on), when nothing holds them (make's jobserver
    does)."""
    for fd in (3, 4):
        try:
            os.fstat(fd)
        except OSError:
            null = os.open(os.devnull, os.O_RDONLY)
            if null != fd:
                os.dup2(null, fd, inheritable=False)
                os.close(null)


class Chromium:
    """One headless browser with one page, attached in flat session mode."""

    def __init__(self, width=1000, height=700, timeout=30.0, extra_flags=()):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="flyover-chromium-")
        _keep_descriptors_3_and_4_taken()
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def wire_pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe",
             "--user-data-dir=" + self.profile, "--no-first-run", "--no-default-browser-check",
             "--disable-extensions", "--disable-background-networking", "--mute-audio",
             "--window-size=%d,%d" % (width, height)] + list(extra_flags) + ["about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            # The pipes are made non-inheritable; only their copies on 3 and 4,
            # made in the child, survive the exec.
            preexec_fn=wire_pipes, close_fds=False)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.requested_urls = []
        self.session = None
        try:
            target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)
            attached = self.call("Target.attachToTarget",
                                 {"targetId": target["targetId"], "flatten": True}, session=False)
            self.session = attached["sessionId"]
            self.call("Page.enable")
            self.call("Runtime.enable")
            self.call("Browser.setDownloadBehavior", {"behavior": "deny"}, session=False)
        except Exception:
            self.close()
            raise

    def close(self):
        if self.process.poll() is None:
            try:
                self.call("Browser.close", session=False)
            except Exception:
                pass
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for fd in (self.to_browser, self.from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("no answer from chromium in time")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise BrowserError("chromium closed its pipe (exit code %s)" % self.process.poll())
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session is not None:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise BrowserError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            # Of the events only the page's requests are kept (once the
            # Network domain is enabled), from the network or a cache alike.
            if answer.get("method") == "Network.requestWillBeSent":
                self.requested_urls.append(answer["params"]["request"]["url"])

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in result:
            raise BrowserError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def wait_for(self, expression, timeout=None, interval=0.05):
        """Polls until `expression` is truthy; returns its value."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError("timed out waiting for " + expression)
            time.sleep(interval)

    def key(self, key, code, down, vk):
        self.call("Input.dispatchKeyEvent", {
            "type": "keyDown" if down else "keyUp", "key": key, "code": code,
            "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk})

    def mouse(self, kind, x, y, buttons=1):
        self.call("Input.dispatchMouseEvent", {
            "type": kind, "x": x, "y": y, "button": "left", "buttons": buttons,
            "clickCount": 1})

    def wheel(self, x, y, delta_x, delta_y):
        self.call("Input.dispatchMouseEvent", {
            "type": "mouseWheel", "x": x, "y": y, "deltaX": delta_x, "deltaY": delta_y})

    def screenshot(self):
        import base64
        return base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"})["data"])
