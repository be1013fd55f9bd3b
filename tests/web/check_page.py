#!/usr/bin/python3
"""The web page in a real browser: the same frames as flyover, and a page that works.

    check_page.py BUILD_WEB FLYOVER FLIGHTS

BUILD_WEB is the web build's folder, whose site/ is the page as deployed
(index.html, flyover.js, flyover.wasm, flyover-simd.wasm, favicon.svg and
flights/keys.txt), FLYOVER the native flyover, FLIGHTS tests/flights/.
Serves the page and the flights on 127.0.0.1 and drives Debian's headless
Chromium:

- the site: site/ holds those files and nothing else; served as it is, as
  README.md says, README's check-mode example gives flyover's frames, and no
  request of the page's is answered with an error (no /favicon.ico); the
  picture has an accessible name;
- exactness: the check mode's CRC-32 of every frame, for several seeds and
  flights, in the scalar and the SIMD build, against the CRC-32s (zlib's) of
  `flyover record --raw` of the same flights; the page's palette against the
  one in flyover's PNG;
- the flight script reader, flyover's own compiled to WebAssembly: odd but
  valid scripts fly the same frames, and bad ones are refused with flyover's
  own error line, so the WebAssembly build reads as the native one does;
- the page: only its own files are fetched, flights too (from its own
  site, at most 64 MiB); arrow keys, Space, N, R and the
  mouse act as in flyover's window; a recorded flight replays to the same
  frames in flyover; a bad seed gives a visible message; the picture is 4:3
  with bars; a screenshot of the page is written to BUILD_WEB;
- the size of the page, gzip-compressed, and its time per frame (printed).
"""

import base64
import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import BrowserError, Chromium, FileServer  # noqa: E402

FRAME_BYTES = 64000
PAGE_FILES = ["index.html", "flyover.js", "flyover.wasm", "flyover-simd.wasm"]
# What `make web` puts in site/: the page, its icon, and the flight that
# README's check-mode example flies.
SITE_FILES = sorted(PAGE_FILES + ["favicon.svg", "flights/keys.txt"])
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAX_GZIP_BYTES = 150 * 1024

failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what, flush=True)


def ok(before, what):
    """Reports a group of checks as passed when none of them failed."""
    if len(failures) == before:
        print("ok: " + what, flush=True)


def native_crcs(flyover, seed, frames, script, cwd):
    with tempfile.TemporaryDirectory() as out:
        raw = os.path.join(out, "frames.raw")
        command = [flyover, "record", "--seed", str(seed), "--frames", str(frames), "--raw", raw]
        if script is not None:
            command += ["--script", script]
        subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        data = open(raw, "rb").read()
    return ["%08x" % zlib.crc32(data[i:i + FRAME_BYTES]) for i in range(0, len(data), FRAME_BYTES)]


def script_crcs(flyover, script, extra=()):
    """The CRC-32s of `flyover record --script SCRIPT --raw`, the script's own
    seed and length."""
    with tempfile.TemporaryDirectory() as out:
        raw = os.path.join(out, "frames.raw")
        subprocess.run([flyover, "record", "--script", script, "--raw", raw] + list(extra),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120)
        data = open(raw, "rb").read()
    return ["%08x" % zlib.crc32(data[i:i + FRAME_BYTES]) for i in range(0, len(data), FRAME_BYTES)]


def expand_steps(lines):
    """The step lines of a flight script, each "*N" written out N times."""
    steps = []
    for line in lines:
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        times = int(words.pop()[1:]) if words[-1].startswith("*") else 1
        steps += [" ".join(words)] * times
    return steps


def link_parts(link):
    """A link's seed and the flight text it carries."""
    settings = dict(part.partition("=")[::2] for part in link.split("#", 1)[1].split("&"))
    data = settings["f"]
    text = zlib.decompress(base64.urlsafe_b64decode(data + "=" * (-len(data) % 4)), -15)
    return settings.get("v"), settings.get("seed"), text.decode()


def native_error(flyover, script, cwd):
    """flyover's one-line complaint about a script, without its "flyover: "."""
    with tempfile.TemporaryDirectory() as out:
        done = subprocess.run([flyover, "record", "--script", script, "--raw",
                               os.path.join(out, "frames.raw")],
                              cwd=cwd, capture_output=True, text=True, timeout=120)
    if done.returncode == 0:
        return None
    line = done.stderr.strip().splitlines()[-1]
    return line[len("flyover: "):] if line.startswith("flyover: ") else line


loads = 0


def open_page(browser, server, address, base=None):
    """Loads the page afresh (a new query each time: a change of the address
    after '#' alone would not reload it), from the server or from `base`."""
    global loads
    loads += 1
    browser.navigate((base or server.url) + "index.html?load=%d#%s" % (loads, address))


