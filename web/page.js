// The fly-over page: the browser's side of flyover's window.
//
// Emscripten puts this script, and web/page_media.js (links, pictures,
// video), in front of its loader in flyover.js, so they run first and set up
// `Module` (which WebAssembly file to load, what to do once it runs).
// Everything that is not the browser's runs in the WebAssembly, as flyover's
// own code: the flight-script reader, the step clock, the steering, the
// seed's choice, recording and replaying (web/page_host.cpp lists its
// functions). This script keeps the browser's
// part: the canvas, the keys, pointer and wheel, fetching, dropping, opening
// and downloading files, and the address.
//
// The address (after '#', parts joined by '&'):
//   seed=N        the landscape (0 to 4294967295); a link shows the same one
//   flight=URL    a flight script to replay (the same format as flyover's)
//   frames=N      check mode: the number of frames (default: the script's)
//   check         check mode: render headless, as fast as possible, and put
//                 each frame's CRC-32 in <pre id="frame-crcs">; title "done"
//   simd=0        load the scalar build even where the browser has SIMD
//   v=1&seed=N&f=DATA
//                 a flight as a link (flyover share, the share button):
//                 replayed on its seed, or flown in check mode with check
// All the page's parts are plain functions here; `window.flyoverPage` shows
// the running page's state to tests and curious users.
"use strict";

// ---------------------------------------------------------------------------
// The keys come from flyover's key table (PageKeyTable, read once at the
// start): the arrows steer while held (PageSteer's bits), the others act once
// per press. Here only what each of the table's actions means on the page.

const kArrowBits = { turnLeft: 1, turnRight: 2, speedUp: 4, slowDown: 8 };
const kActionMethods = { pause: "TogglePause", newLandscape: "NewLandscape",
  fullscreen: "ToggleFullscreen", record: "ToggleRecording" };

// ---------------------------------------------------------------------------
// The address.

const kMaxSeed = 4294967295;
// The page holds a dropped flight whole, so it takes them up to this size
// (some 6 million steps).
const kMaxDroppedBytes = 64 << 20;

function ParseAddress(hash) {
  const options = {};
  const text = hash.startsWith("#") ? hash.slice(1) : hash;
  for (const part of text.split("&")) {
    if (part === "") {
      continue;
    }
    const eq = part.indexOf("=");
    const key = eq < 0 ? part : part.slice(0, eq);
    let value = eq < 0 ? "" : part.slice(eq + 1);
    try {
      value = decodeURIComponent(value);
    } catch (e) {
      // A stray '%' stays as written.
    }
    options[key] = value;
  }
  return options;
}

// A whole decimal number in [0, max], or null.
function ParseWhole(text, max) {
  if (!/^[0-9]{1,10}$/.test(text)) {
    return null;
  }
  const value = Number(text);
  return value <= max ? value : null;
}

// A value from the address for a message: printable, short, on one line.
function Quoted(text) {
  const kShown = 40;
  let out = "";
  for (let i = 0; i < text.length && i < kShown; ++i) {
    const c = text.charCodeAt(i);
    out += c >= 0x20 && c < 0x7f ? text[i] : "\\x" + (c & 0xff).toString(16).padStart(2, "0");
  }
  return "'" + out + (text.length > kShown ? "..." : "") + "'";
}

// The address's seed=N: the number, null without one, or an Error.
function AddressSeed() {
  if (pageOptions.seed === undefined) {
    return null;
  }
  const seed = ParseWhole(pageOptions.seed, kMaxSeed);
  if (seed === null) {
    return new Error("seed " + Quoted(pageOptions.seed) +
      " is not a whole number from 0 to 4294967295");
  }
  return seed;
}

// The last part of a flight's address, its name in messages.
const FlightName = (url) => url.split("/").pop();

// ---------------------------------------------------------------------------
// Talking to the page host: bytes into its input, its text out, its state.

// What PageState reports, in the order of its numbers (page_host.cpp).
const kState = ["seed", "landscape", "recording", "replaying", "frames", "renderMs",
  "renderTotalMs", "recordedSteps", "shareSeed"];