def run_check(browser, server, address, timeout=60, base=None):
    """Opens the page in check mode; returns (title, crcs, message, build, ms)."""
    open_page(browser, server, address, base)
    title = browser.wait_for(
        '["done", "error"].includes(document.title) ? document.title : ""', timeout=timeout)
    text = browser.evaluate('document.getElementById("frame-crcs").textContent')
    message = browser.evaluate('document.getElementById("message").textContent')
    build = browser.evaluate('document.getElementById("build").textContent')
    ms = browser.evaluate('document.getElementById("frame-ms").textContent')
    return title, text.split(), message, build, ms


def compare_frames(label, page, native):
    if page == native:
        return
    for i, (a, b) in enumerate(zip(page, native)):
        if a != b:
            fail("%s: frame %d is %s in the page, %s in flyover" % (label, i, a, b))
            return
    fail("%s: %d frames in the page, %d in flyover" % (label, len(page), len(native)))


# Scripts that flyover reads, written oddly: the page must fly them the same.
ODD_SCRIPTS = {
    "crlf.flight": b"# seed 77\r\n0 0 U\r\n\r\n5 -3 LR\r\nidle\r\n0 4096000 -\r\n",
    "blanks.flight": b"  # a comment\n\t0\t0\tU \n+12 +0\n  -4 -4096000 DL\n# later comment\n"
                     b"# seed 12345\n  idle  \n0 0",
    "seedish.flight": b"# seed 5 and more\n#seed\n# seeds 6\n0 0 UR\n",
    # A window session saved mid-flight: new landscapes, and the recorded
    # part from the start marker to the frame after the last step.
    "session.flight": b"# seed 31\n0 0 U\n0 0 U\nnew\n3 0 R\n  start\r\nidle\n\tnew\n"
                      b"0 0 L\nidle\n",
    "marked.flight": b"# seed 4\nstart\n0 0 D\n",
    # Runs of equal steps, as the window and the page write them.
    "repeat.flight": b"# seed 13\n0 0 U *6\nidle *30\r\n3 0 R\t*2\nstart\nidle *4\nnew\n"
                     b"0 0 D *3\n",
}

HEADED_ODD_SCRIPTS = {"crlf.flight", "session.flight", "marked.flight", "repeat.flight"}

# Scripts that flyover refuses; the page must refuse them with the same line.
BAD_SCRIPTS = {
    "twice.flight": b"# seed 7\n0 0 U\n1 2 LL\n",
    "starts.flight": b"idle\nstart\nidle\nstart\n",
    "newword.flight": b"new landscape\n",
    "startword.flight": b"idle\nstart 3\n",
    "capital.flight": b"New\n",
    "letter.flight": b"0 0 X\n",
    "lower.flight": b"0 0 u\n",
    "range.flight": b"2147483648 0\n",
    "low.flight": b"-2147483649 0\n",
    "word.flight": b"0 fast\n",
    "sign.flight": b"- 0\n",
    "alone.flight": b"5\n",
    "noword.flight": b"fly\n",
    "idle.flight": b"idle 0\n",
    "extra.flight": b"0 0 U more\n",
    "nul.flight": b"0 0\n0\x00 0\n",
    "seedbad.flight": b"# seed 4294967296\n0 0\n",
    "seedword.flight": b"# seed many\n0 0\n",
    "seeds.flight": b"# seed 1\n# seed 2\n0 0\n",
    "long.flight": b"0 0\n" + b"0 " + b" " * 4100 + b"0\n",
    "crlong.flight": b"0 " + b" " * 4093 + b"0\r\n" + b"0 " + b" " * 4094 + b"0\r\n",
    "binary.flight": b"0 0 \x01\xff\n",
    "longword.flight": b"1 " + b"9" * 60 + b"\n",
    "repeatzero.flight": b"idle *0\n",
    "repeatzeros.flight": b"0 0 U *007\n",
    "repeatnew.flight": b"new *2\n",
    "repeatlast.flight": b"0 0 *3 U\n",
    "repeatbig.flight": b"idle *2147483647\nidle\n",
}

# (seed, flight, frames): keys, extreme inputs, wrap-around, backwards, the
# largest seed, and a flight without a script.
FLIGHTS = [
    (1, "keys.txt", 200),
    (2, "extremes.txt", 60),
    (3, "wrap.txt", 80),
    (4, "reverse.txt", 50),
    (4294967295, "keys.txt", 40),
    (0, None, 30),
]


def check_exactness(browser, server, flyover, flights_dir):
    for seed, flight, frames in FLIGHTS:
        before = len(failures)
        script = os.path.join(flights_dir, flight) if flight else None
        native = native_crcs(flyover, seed, frames, script, flights_dir)
        address = "seed=%d&frames=%d&check" % (seed, frames)
        if flight:
            address += "&flight=flights/" + flight
        for simd in ("0", "1"):
            label = "seed %d, %s, %s build" % (seed, flight or "no script",
                                               "scalar" if simd == "0" else "SIMD")
            title, crcs, message, build, ms = run_check(browser, server, address + "&simd=" + simd)
            expected_build = "scalar" if simd == "0" else "simd"
            if title != "done":
                fail("%s: the page says %r" % (label, message))
                continue
            if build != expected_build:
                fail("%s: the page loaded the %s build" % (label, build))
            compare_frames(label, crcs, native)
        ok(before, "%d frames of seed %d, %s" % (frames, seed, flight or "no script"))


def check_from_file(browser, server, flyover, serve_flights):
    """The page opened as a file, where the browser allows pages to read the
    files beside them (Chromium with --allow-file-access-from-files)."""
    before = len(failures)
    native = native_crcs(flyover, 5, 40, os.path.join(serve_flights, "keys.txt"), serve_flights)
    for simd in ("0", "1"):
        title, crcs, message, _, _ = run_check(
            browser, server, "seed=5&flight=flights/keys.txt&frames=40&check&simd=" + simd,
            base="file://" + server.folder + "/")
        if title != "done":
            fail("the page as a file: %r" % message)
        else:
            compare_frames("the page as a file", crcs, native)
    ok(before, "the page works opened as a file")


def check_drop(browser, server):
    """A .flight dropped on the page replays on its seed; a bad one is refused
    in one line and the flight goes on."""
    before = len(failures)
    open_page(browser, server, "seed=3")
    browser.wait_for("window.flyoverPage && flyoverPage.frames > 3 ? 1 : 0")
    drop = ("(text, name) => { const data = new DataTransfer();"
            " data.items.add(new File([text], name));"
            " document.dispatchEvent(new DragEvent('drop', {dataTransfer: data,"
            " bubbles: true, cancelable: true})); }")
    browser.evaluate("(%s)(%s, 'bad.flight')" % (drop, json.dumps("# seed 8\n0 0 U\n1 2 Q\n")))
    message = browser.wait_for("document.getElementById('message').textContent")
    if message != "bad.flight:3: KEYS 'Q' holds 'Q'; expected the letters L R U D, or - for none":
        fail("a bad dropped flight says %r" % message)
    kind = browser.evaluate("document.getElementById('message').className")
    if kind != "error":
        fail("a bad dropped flight's message is styled %r, not as an error" % kind)
    if browser.evaluate("flyoverPage.seed") != 3 or browser.evaluate("flyoverPage.replaying"):
        fail("a bad dropped flight changed the flight")
    script = "# seed 8\n" + "0 0 U\n" * 20 + "0 0 R\n" * 20
    browser.evaluate("(%s)(%s, 'good.flight')" % (drop, json.dumps(script)))
    browser.wait_for("flyoverPage.seed === 8 && flyoverPage.replaying ? 1 : 0", timeout=5)
    message = browser.evaluate("document.getElementById('message').textContent")
    if message != "replaying good.flight on seed 8":
        fail("a dropped flight says %r" % message)
    browser.wait_for("flyoverPage.replaying ? 0 : 1", timeout=10)
    # A saved session: the steps before its start marker (a new landscape
    # among them) are flown before the replay shows anything.
    script = "# seed 6\n0 0 U\nnew\nstart\n" + "0 0 R\n" * 70
    browser.evaluate("(%s)(%s, 'session.flight')" % (drop, json.dumps(script)))
    state = browser.wait_for("flyoverPage.seed === 6 && flyoverPage.replaying ?"
                             " flyoverPage.landscape : 0", timeout=5)
    if state != 2:
        fail("a dropped session replays on landscape %r, not 2" % state)
    ok(before, "dropped flights replay, and a bad one is refused")


def measure_speed(browser, server):
    """The module's time per frame in each build, over a long flight: the
    best of three runs, as the machine may be busy. Printed, not judged."""
    timings = {}
    for simd in ("0", "1"):
        for _ in range(3):
            title, crcs, message, build, ms = run_check(
                browser, server, "seed=1&flight=flights/keys.txt&frames=1000&check&simd=" + simd)
            if title == "done":
                timings[build] = min(timings.get(build, float("inf")), float(ms))
    return timings