function PutInput(parts) {
  const size = parts.reduce((sum, part) => sum + part.length, 0);
  // Memory may grow in the call, so HEAPU8 is read after it.
  let at = Module._PageInput(size);
  for (const part of parts) {
    HEAPU8.set(part, at);
    at += part.length;
  }
}

// A NUL-terminated text of the page host's.
function HostText(address) {
  const end = HEAPU8.indexOf(0, address);
  return new TextDecoder().decode(HEAPU8.subarray(address, end));
}

function HostError() {
  return new Error(HostText(Module._PageMessage()));
}

function HostState(what) {
  return Module._PageState(kState.indexOf(what));
}

// Gives the host a flight script's bytes, which it reads whole as flyover
// does; throws flyover's error line for a bad one.
function LoadScript(bytes, name, seedGiven) {
  const nameBytes = new TextEncoder().encode(name);
  PutInput([bytes, nameBytes]);
  if (!Module._PageLoadScript(bytes.length, nameBytes.length, seedGiven ? 1 : 0)) {
    throw HostError();
  }
}

// ---------------------------------------------------------------------------
// Which build to load: the SIMD one where the browser validates a module
// that uses a SIMD instruction, else the scalar one.

function BrowserHasSimd() {
  // (func (result v128) i32.const 0 i32x4.splat)
  const probe = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01,
    0x60, 0x00, 0x01, 0x7b, 0x03, 0x02, 0x01, 0x00, 0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00,
    0xfd, 0x11, 0x0b]);
  try {
    return typeof WebAssembly === "object" && WebAssembly.validate(probe);
  } catch (e) {
    return false;
  }
}

const pageOptions = ParseAddress(location.hash);
const pageBuild = pageOptions.simd !== "0" && BrowserHasSimd() ? "simd" : "scalar";

// ---------------------------------------------------------------------------
// What the page shows besides the picture, and the files it hands out.

// One line below the picture, styled by its kind: "error", "notice" (what
// is going on) or "success" (what was done).
function ShowMessage(text, kind = "error") {
  const line = document.getElementById("message");
  if (line !== null) {
    line.textContent = text;
    line.className = kind;
    line.hidden = text === "";
  }
}

function Stamp() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, "0");
  return d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + "-" + two(d.getHours()) +
    two(d.getMinutes()) + two(d.getSeconds());
}

function Download(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// The key bindings, from the WebAssembly's PageKeyTable (JSON text):
// KeyboardEvent.key to a held arrow's bit, and to the Page method a press calls.
function PageKeyTable() {
  const arrows = {};
  const actions = {};
  for (const binding of JSON.parse(HostText(Module._PageKeyTable()))) {
    if (binding.held) {
      arrows[binding.key] = kArrowBits[binding.action];
    } else if (kActionMethods[binding.action] !== undefined) {
      actions[binding.key] = kActionMethods[binding.action];
    }
  }
  return { arrows, actions };
}

// The page's clock in microseconds, as the host's step clock counts.
function NowTicks() {
  return Math.floor(performance.now() * 1000);
}

// ---------------------------------------------------------------------------
// The page as a host: the picture, the input, the files.

class Page {
  constructor() {
    // The host's palette, for check mode's listing.
    const rgb = HEAPU8.slice(Module._PagePalette(), Module._PagePalette() + 768);
    this.palette = [];
    for (let i = 0; i < 256; ++i) {
      this.palette.push([rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]]);
    }
    this.frameAddress = Module._PageFrame();
    this.heldArrows = 0;
    this.steering = null;  // the pointer steering: {id, x, y}
    this.speedNotches = 0;
    this.turnNotches = 0;
    this.paused = false;
    this.lastRecording = null;  // the text of the last flight recorded
  }

  // The host's state, for the status line and for tests.
  get seed() { return HostState("seed"); }
  get landscape() { return HostState("landscape"); }
  get frames() { return HostState("frames"); }
  get recording() { return HostState("recording") !== 0; }
  get replaying() { return HostState("replaying") !== 0; }

  Frame() {
    return HEAPU8.subarray(this.frameAddress, this.frameAddress + 64000);
  }

  // A new view: on `seed`, or on the clock's time for null.
  Build(seed) {
    if (!Module._PageBuild(seed === null ? 0 : 1, seed === null ? 0 : seed)) {
      throw HostError();
    }
  }

  // --- check mode -------------------------------------------------------

  async Check() {
    document.getElementById("build").textContent = pageBuild;
    const seed = AddressSeed();
    if (seed instanceof Error) {
      throw seed;
    }
    let frames = 0;
    if (pageOptions.frames !== undefined) {
      frames = ParseWhole(pageOptions.frames, 2147483647);
      if (frames === null || frames === 0) {
        throw new Error("frames " + Quoted(pageOptions.frames) +
          " is not a whole number from 1 to 2147483647");
      }
    }
    if (pageOptions.v !== undefined) {
      LoadScript(await LinkScript(pageOptions), "link", seed !== null);
    } else if (pageOptions.flight !== undefined) {
      LoadScript(await FetchBytes(pageOptions.flight), FlightName(pageOptions.flight),
        seed !== null);
    }
    if (!Module._PageCheck(seed === null ? 0 : 1, seed === null ? 0 : seed, frames)) {
      throw HostError();
    }
    const crcs = [];
    let breather = performance.now();
    for (let next = Module._PageCheckNext(); next !== 0; next = Module._PageCheckNext()) {
      if (next < 0) {
        throw HostError();
      }
      crcs.push((Module._PageFrameCrc() >>> 0).toString(16).padStart(8, "0"));
      // A long check lets the page breathe now and then rather than freeze it.
      if (performance.now() - breather > 100) {
        document.title = "checking: " + crcs.length + " frames";
        await new Promise((resolve) => setTimeout(resolve, 0));
        breather = performance.now();
      }
    }
    document.getElementById("frame-crcs").textContent =
      crcs.join("\n") + (crcs.length > 0 ? "\n" : "");
    // Render alone, without the page's own work (the CRCs, the script).
    const rendered = this.frames;
    document.getElementById("frame-ms").textContent =
      (rendered > 0 ? HostState("renderTotalMs") / rendered : 0).toFixed(3);
    document.getElementById("palette").textContent =
      this.palette.map((c) => c.map((v) => v.toString(16).padStart(2, "0")).join("")).join("\n") +
      "\n";
  }

  // --- flying -------------------------------------------------------------

  Fly() {
    this.canvas = document.getElementById("picture");
    this.context = this.canvas.getContext("2d");
    this.image = this.context.createImageData(320, 200);
    let seed = AddressSeed();
    if (seed instanceof Error) {
      ShowMessage(seed.message + "; flying a new landscape instead");
      seed = null;
    }
    this.Build(seed);
    if (seed === null) {
      // So that the address, as a link, shows this landscape.
      history.replaceState(null, "", "#seed=" + this.seed);
    }
    this.BindKeys();
    this.BindPointer();
    this.BindPage();
    this.Fit();
    this.ShowNewFlight();
    if (pageOptions.v !== undefined) {
      LinkScript(pageOptions)
        .then((bytes) => this.StartReplay(bytes, "link", seed))
        .catch((e) => ShowMessage(e.message));
    } else if (pageOptions.flight !== undefined) {
      FetchBytes(pageOptions.flight)
        .then((bytes) => this.StartReplay(bytes, FlightName(pageOptions.flight)))
        .catch((e) => ShowMessage(e.message));
    }
    const tick = () => {
      this.Tick();
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  // The steps due now, from the keys and the pointer (or the replay), and
  // the frame after them on the canvas.
  Tick() {
    if (!this.paused) {
      let x = 0;
      let y = 0;
      if (this.steering !== null) {
        const rect = this.canvas.getBoundingClientRect();
        const halfWidth = rect.width / 2;
        const halfHeight = rect.height / 2;
        x = (this.steering.x - (rect.left + halfWidth)) / halfWidth;
        y = (rect.top + halfHeight - this.steering.y) / halfHeight;
      }
      Module._PageSteer(this.heldArrows, this.steering !== null ? 1 : 0, x, y,
        this.speedNotches, this.turnNotches);
      this.speedNotches = 0;
      this.turnNotches = 0;
      if (Module._PageAdvance(NowTicks()) > 0) {
        this.Show();
      }
    }
    this.UpdateStatus();
  }

  // The frame on the canvas, in the page host's canvas pixels.
  Show() {
    const pixels = Module._PageFramePixels();
    this.image.data.set(HEAPU8.subarray(pixels, pixels + 320 * 200 * 4));
    this.context.putImageData(this.image, 0, 0);
    if (this.video) {
      this.video.Draw();
    }
  }

  ShowNewFlight() {
    this.speedNotches = 0;
    this.turnNotches = 0;
    this.paused = false;
    Module._PageRestartClock(NowTicks(), 1);
    this.Show();
    this.UpdateStatus();
  }

  TogglePause() {
    this.paused = !this.paused;
    if (!this.paused) {
      // The paused time is not owed.
      Module._PageRestartClock(NowTicks(), 0);
    }
    this.UpdateStatus();
  }

  // A new landscape is a step of the session, recorded as the window does.
  NewLandscape() {
    Module._PageNewLandscape();
    this.ShowNewFlight();
  }

  // As the window's R: the recording starts at the frame on show, and the
  // file holds the whole session with a start marker there.
  ToggleRecording() {
    if (this.recording) {
      this.StopRecording();
      return;
    }
    Module._PageRecord();
    ShowMessage("recording from this frame; R again stops and downloads the flight", "notice");
  }

  StopRecording() {
    const name = "flyover-" + Stamp() + ".flight";
    const nameBytes = new TextEncoder().encode(name);
    PutInput([nameBytes]);
    const text = HostText(Module._PageStopRecording(nameBytes.length));
    this.lastRecording = text;
    this.lastShare = { text: HostText(Module._PageShareText()), seed: HostState("shareSeed") };
    Download(new Blob([text], { type: "text/plain" }), name);
    ShowMessage("downloaded " + name + " (" + HostState("recordedSteps") +
      " steps); share copies its link", "success");
    this.UpdateStatus();
  }

  // Replays a flight script from its start; a bad one is refused before
  // anything flies, and the flight goes on. A link's flight flies on the
  // link's `seed`.
  StartReplay(bytes, name, seed = null) {
    LoadScript(bytes, name, seed !== null);
    if (this.recording) {
      this.StopRecording();
    }
    if (seed !== null) {
      this.Build(seed);
    }
    if (!Module._PageReplay()) {
      throw HostError();
    }
    ShowMessage("replaying " + name + " on seed " + this.seed, "notice");
    this.ShowNewFlight();
  }

  Screenshot() {
    SavePicture(this.image, document.getElementById("exact").checked);
  }

  ToggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch((e) => ShowMessage(e.message));
    }
  }

  // The picture at 4:3, as large as the window allows, centred between
  // black bars; each pixel a sharp block (CSS).
  Fit() {
    const area = document.getElementById("screen").getBoundingClientRect();
    const w = Math.floor(area.width);
    const h = Math.floor(area.height);
    let width = w;
    let height = Math.round((w * 3) / 4);
    if (w * 3 >= h * 4) {
      height = h;
      width = Math.round((h * 4) / 3);
    }
    this.canvas.style.width = width + "px";
    this.canvas.style.height = height + "px";
  }

  UpdateStatus() {
    const now = performance.now();
    if (this.statusSince !== undefined && now - this.statusSince < 500 && !this.statusDirty) {
      return;
    }
    this.statusSince = now;
    this.statusDirty = false;
    const landscape = this.landscape;
    const parts = ["seed " + this.seed + (landscape > 1 ? " #" + landscape : "")];
    // Only once measured: a few frames in, and above the browser's timer's grain.
    const ms = HostState("renderMs");
    parts.push(this.frames < 30 ? pageBuild + " build"
      : (ms >= 0.005 ? ms.toFixed(2) : "under 0.01") + " ms a frame (" + pageBuild + ")");
    if (this.paused) {
      parts.push("paused");
    }
    if (this.recording) {
      parts.push("recording " + HostState("recordedSteps") + " steps");
    }
    if (this.video) {
      parts.push("video");
    }
    if (this.replaying) {
      parts.push("replaying");
    }
    document.getElementById("status").textContent = parts.join(" · ");
    document.title = "flyover · " + parts.join(" · ");
  }

  // The keys of flyover's key table (PageKeyTable).
  BindKeys() {
    const { arrows, actions } = PageKeyTable();
    window.addEventListener("keydown", (event) => {
      if (event.ctrlKey || event.metaKey || event.altKey) {
        return;
      }
      const bit = arrows[event.key];
      if (bit !== undefined) {
        this.heldArrows |= bit;
        event.preventDefault();
        return;
      }
      const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
      const action = actions[key];
      if (event.repeat || action === undefined) {
        return;
      }
      event.preventDefault();
      this.statusDirty = true;
      this[action]();
    });
    window.addEventListener("keyup", (event) => {
      const bit = arrows[event.key];
      if (bit !== undefined) {
        this.heldArrows &= ~bit;
        event.preventDefault();
      }
    });
    window.addEventListener("blur", () => {
      this.heldArrows = 0;
      this.steering = null;
    });
  }

  // Mouse, pen and touch alike: held down, the pointer steers, also when it
  // leaves the picture. The wheel: away from you speeds up.
  BindPointer() {
    this.canvas.addEventListener("pointerdown", (event) => {
      if (event.button !== 0 || this.steering !== null) {
        return;
      }
      this.steering = { id: event.pointerId, x: event.clientX, y: event.clientY };
      this.canvas.setPointerCapture(event.pointerId);
      event.preventDefault();
    });
    this.canvas.addEventListener("pointermove", (event) => {
      if (this.steering !== null && event.pointerId === this.steering.id) {
        this.steering.x = event.clientX;
        this.steering.y = event.clientY;
      }
    });
    const release = (event) => {
      if (this.steering !== null && event.pointerId === this.steering.id) {
        this.steering = null;
      }
    };
    this.canvas.addEventListener("pointerup", release);
    this.canvas.addEventListener("pointercancel", release);
    // A wheel that scrolls by lines or pages moves a notch per event; one
    // that scrolls by pixels (touchpads) a notch per kPixelsPerNotch.
    const kPixelsPerNotch = 100;
    const wheel = { x: 0, y: 0 };
    const notches = (axis, delta, mode) => {
      if (mode !== 0) {
        return Math.sign(delta);
      }
      wheel[axis] += delta;
      const whole = Math.trunc(wheel[axis] / kPixelsPerNotch);
      wheel[axis] -= whole * kPixelsPerNotch;
      return whole;
    };
    this.canvas.addEventListener("wheel", (event) => {
      this.speedNotches -= notches("y", event.deltaY, event.deltaMode);
      this.turnNotches += notches("x", event.deltaX, event.deltaMode);
      event.preventDefault();
    }, { passive: false });
  }

  // The window, the address, the buttons and dropped flights.
  BindPage() {
    window.addEventListener("resize", () => this.Fit());
    // Another seed typed into the address: fly that one.
    window.addEventListener("hashchange", () => location.reload());
    document.addEventListener("fullscreenchange", () => this.Fit());
    const click = (id, action) => document.getElementById(id).addEventListener("click", (e) => {
      e.currentTarget.blur();
      this.statusDirty = true;
      action();
    });
    click("screenshot", () => this.Screenshot());
    BindMediaButtons(this, click);
    click("record", () => this.ToggleRecording());
    click("pause", () => this.TogglePause());
    click("new", () => this.NewLandscape());
    click("fullscreen", () => this.ToggleFullscreen());
    document.addEventListener("dragover", (event) => event.preventDefault());
    document.addEventListener("drop", (event) => {
      event.preventDefault();
      if (event.dataTransfer.files[0] !== undefined) {
        this.OpenFile(event.dataTransfer.files[0]);
      }
    });
  }

  // A dropped or opened .flight, replayed.
  OpenFile(file) {
    ReadFlightFile(file)
      .then((bytes) => this.StartReplay(bytes, file.name))
      .catch((e) => ShowMessage(e.message));
  }
}