def check_scripts(browser, server, flyover, serve_flights):
    before = len(failures)
    for name, text in ODD_SCRIPTS.items():
        # Without a seed header flyover takes the clock's time: only the
        # address's seed makes those comparable.
        for seed in (None, 9) if name in HEADED_ODD_SCRIPTS else (9,):
            native = None
            with tempfile.TemporaryDirectory() as out:
                raw = os.path.join(out, "frames.raw")
                command = [flyover, "record", "--script", name, "--raw", raw]
                if seed is not None:
                    command += ["--seed", str(seed)]
                subprocess.run(command, cwd=serve_flights, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
                data = open(raw, "rb").read()
                native = ["%08x" % zlib.crc32(data[i:i + FRAME_BYTES])
                          for i in range(0, len(data), FRAME_BYTES)]
            address = "flight=flights/%s&check" % name
            if seed is not None:
                address = "seed=%d&" % seed + address
            title, crcs, message, _, _ = run_check(browser, server, address)
            label = "%s%s" % (name, "" if seed is None else " with seed %d" % seed)
            if title != "done":
                fail("%s: the page refuses it: %r" % (label, message))
            else:
                compare_frames(label, crcs, native)
    ok(before, "%d oddly written scripts" % len(ODD_SCRIPTS))
    for name in BAD_SCRIPTS:
        expected = native_error(flyover, name, serve_flights)
        if expected is None:
            fail("%s: flyover accepts it; the test expects a bad script" % name)
            continue
        title, _, message, _, _ = run_check(browser, server, "flight=flights/%s&check" % name)
        if title != "error" or message != expected:
            fail("%s: the page says %r (title %r), flyover %r" % (name, message, title, expected))
    ok(before, "%d bad scripts refused as flyover refuses them" % len(BAD_SCRIPTS))


def png_palette(path):
    data = open(path, "rb").read()
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"PLTE":
            body = data[pos + 8:pos + 8 + length]
            return ["%02x%02x%02x" % tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        pos += 12 + length
    return []


def check_palette(browser, server, flyover):
    before = len(failures)
    with tempfile.TemporaryDirectory() as out:
        png = os.path.join(out, "frame.png")
        subprocess.run([flyover, "record", "--seed", "1", "--frames", "1", "--png", png],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        native = png_palette(png)
    run_check(browser, server, "seed=1&frames=1&check")
    page = browser.evaluate('document.getElementById("palette").textContent').split()
    if len(native) != 256:
        fail("flyover's PNG has %d palette entries, not 256" % len(native))
    elif page != native:
        first = next(i for i, (a, b) in enumerate(zip(page + [""] * 256, native)) if a != b)
        fail("palette entry %d is %s in the page, %s in flyover" % (
            first, page[first] if first < len(page) else "missing", native[first]))
    else:
        ok(before, "the page's palette is flyover's")


def check_bad_address(browser, server):
    before = len(failures)
    title, _, message, _, _ = run_check(browser, server, "seed=12ab&frames=3&check")
    want = "seed '12ab' is not a whole number from 0 to 4294967295"
    if title != "error" or message != want:
        fail("check mode with seed 12ab: %r, %r" % (title, message))
    open_page(browser, server, "seed=-1")
    browser.wait_for("window.flyoverPage && flyoverPage.frames > 3 ? 1 : 0")
    shown = browser.evaluate('(() => { const m = document.getElementById("message");'
                             ' return m.hidden ? "" : m.textContent; })()')
    if not shown.startswith("seed '-1' is not a whole number"):
        fail("a bad seed in the address shows %r" % shown)
    title, _, message, _, _ = run_check(browser, server, "seed=1&flight=flights/none.flight&check")
    if title != "error" or "404" not in message:
        fail("a missing flight gives %r, %r" % (title, message))
    ok(before, "bad addresses give a one-line message")


def check_flight_fetch(browser, server, serve_flights):
    """Flights come from the page's own site only, and no larger than a
    dropped file may be."""
    before = len(failures)
    elsewhere = server.url.replace("127.0.0.1", "127.0.0.2") + "flights/keys.txt"
    for address, want in [
            ("flight=%s&check" % elsewhere, "not on this page's site"),
            ("flight=data:text/plain,0%20100&check", "not on this page's site"),
            ("flight=flights/big.flight&check", "larger than 64 MiB")]:
        title, _, message, _, _ = run_check(browser, server, address)
        if title != "error" or want not in message:
            fail("%s gives %r, %r" % (address, title, message))
    if any(path.endswith("keys.txt") and "127.0.0.2" in path for path in server.requests):
        fail("a flight on another site was fetched")
    ok(before, "flights from other sites, data: addresses and files past 64 MiB are refused")


def frame_hash(browser):
    return browser.evaluate("(() => { const p = flyoverPage; return p.frames + ':' + "
                            "Array.from(p.Frame().subarray(0, 64000)).reduce("
                            "(h, b) => (h * 31 + b) >>> 0, 7); })()").split(":")[1]


def check_interactive(browser, server, flyover, build_web):
    before = len(failures)
    keys = {"ArrowUp": ("ArrowUp", 38), "ArrowRight": ("ArrowRight", 39),
            "ArrowLeft": ("ArrowLeft", 37), " ": ("Space", 32), "n": ("KeyN", 78),
            "r": ("KeyR", 82)}

    def press(key, hold=0.0):
        code, vk = keys[key]
        browser.key(key, code, True, vk)
        if hold:
            time.sleep(hold)
        browser.key(key, code, False, vk)

    # What the page asks for, from the network or a cache alike.
    browser.call("Network.enable")
    browser.requested_urls.clear()
    open_page(browser, server, "seed=9")
    page = "window.flyoverPage"
    browser.wait_for(page + " && flyoverPage.frames > 5 ? 1 : 0")
    browser.call("Network.disable")
    fetched = sorted(set(url[len(server.url) - 1:].split("?")[0] for url in browser.requested_urls
                         if url.startswith(server.url)))
    if any(not url.startswith(server.url) for url in browser.requested_urls):
        fail("the page asked for files elsewhere: %s" % browser.requested_urls)
    # The icon may be asked for late, or not at all by a headless browser.
    page_files = [p for p in fetched if p != "/favicon.svg"]
    allowed = {"/index.html", "/flyover.js", "/flyover.wasm", "/flyover-simd.wasm"}
    if not set(page_files) <= allowed or len(page_files) != 3:
        fail("the page fetched %s" % fetched)

    # Record: as the window's R, from the frame on show, without restarting.
    # Paused around each press, so that the frame on show is known.
    crc = "(Module._PageFrameCrc() >>> 0).toString(16).padStart(8, '0')"
    press("ArrowUp", 0.15)
    time.sleep(0.2)
    press(" ")
    browser.wait_for("flyoverPage.paused ? 1 : 0")
    landscape_before = browser.evaluate("flyoverPage.landscape")
    frames_before = browser.evaluate("flyoverPage.frames")
    first_frame = browser.evaluate(crc)
    press("r")
    browser.wait_for("flyoverPage.recording ? 1 : 0")
    if browser.evaluate("flyoverPage.frames") != frames_before:
        fail("R rendered the flight anew rather than recording from the frame on show")
    kind = browser.evaluate("document.getElementById('message').className")
    if kind != "notice":
        fail("the recording's message is styled %r, not as a notice" % kind)
    press(" ")
    press("ArrowUp", 0.25)
    time.sleep(0.1)
    press("ArrowRight", 0.05)
    # The mouse: held to the right of the centre it turns right, above it
    # speeds up.
    rect = browser.evaluate("(() => { const r = document.getElementById('picture')"
                            ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height];"
                            " })()")
    x = rect[0] + rect[2] * 0.95
    y = rect[1] + rect[3] * 0.1
    browser.mouse("mouseMoved", x, y, buttons=0)
    browser.mouse("mousePressed", x, y)
    time.sleep(0.5)
    browser.mouse("mouseReleased", x, y, buttons=0)
    # A wheel notch away from you is one tap of Up: a speed input of 4096000.
    browser.wheel(x, y, 0, -100)
    time.sleep(0.1)
    press("n")
    press("ArrowLeft", 0.05)
    time.sleep(0.2)
    press(" ")
    browser.wait_for("flyoverPage.paused ? 1 : 0")
    last_frame = browser.evaluate(crc)
    press("r")
    text = browser.wait_for("!flyoverPage.recording && flyoverPage.lastRecording")
    kind = browser.evaluate("document.getElementById('message').className")
    if kind != "success":
        fail("the download's message is styled %r, not as a success" % kind)
    press(" ")
    browser.evaluate("document.getElementById('share').click()")
    try:
        link = browser.wait_for("flyoverPage.lastLink", timeout=10)
    except BrowserError:
        link = None
        fail("the share button gives no link: %r" % browser.evaluate(
            "document.getElementById('message').textContent"))
    lines = text.splitlines()
    if "# seed 9" not in lines or lines.count("start") != 1:
        fail("the recorded flight has no '# seed 9' line or not one start line: %r" % lines)
    marker = lines.index("start") if "start" in lines else len(lines)
    session = expand_steps(lines[:marker])
    steps = expand_steps(lines[marker + 1:])
    if not session:
        fail("no steps before the start marker: the session was not kept (%r)" % lines[:marker])
    held = "".join(line.split()[2] for line in steps if len(line.split()) == 3)
    for letter in "URL":
        if letter not in held:
            fail("the recorded flight never holds %s: %r" % (letter, steps))
    if "new" not in steps:
        fail("N during the recording is not in it: %r" % steps)
    mouse_turns = [int(line.split()[0]) for line in steps if line not in ("idle", "new")]
    mouse_speeds = [int(line.split()[1]) for line in steps if line not in ("idle", "new")]
    if not any(t > 0 for t in mouse_turns) or not any(s > 0 for s in mouse_speeds):
        fail("the mouse held right of and above the centre gave no positive inputs: %r" % steps)
    if not any(s >= 4096000 for s in mouse_speeds):
        fail("a wheel notch gave no speed input of a key step: %r" % steps)
    if len(steps) < 20:
        fail("only %d steps recorded in about a second" % len(steps))

    # The recorded flight, replayed by flyover, shows the frame on show at R
    # first and the one on show at the second R last, and the page's check
    # mode flies the same frames.
    recorded = os.path.join(server.folder, "flights", "recorded.flight")
    with open(recorded, "w") as out:
        out.write(text)
    native = script_crcs(flyover, recorded)
    if len(native) != len(steps) + 1 or native[0] != first_frame or native[-1] != last_frame:
        fail("the recording's frames in flyover: %d frames from %s to %s; the page showed %s at"
             " R and %s at the second R over %d steps" % (
                 len(native), native[:1], native[-1:], first_frame, last_frame, len(steps)))
    title, crcs, message, _, _ = run_check(browser, server, "flight=flights/recorded.flight&check")
    if title != "done":
        fail("the recorded flight: %r" % message)
    else:
        compare_frames("the recorded flight", crcs, native)
    if link is not None:
        check_share_button(browser, server, flyover, recorded, link)

    # Space pauses (the frame stays), Space again flies on; N starts the next
    # landscape.
    open_page(browser, server, "seed=9")
    browser.wait_for(page + " && flyoverPage.frames > 5 ? 1 : 0")
    press("ArrowUp", 0.1)
    press(" ")
    browser.wait_for("flyoverPage.paused ? 1 : 0")
    frames = browser.evaluate("flyoverPage.frames")
    still = frame_hash(browser)
    time.sleep(0.3)
    if browser.evaluate("flyoverPage.frames") != frames or frame_hash(browser) != still:
        fail("the picture moves while paused")
    press(" ")
    time.sleep(0.3)
    if browser.evaluate("flyoverPage.paused") or frame_hash(browser) == still:
        fail("Space again does not fly on")
    press("n")
    if browser.wait_for("flyoverPage.landscape", timeout=5) != 2:
        fail("N does not start the next landscape")

    # The picture: 4:3, centred, with bars beside it.
    for width, height in ((1200, 500), (500, 900)):
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        time.sleep(0.2)
        r = browser.evaluate("(() => { const r = document.getElementById('picture')"
                             ".getBoundingClientRect(); const s = document.getElementById("
                             "'screen').getBoundingClientRect(); return [r.left, r.top, r.width,"
                             " r.height, s.left, s.top, s.width, s.height]; })()")
        if abs(r[2] * 3 - r[3] * 4) > 4 or abs((r[0] - r[4]) * 2 + r[2] - r[6]) > 2 or \
                abs((r[1] - r[5]) * 2 + r[3] - r[7]) > 2 or (abs(r[2] - r[6]) > 1 and abs(r[3] - r[7]) > 1):
            fail("at %dx%d the picture is %r in %r" % (width, height, r[:4], r[4:]))
    browser.call("Emulation.setDeviceMetricsOverride",
                 {"width": 960, "height": 720, "deviceScaleFactor": 1, "mobile": False})
    time.sleep(0.2)
    shot = browser.screenshot()
    path = os.path.join(build_web, "page-check-screenshot.png")
    with open(path, "wb") as out:
        out.write(shot)
    if not shot.startswith(b"\x89PNG") or len(shot) < 20000:
        fail("the screenshot is %d bytes" % len(shot))
    ok(before, "keys, mouse, wheel, pause, new landscape, recording, 4:3 picture; screenshot in "
       + path)


def check_share_button(browser, server, flyover, recorded, link):
    """The page's share button's `link` of the flight just recorded: the same
    flight that flyover share makes of the downloaded file, flying the same
    frames in check mode."""
    before = len(failures)
    native = subprocess.run([flyover, "share", "--base", server.url + "index.html", recorded],
                            capture_output=True, text=True, timeout=60, check=True).stdout.strip()
    page_parts, native_parts = link_parts(link), link_parts(native)
    if page_parts != native_parts:
        fail("the page's link carries %r, flyover share's %r" % (page_parts, native_parts))
    print("note: the page's link has %d characters, flyover share's %d; %s" % (
        len(link), len(native), "the same link" if link == native else
        "the same flight, deflated differently"), flush=True)
    title, crcs, message, _, _ = run_check(browser, server, link.split("#", 1)[1] + "&check")
    if title != "done":
        fail("the page's link in check mode: %r" % message)
    else:
        compare_frames("the page's link", crcs, script_crcs(flyover, recorded))
    ok(before, "the share button's link carries the recorded flight (%d characters)" % len(link))


def check_links(browser, server, flyover, flights_dir):
    """flyover share's links: the keyboard fixture fits in 300 characters and
    flies, in both builds, the frames of flyover record --script FILE --raw;
    links of another version, cut short or changed are refused in one line."""
    before = len(failures)
    fixture = os.path.join(flights_dir, "share-keys.flight")
    link = subprocess.run([flyover, "share", fixture], capture_output=True, text=True,
                          timeout=60, check=True).stdout.strip()
    if len(link) > 300:
        fail("the 453-step keyboard flight's link has %d characters, more than 300" % len(link))
    native = script_crcs(flyover, fixture)
    fragment = link.split("#", 1)[1]
    for simd in ("0", "1"):
        title, crcs, message, _, _ = run_check(browser, server, fragment + "&check&simd=" + simd)
        if title != "done":
            fail("the fixture's link: the page says %r" % message)
        else:
            compare_frames("the fixture's link, simd=" + simd, crcs, native)
    data = fragment.split("&f=")[1]
    bad = {
        fragment.replace("v=1", "v=2"): "a link of version '2'; this page reads version 1",
        fragment[:len(fragment) - len(data) + len(data) // 8 * 4]:
            "the link's flight does not unpack",
        fragment.replace("&f=", "&f=*"): "the link's flight is not base64url",
        fragment.split("&f=")[0]: "the link has no flight; it is cut short",
    }
    for address, want in bad.items():
        title, _, message, _, _ = run_check(browser, server, address + "&check")
        if title != "error" or not message.startswith(want):
            fail("the link %s... gives %r, %r" % (address[:40], title, message))
    # Flying, the link replays on its seed.
    open_page(browser, server, fragment)
    if browser.wait_for("window.flyoverPage && flyoverPage.replaying ? flyoverPage.seed : 0",
                        timeout=10) != 4294967295:
        fail("the fixture's link does not replay on its seed")
    ok(before, "flyover share's link of %d characters flies the fixture's frames" % len(link))


def check_page_parts(browser, server):
    """The file picker, the picture in 4:3 and exact, the time per frame
    only once measured, and a video where the browser can encode one."""
    before = len(failures)
    open_page(browser, server, "seed=11")
    browser.wait_for("window.flyoverPage ? 1 : 0")
    status = browser.evaluate("document.getElementById('status').textContent")
    if re.search(r"\b0\.00 ms", status):
        fail("at load the status line says %r" % status)
    browser.wait_for("flyoverPage.frames > 40 ? 1 : 0")
    time.sleep(0.6)
    status = browser.evaluate("document.getElementById('status').textContent")
    if "ms a frame" not in status:
        fail("once flying the status line says %r" % status)
    # The file picker: a .flight chosen replays it on its seed.
    browser.evaluate("(() => { const data = new DataTransfer(); data.items.add(new File("
                     "['# seed 21\\n' + '0 0 U\\n'.repeat(30)], 'picked.flight'));"
                     " const input = document.getElementById('open-file');"
                     " input.files = data.files;"
                     " input.dispatchEvent(new Event('change')); })()")
    if browser.wait_for("flyoverPage.replaying ? flyoverPage.seed : 0", timeout=5) != 21:
        fail("a flight chosen with the file picker does not replay")
    # The picture: flyover's F12 at --scale 2, 640 x 480, each output row the
    # frame row under its centre; exact, the frame itself.
    shot = browser.evaluate(
        "(() => { const p = flyoverPage; p.TogglePause(); p.Show(); const out = {};"
        " for (const exact of [false, true]) { const c = PictureCanvas(p.image, exact);"
        " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
        " let h = ''; for (let i = 0; i < d.length; i += 4) {"
        " h += String.fromCharCode(d[i], d[i + 1], d[i + 2]); }"
        " out[exact] = [c.width, c.height, btoa(h)]; }"
        " out.frame = btoa(String.fromCharCode.apply(null, Array.from(p.Frame())));"
        " out.palette = p.palette; p.TogglePause(); return out; })()")
    frame = base64.b64decode(shot["frame"])
    palette = [bytes(c) for c in shot["palette"]]
    for exact, (width, height) in (("false", (640, 480)), ("true", (320, 200))):
        got_w, got_h, pixels = shot[exact]
        want = b"".join(palette[frame[(199 - (2 * y + 1) * 200 // (2 * height)) * 320 + x * 320 //
                                     width]] for y in range(height) for x in range(width))
        if (got_w, got_h) != (width, height) or base64.b64decode(pixels) != want:
            fail("the %s picture is %dx%d and %s flyover's" % (
                "exact" if exact == "true" else "4:3", got_w, got_h,
                "matches" if base64.b64decode(pixels) == want else "differs from"))
    ok(before, "file picker, 4:3 and exact pictures, the time per frame once measured")
    check_video(browser)


def check_video(browser):
    """A video through the browser's MediaRecorder: a WebM or MP4 of a second
    of flight. Headless Chromium may have no encoder: then the page's message
    must say so, and the check is skipped."""
    browser.evaluate("document.getElementById('video').click()")
    time.sleep(0.2)
    message = browser.evaluate("document.getElementById('message').textContent")
    if message.startswith("this browser cannot record a video"):
        print("skip: this Chromium cannot record a video of the page (%s)" % message, flush=True)
        return
    before = len(failures)
    time.sleep(1.2)
    browser.evaluate("document.getElementById('video').click()")
    video = browser.wait_for("flyoverPage.lastVideo", timeout=10)
    if video["size"] < 1000 or not video["type"].startswith(("video/webm", "video/mp4")):
        fail("the page's video: %r" % video)
    if browser.evaluate("document.getElementById('message').className") != "success":
        fail("the video's download is not a success message")
    ok(before, "a video of the flight through the browser's encoder: %s, %d bytes" % (
        video["type"], video["size"]))


def site_files(site):
    found = []
    for folder, _, names in os.walk(site):
        found += [os.path.relpath(os.path.join(folder, name), site) for name in names]
    return sorted(found)


def readme_example(readme):
    """README's serving command's folder and its check-mode address."""
    text = open(readme, encoding="utf-8").read()
    served = re.search(r"python3 -m http\.server -d (\S+)", text)
    address = re.search(r"`index\.html#([^`\s]*\bcheck\b[^`\s]*)`", text)
    return served and served.group(1), address and address.group(1)


def check_site(browser, site, flyover, readme):
    """site/ as deployed: only the page's files; served as README says, its
    check-mode example works as written and no request fails."""
    before = len(failures)
    found = site_files(site)
    if found != SITE_FILES:
        fail("site/ holds %s, not %s (missing %s, more %s)" % (
            found, SITE_FILES, sorted(set(SITE_FILES) - set(found)),
            sorted(set(found) - set(SITE_FILES))))
    served, address = readme_example(readme)
    if served is None or not os.path.isdir(os.path.join(REPOSITORY, served)) or \
            not os.path.samefile(os.path.join(REPOSITORY, served), site):
        fail("README.md serves %r, not the site folder %s" % (served, site))
    if address is None:
        fail("README.md has no check-mode example (index.html#...check)")
        return
    settings = dict(part.partition("=")[::2] for part in address.split("&"))
    server = FileServer(site)
    try:
        native = native_crcs(flyover, int(settings.get("seed", "0")),
                             int(settings.get("frames", "1")),
                             os.path.join(site, settings["flight"]) if "flight" in settings else None,
                             site)
        # Exactly as written in README: no query to force a reload, so this
        # is the first page the tab shows.
        browser.navigate(server.url + "index.html#" + address)
        title = browser.wait_for(
            '["done", "error"].includes(document.title) ? document.title : ""', timeout=60)
        if title != "done":
            fail("README's example index.html#%s: the page says %r" % (
                address, browser.evaluate('document.getElementById("message").textContent')))
        else:
            crcs = browser.evaluate('document.getElementById("frame-crcs").textContent').split()
            compare_frames("README's example index.html#" + address, crcs, native)
        # The flying page at the folder's address, as README says to open it.
        browser.navigate(server.url)
        browser.wait_for("window.flyoverPage && flyoverPage.frames > 5 ? 1 : 0")
        deadline = time.monotonic() + 3
        while "/favicon.svg" not in server.requests and time.monotonic() < deadline:
            time.sleep(0.05)
        refused = sorted(set((path, code) for path, code in server.answers if code >= 400))
        if refused:
            fail("requests of the page answered with errors: %s" % refused)
        if "/favicon.ico" in server.requests:
            fail("the browser asked for /favicon.ico: the page names no icon")
        tree = browser.call("Accessibility.getFullAXTree")["nodes"]
        pictures = [node.get("name", {}).get("value", "") for node in tree
                    if node.get("role", {}).get("value") in ("img", "image")]
        if not any(pictures):
            fail("the picture has no accessible name (images: %r)" % pictures)
    finally:
        server.close()
    ok(before, "site/ holds the page alone; README's example %s works as written, "
       "with no failed request" % address)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    build_web, flyover, flights = (os.path.abspath(a) for a in sys.argv[1:])
    site = os.path.join(build_web, "site")
    sizes = {}
    for name in PAGE_FILES:
        sizes[name] = len(gzip.compress(open(os.path.join(site, name), "rb").read(), 9))
    # The other checks serve a copy of the site with the test's flights added.
    with tempfile.TemporaryDirectory(prefix="flyover-page-") as scratch:
        serve = os.path.join(scratch, "site")
        shutil.copytree(site, serve)
        serve_flights = os.path.join(serve, "flights")
        for name in os.listdir(flights):
            shutil.copy(os.path.join(flights, name), serve_flights)
        for name, text in list(ODD_SCRIPTS.items()) + list(BAD_SCRIPTS.items()):
            with open(os.path.join(serve_flights, name), "wb") as out:
                out.write(text)
        # A flight one byte past the 64 MiB a page takes: idle lines.
        with open(os.path.join(serve_flights, "big.flight"), "wb") as out:
            out.write(b"idle\n" * ((64 << 20) // 5 + 1))
        server = FileServer(serve)
        try:
            with Chromium(width=960, height=720,
                          extra_flags=["--allow-file-access-from-files"]) as browser:
                check_site(browser, site, flyover, os.path.join(REPOSITORY, "README.md"))
                check_exactness(browser, server, flyover, serve_flights)
                check_scripts(browser, server, flyover, serve_flights)
                check_palette(browser, server, flyover)
                check_bad_address(browser, server)
                check_flight_fetch(browser, server, serve_flights)
                check_interactive(browser, server, flyover, build_web)
                check_links(browser, server, flyover, serve_flights)
                check_page_parts(browser, server)
                check_drop(browser, server)
                check_from_file(browser, server, flyover, serve_flights)
                timings = measure_speed(browser, server)
        finally:
            server.close()
    for build, ms in sorted(timings.items()):
        print("time per frame in Chromium, %s build: %.3f ms (Render, 1000 frames of seed 1)" % (
            build, ms))
    page = sizes["index.html"] + sizes["flyover.js"]
    largest = page + max(sizes["flyover.wasm"], sizes["flyover-simd.wasm"])
    print("size over the wire, gzip -9: index.html %d + flyover.js %d + flyover.wasm %d "
          "(flyover-simd.wasm %d) bytes: at most %d bytes per visit" % (
              sizes["index.html"], sizes["flyover.js"], sizes["flyover.wasm"],
              sizes["flyover-simd.wasm"], largest))
    if largest > MAX_GZIP_BYTES:
        fail("the page is %d bytes gzip-compressed, more than %d" % (largest, MAX_GZIP_BYTES))
    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)
    print("web page: all checks passed")


if __name__ == "__main__":
    main()