// A file beside the page, whole: from the page's own site only (a flight's
// address comes from the link, and another site's, or a data: one, could be
// anything, of any size), no larger than a dropped file may be, and within a
// time limit, so that a server that trickles cannot hold the page (or its
// check mode) for ever. From a page opened as a file, by XMLHttpRequest, which
// browsers that allow reading files beside the page at all allow for it
// (fetch refuses file addresses everywhere).
const kFetchSeconds = 30;
async function FetchBytes(url) {
  const address = new URL(url, location.href);
  const tooLarge = () => new Error(url + ": larger than " + (kMaxDroppedBytes >> 20) +
    " MiB, more than a page replays");
  if (address.protocol !== location.protocol ||
      (address.protocol !== "file:" && address.origin !== location.origin)) {
    throw new Error(url + ": not on this page's site; only files beside the page are" +
      " fetched (drop another flight's file on the page instead)");
  }
  if (address.protocol === "file:") {
    const bytes = await new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open("GET", url);
      request.responseType = "arraybuffer";
      request.onload = () => request.response
        ? resolve(new Uint8Array(request.response))
        : reject(new Error("cannot read " + url));
      request.onerror = () => reject(new Error("cannot read " + url +
        ": this browser does not let a page opened as a file read other files;" +
        " serve the folder instead (python3 -m http.server -d build-web/site)"));
      request.send();
    });
    if (bytes.length > kMaxDroppedBytes) {
      throw tooLarge();
    }
    return bytes;
  }
  const stop = new AbortController();
  let late = false;
  const timer = setTimeout(() => { late = true; stop.abort(); }, kFetchSeconds * 1000);
  try {
    const response = await fetch(address, { signal: stop.signal });
    if (!response.ok) {
      throw new Error("cannot fetch " + url + ": " + response.status + " " + response.statusText);
    }
    const reader = response.body.getReader();
    const parts = [];
    for (let size = 0, next = await reader.read(); !next.done; next = await reader.read()) {
      size += next.value.length;
      if (size > kMaxDroppedBytes) {
        stop.abort();
        throw tooLarge();
      }
      parts.push(next.value);
    }
    return new Uint8Array(await new Blob(parts).arrayBuffer());
  } catch (e) {
    if (late) {
      throw new Error("cannot fetch " + url + ": no whole answer within " + kFetchSeconds + " s");
    }
    throw e.message.startsWith(url) || e.message.startsWith("cannot fetch ")
      ? e : new Error("cannot fetch " + url + ": " + e.message);
  } finally {
    clearTimeout(timer);
  }
}

// ---------------------------------------------------------------------------
// Start-up.

const wasmFile = pageBuild === "simd" ? "flyover-simd.wasm" : "flyover.wasm";

Module.locateFile = (path, prefix) => prefix + (path.endsWith(".wasm") ? wasmFile : path);

// Opened as a file, the loader's fetch cannot read the WebAssembly beside the
// page; XMLHttpRequest can where the browser allows it.
if (location.protocol === "file:") {
  Module.instantiateWasm = (imports, receive) => {
    FetchBytes(wasmFile)
      .then((bytes) => WebAssembly.instantiate(bytes, imports))
      .then((result) => receive(result.instance))
      .catch((e) => Stopped(e.message));
    return {};
  };
}

// A page that cannot go on says why, and its title says so to tests.
function Stopped(why) {
  ShowMessage(why);
  document.title = "error";
}

Module.onAbort = (what) => Stopped("the module stopped: " + what);

Module.onRuntimeInitialized = () => {
  const page = new Page();
  window.flyoverPage = page;
  if (pageOptions.check !== undefined) {
    page.Check()
      .then(() => (document.title = "done"))
      .catch((e) => Stopped(e.message));
    return;
  }
  try {
    page.Fly();
  } catch (e) {
    ShowMessage(e.message);
  }
};
