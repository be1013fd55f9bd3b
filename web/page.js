// The fly-over page: the host side of flyover's window, in the browser.
//
// Emscripten puts this script in front of its loader in flyover.js, so it
// runs first and sets up `Module` (which WebAssembly file to load, what to do
// once it runs). The module and its page host (web/page_host.cpp) answer
// through five functions: PageBuild(seed), PageRestart(), PageRender(),
// PageStep(idle, turn, speed, keys) and PageFrame(), the address of the
// 320 x 200 frame of palette indices, stored bottom-up.
//
// The address (after '#', parts joined by '&'):
//   seed=N        the landscape (0 to 4294967295); a link shows the same one
//   flight=URL    a flight script to replay (the same format as flyover's)
//   frames=N      check mode: the number of frames (default: the script's)
//   check         check mode: render headless, as fast as possible, and put
//                 each frame's CRC-32 in <pre id="frame-crcs">; title "done"
//   simd=0        load the scalar build even where the browser has SIMD
// All the page's parts are plain functions here; `window.flyoverPage` shows
// the running page's state to tests and curious users.
"use strict";

// ---------------------------------------------------------------------------
// The address.

const kMaxSeed = 4294967295;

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

// ---------------------------------------------------------------------------
// Flight scripts: the same lines as flyover's reader accepts, refused with the
// same words. The text is taken byte for byte (one character per byte), so
// lengths and the bytes shown in errors are those of the file.

const kMaxLineBytes = 4096;
// The page holds a dropped flight whole, so it takes them up to this size
// (some 6 million steps).
const kMaxDroppedBytes = 64 << 20;
const kKeyLeft = 1;
const kKeyRight = 2;
const kKeyUp = 4;
const kKeyDown = 8;

function IsBlank(c) {
  return c === " " || c === "\t";
}

// A word from the script for an error line: printable, short, on one line.
function Shown(word) {
  const kShownBytes = 40;
  let out = "";
  for (let i = 0; i < word.length && i < kShownBytes; ++i) {
    const c = word.charCodeAt(i);
    out += c >= 0x20 && c < 0x7f ? word[i] : "\\x" + c.toString(16).padStart(2, "0");
  }
  if (word.length > kShownBytes) {
    out += "...";
  }
  return "'" + out + "'";
}

// A signed 32-bit decimal integer, the whole word; {value} or {what}.
function ParseInt32(word, field) {
  let i = 0;
  let negative = false;
  if (i < word.length && (word[i] === "-" || word[i] === "+")) {
    negative = word[i] === "-";
    ++i;
  }
  const notInteger = { what: field + " " + Shown(word) + " is not a decimal integer" };
  if (i === word.length) {
    return notInteger;
  }
  const kLimit = 2147483648;
  let magnitude = 0;
  let tooLarge = false;
  for (; i < word.length; ++i) {
    const c = word[i];
    if (c < "0" || c > "9") {
      return notInteger;
    }
    if (!tooLarge) {
      magnitude = magnitude * 10 + (c.charCodeAt(0) - 48);
      tooLarge = magnitude > kLimit;
    }
  }
  if (tooLarge || (!negative && magnitude === kLimit)) {
    return {
      what: field + " " + Shown(word) + " is outside the 32-bit range -2147483648 to 2147483647",
    };
  }
  return { value: negative ? -magnitude : magnitude };
}

function ParseKeys(word) {
  if (word === "-") {
    return { keys: 0 };
  }
  const bits = { L: kKeyLeft, R: kKeyRight, U: kKeyUp, D: kKeyDown };
  let keys = 0;
  for (const c of word) {
    const bit = bits[c];
    if (bit === undefined) {
      return {
        what: "KEYS " + Shown(word) + " holds " + Shown(c) +
          "; expected the letters L R U D, or - for none",
      };
    }
    if ((keys & bit) !== 0) {
      return { what: "KEYS " + Shown(word) + " names " + c + " twice" };
    }
    keys |= bit;
  }
  return { keys };
}

// Words separated by blanks, at most `limit`.
function Words(line, limit) {
  const words = [];
  let i = 0;
  while (i < line.length && words.length < limit) {
    while (i < line.length && IsBlank(line[i])) {
      ++i;
    }
    const start = i;
    while (i < line.length && !IsBlank(line[i])) {
      ++i;
    }
    if (i > start) {
      words.push(line.slice(start, i));
    }
  }
  return words;
}

// One line without its '\n': {kind: "step", step}, {kind: "skip"},
// {kind: "start"} (the start marker) or {kind: "error", what}. A step is
// {idle, turn, speed, keys, newLandscape}; "new" is a new landscape (Start
// again).
function ParseFlightLine(line) {
  if (line.indexOf("\0") >= 0) {
    return { kind: "error", what: "NUL byte in the line; a flight script is text" };
  }
  if (line.endsWith("\r")) {
    line = line.slice(0, -1);
  }
  let first = 0;
  while (first < line.length && IsBlank(line[first])) {
    ++first;
  }
  if (first === line.length || line[first] === "#") {
    return { kind: "skip" };
  }
  const words = Words(line, 4);
  const error = (what) => ({ kind: "error", what });
  if (words.length === 1) {
    if (words[0] === "idle") {
      return { kind: "step", step: { idle: true, turn: 0, speed: 0, keys: 0 } };
    }
    if (words[0] === "new") {
      return { kind: "step", step: { idle: true, turn: 0, speed: 0, keys: 0, newLandscape: true } };
    }
    if (words[0] === "start") {
      return { kind: "start" };
    }
    if (ParseInt32(words[0], "TURN").what === undefined) {
      return error("SPEED missing after TURN " + Shown(words[0]) + "; expected TURN SPEED [KEYS]");
    }
    return error(Shown(words[0]) +
      " is not a step; expected TURN SPEED [KEYS], idle, new or start");
  }
  for (const alone of ["idle", "new", "start"]) {
    if (words[0] === alone) {
      return error("unexpected " + Shown(words[1]) + " after " + alone + "; " + alone +
        " stands alone");
    }
  }
  if (words.length > 3) {
    return error("unexpected " + Shown(words[3]) + " after KEYS; expected TURN SPEED [KEYS]");
  }
  const turn = ParseInt32(words[0], "TURN");
  if (turn.what !== undefined) {
    return error(turn.what);
  }
  const speed = ParseInt32(words[1], "SPEED");
  if (speed.what !== undefined) {
    return error(speed.what);
  }
  let keys = 0;
  if (words.length === 3) {
    const parsed = ParseKeys(words[2]);
    if (parsed.what !== undefined) {
      return error(parsed.what);
    }
    keys = parsed.keys;
  }
  return { kind: "step", step: { idle: false, turn: turn.value, speed: speed.value, keys } };
}

// A skipped line as a seed header: {seed}, {what}, or null for a blank line
// or any other comment.
function ParseSeedComment(line) {
  if (line.endsWith("\r")) {
    line = line.slice(0, -1);
  }
  let i = 0;
  while (i < line.length && IsBlank(line[i])) {
    ++i;
  }
  if (i === line.length || line[i] !== "#") {
    return null;
  }
  const words = Words(line.slice(i + 1), 3);
  if (words.length !== 2 || words[0] !== "seed") {
    return null;
  }
  const seed = /^[0-9]+$/.test(words[1]) ? Number(words[1]) : NaN;
  if (!(seed <= kMaxSeed)) {
    return { what: "seed " + Shown(words[1]) + " is not a whole number from 0 to 4294967295" };
  }
  return { seed };
}

function TooLong(line) {
  return line.length > kMaxLineBytes + (line.endsWith("\r") ? 1 : 0);
}

// Reads a script's text one step at a time, like flyover's reader: errors are
// "NAME:LINE: what is wrong", and a reader in error stays in error.
class FlightScriptReader {
  constructor(text, name) {
    this.lines = text.split("\n");
    // A final line end does not begin another line.
    if (this.lines[this.lines.length - 1] === "") {
      this.lines.pop();
    }
    this.name = name;
    this.next = 0;
    this.failure = null;
    this.started = false;
  }

  Fail(number, what) {
    this.failure = this.name + ":" + number + ": " + what;
    return this.failure;
  }

  // The seed of a "# seed N" header among the lines before the first step:
  // {seed} (seed null without a header) or {error}.
  ReadSeedHeader() {
    let found = null;
    while (this.failure === null && this.next < this.lines.length) {
      const line = this.lines[this.next];
      if (TooLong(line) || ParseFlightLine(line).kind !== "skip") {
        break;
      }
      ++this.next;
      const header = ParseSeedComment(line);
      if (header === null) {
        continue;
      }
      if (header.what !== undefined) {
        this.Fail(this.next, header.what);
      } else if (found !== null && found !== header.seed) {
        this.Fail(this.next, "a second seed header, " + header.seed + ", after seed " + found);
      } else {
        found = header.seed;
      }
    }
    return this.failure !== null ? { error: this.failure } : { seed: found };
  }

  // {step}, {start: true} at the start marker, {end: true} or {error}.
  Next() {
    while (this.failure === null) {
      if (this.next === this.lines.length) {
        return { end: true };
      }
      const line = this.lines[this.next++];
      if (TooLong(line)) {
        return { error: this.Fail(this.next, "line is longer than " + kMaxLineBytes + " bytes") };
      }
      const parsed = ParseFlightLine(line);
      if (parsed.kind === "step") {
        return { step: parsed.step };
      }
      if (parsed.kind === "start" && !this.started) {
        this.started = true;
        return { start: true };
      }
      if (parsed.kind === "start") {
        return {
          error: this.Fail(this.next, "a second start marker; a flight script has at most one"),
        };
      }
      if (parsed.kind === "error") {
        return { error: this.Fail(this.next, parsed.what) };
      }
    }
    return { error: this.failure };
  }
}

// The line that stands for a step, as flyover writes it.
function FormatFlightStep(step) {
  if (step.newLandscape) {
    return "new";
  }
  if (step.idle) {
    return "idle";
  }
  let keys = "";
  keys += step.keys & kKeyLeft ? "L" : "";
  keys += step.keys & kKeyRight ? "R" : "";
  keys += step.keys & kKeyUp ? "U" : "";
  keys += step.keys & kKeyDown ? "D" : "";
  return step.turn + " " + step.speed + " " + (keys === "" ? "-" : keys);
}

// Bytes as text, one character per byte.
function BytesToText(bytes) {
  let text = "";
  const kChunk = 8192;
  for (let i = 0; i < bytes.length; i += kChunk) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + kChunk));
  }
  return text;
}

// ---------------------------------------------------------------------------
// The built-in palette, entry for entry flyover's: a sky-blue background and
// four bands of 64 shades (grass, desert, snow, volcanic rock), each running
// from dark through a middle colour to light.

function BuiltInPalette() {
  const bands = [
    [[14, 38, 10], [62, 124, 34], [196, 226, 132]],
    [[58, 34, 14], [176, 124, 62], [252, 230, 168]],
    [[36, 46, 78], [138, 156, 188], [255, 255, 255]],
    [[18, 12, 14], [96, 70, 64], [214, 190, 170]],
  ];
  // Integer division truncating toward zero, as the C++ original's.
  const blend = (a, b, t, span) => a + Math.trunc(((b - a) * t + Math.trunc(span / 2)) / span);
  const palette = [];
  for (const band of bands) {
    const dark = band[0];
    const middle = band[1];
    const light = band[2];
    for (let i = 0; i < 64; ++i) {
      const colour = [0, 1, 2].map((c) =>
        i < 32 ? blend(dark[c], middle[c], i, 32) : blend(middle[c], light[c], i - 32, 31));
      palette.push(colour);
    }
  }
  palette[0] = [112, 172, 232];
  return palette;
}

// ---------------------------------------------------------------------------
// CRC-32 (the zlib one: reflected, polynomial 0xEDB88320, all ones in and out).

const kCrcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) {
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    table[n] = c >>> 0;
  }
  return table;
})();

function Crc32(bytes) {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) {
    crc = kCrcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  }
  return ((crc ^ 0xffffffff) >>> 0).toString(16).padStart(8, "0");
}

// ---------------------------------------------------------------------------
// Steering from the pointer: the same response as the window's mouse. A
// deflection of -1 ... 1 per axis asks for a steady change, two key steps a
// second at full; what is owed carries from step to step and is paid out in
// whole input units. Wheel notches are one key step each.

const kStepsPerSecond = 70;
const kMaxCatchUpSteps = 10;
const kTurnInputPerKeyStep = 5;
const kSpeedInputPerKeyStep = 4096000;
const kKeyStepsPerSecondAtFull = 2;
const kPointerDeadZone = 0.05;
const kInputMax = 2147483647;

function Clamp(value) {
  if (Number.isNaN(value)) {
    return 0;
  }
  return value < -1 ? -1 : value > 1 ? 1 : value;
}

function ShapeDeflection(raw, deadZone) {
  const value = Clamp(raw);
  const magnitude = Math.abs(value);
  if (magnitude <= deadZone) {
    return 0;
  }
  const shaped = (magnitude - deadZone) / (1 - deadZone);
  return value < 0 ? -shaped : shaped;
}

// Rounds half away from zero, as C's round does.
function RoundHalfAway(x) {
  return x < 0 ? -Math.round(-x) : Math.round(x);
}

function ToInput(value) {
  return value > kInputMax ? kInputMax : value < -kInputMax - 1 ? -kInputMax - 1 : value;
}

class AnalogSteering {
  constructor(stepsPerSecond) {
    this.turnPerStep = (kKeyStepsPerSecondAtFull * kTurnInputPerKeyStep) / stepsPerSecond;
    this.speedPerStep = (kKeyStepsPerSecondAtFull * kSpeedInputPerKeyStep) / stepsPerSecond;
    this.Reset();
  }

  SetDeflection(turn, speed) {
    this.turn = Clamp(turn);
    this.speed = Clamp(speed);
  }

  AddNotches(speedNotches, turnNotches) {
    const add = (nudge, notches, perNotch) =>
      Math.max(-kInputMax, Math.min(kInputMax, nudge + notches * perNotch));
    this.speedNudge = add(this.speedNudge, speedNotches, kSpeedInputPerKeyStep);
    this.turnNudge = add(this.turnNudge, turnNotches, kTurnInputPerKeyStep);
  }

  Next() {
    this.turnOwed += this.turn * this.turnPerStep;
    this.speedOwed += this.speed * this.speedPerStep;
    const turnWhole = RoundHalfAway(this.turnOwed);
    this.turnOwed -= turnWhole;
    const speedWhole = RoundHalfAway(this.speedOwed);
    this.speedOwed -= speedWhole;
    const inputs = {
      turn: ToInput(turnWhole + this.turnNudge),
      speed: ToInput(speedWhole + this.speedNudge),
    };
    this.turnNudge = 0;
    this.speedNudge = 0;
    return inputs;
  }

  Reset() {
    this.turn = 0;
    this.speed = 0;
    this.turnOwed = 0;
    this.speedOwed = 0;
    this.turnNudge = 0;
    this.speedNudge = 0;
  }
}

// ---------------------------------------------------------------------------
// A fixed step rate on the page's clock: the steps owed since the last call,
// counted in units of 1 / (ticks a second x steps a second) so that nothing
// drifts, and at most kMaxCatchUpSteps after a stall (a hidden tab).

class StepClock {
  constructor(ticksPerSecond, stepsPerSecond, maxCatchUp) {
    this.ticksPerSecond = ticksPerSecond;
    this.stepsPerSecond = stepsPerSecond;
    this.maxCatchUp = maxCatchUp;
    this.Restart(0);
  }

  Restart(now) {
    this.last = now;
    this.owed = 0;
  }

  StepsDue(now) {
    let elapsed = now > this.last ? now - this.last : 0;
    this.last = now;
    elapsed = Math.min(elapsed, this.ticksPerSecond * (this.maxCatchUp + 1));
    this.owed += elapsed * this.stepsPerSecond;
    const due = Math.floor(this.owed / this.ticksPerSecond);
    this.owed -= due * this.ticksPerSecond;
    return Math.min(due, this.maxCatchUp);
  }
}

// Microseconds, whole: the clock's ticks.
function NowTicks() {
  return Math.floor(performance.now() * 1000);
}

// ---------------------------------------------------------------------------
// Which build to load: the SIMD one where the browser validates a module
// that uses a SIMD instruction, else the scalar one.

function BrowserHasSimd() {
  // (func (result v128) i32.const 0 i32x4.splat)
  const probe = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,
    0x03, 0x02, 0x01, 0x00,
    0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x11, 0x0b,
  ]);
  try {
    return typeof WebAssembly === "object" && WebAssembly.validate(probe);
  } catch (e) {
    return false;
  }
}

const pageOptions = ParseAddress(location.hash);
const pageBuild = pageOptions.simd !== "0" && BrowserHasSimd() ? "simd" : "scalar";

// ---------------------------------------------------------------------------
// What the page shows besides the picture.

function ShowMessage(text) {
  const line = document.getElementById("message");
  if (line !== null) {
    line.textContent = text;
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

// ---------------------------------------------------------------------------
// The page as a host.

class Page {
  constructor() {
    this.palette = BuiltInPalette();
    // The palette as 32-bit canvas pixels (bytes R, G, B, A in memory).
    this.pixels = new Uint32Array(256);
    const bytes = new Uint8Array(this.pixels.buffer);
    this.palette.forEach((rgb, i) => bytes.set([rgb[0], rgb[1], rgb[2], 255], i * 4));
    this.frameAddress = Module._PageFrame();
    this.heldArrows = 0;
    this.steering = null;  // the pointer steering: {id, x, y}
    this.speedNotches = 0;
    this.turnNotches = 0;
    this.analog = new AnalogSteering(kStepsPerSecond);
    this.clock = new StepClock(1000000, kStepsPerSecond, kMaxCatchUpSteps);
    this.paused = false;
    this.recording = null;  // the lines recorded so far
    this.replay = null;  // the steps of a dropped flight still to fly
    this.landscape = 1;
    this.renderMs = 0;  // the module's time per frame, smoothed
    this.renderTotalMs = 0;
    this.frames = 0;
  }

  Frame() {
    return HEAPU8.subarray(this.frameAddress, this.frameAddress + 64000);
  }

  // A new view with the given seed: its first landscape, at rest.
  Build(seed) {
    if (!Module._PageBuild(seed)) {
      throw new Error("the module could not get its memory");
    }
    this.seed = seed;
    this.landscape = 1;
  }

  Render() {
    const start = performance.now();
    Module._PageRender();
    const ms = performance.now() - start;
    this.renderMs = this.frames === 0 ? ms : this.renderMs * 0.95 + ms * 0.05;
    this.renderTotalMs += ms;
    ++this.frames;
  }

  Step(step) {
    if (step.newLandscape) {
      Module._PageRestart();
      return;
    }
    Module._PageStep(step.idle ? 1 : 0, step.turn, step.speed, step.keys);
  }

  // --- check mode -------------------------------------------------------

  async Check() {
    const output = document.getElementById("frame-crcs");
    document.getElementById("build").textContent = pageBuild;
    let seed = null;
    if (pageOptions.seed !== undefined) {
      seed = ParseWhole(pageOptions.seed, kMaxSeed);
      if (seed === null) {
        throw new Error("seed " + Shown(pageOptions.seed) +
          " is not a whole number from 0 to 4294967295");
      }
    }
    let frames = null;
    if (pageOptions.frames !== undefined) {
      frames = ParseWhole(pageOptions.frames, 2147483647);
      if (frames === null || frames === 0) {
        throw new Error("frames " + Shown(pageOptions.frames) +
          " is not a whole number from 1 to 2147483647");
      }
    }
    let reader = null;
    if (pageOptions.flight !== undefined) {
      reader = new FlightScriptReader(await FetchFlight(pageOptions.flight),
        pageOptions.flight.split("/").pop());
      // As in flyover, the address's seed wins and the header is then only
      // a comment.
      if (seed === null) {
        const header = reader.ReadSeedHeader();
        if (header.error !== undefined) {
          throw new Error(header.error);
        }
        seed = header.seed;
      }
    }
    if (seed === null) {
      // As in flyover: the clock's time.
      seed = Math.floor(Date.now() / 1000) % (kMaxSeed + 1);
    }
    if (frames === null && reader === null) {
      throw new Error("check mode needs frames=N or a flight");
    }
    // As in flyover: a script with a start marker is recorded from there,
    // and without a frame count up to the frame after its last step.
    let marked = false;
    if (reader !== null) {
      const scan = new FlightScriptReader(reader.lines.join("\n"), reader.name);
      for (;;) {
        const next = scan.Next();
        if (next.error !== undefined) {
          throw new Error(next.error);
        }
        if (next.end) {
          break;
        }
        marked = marked || next.start === true;
      }
    }
    this.Build(seed);
    const crcs = [];
    let recording = !marked;
    let scriptOpen = reader !== null;
    let breather = performance.now();
    while (frames === null || crcs.length < frames) {
      // A long check lets the page breathe now and then rather than freeze it.
      if (performance.now() - breather > 100) {
        document.title = "checking: " + crcs.length + " frames";
        await new Promise((resolve) => setTimeout(resolve, 0));
        breather = performance.now();
      }
      let step = { idle: true, turn: 0, speed: 0, keys: 0 };
      if (scriptOpen) {
        const next = reader.Next();
        if (next.error !== undefined) {
          throw new Error(next.error);
        }
        if (next.start) {
          recording = true;
          continue;
        }
        if (next.end) {
          scriptOpen = false;
          if (frames === null) {
            if (marked) {
              this.Render();
              crcs.push(Crc32(this.Frame()));
            }
            break;
          }
        } else {
          step = next.step;
        }
      }
      this.Render();
      if (recording) {
        crcs.push(Crc32(this.Frame()));
      }
      this.Step(step);
    }
    output.textContent = crcs.join("\n") + (crcs.length > 0 ? "\n" : "");
    // Render alone, without the page's own work (the CRCs, the script).
    document.getElementById("frame-ms").textContent =
      (this.frames > 0 ? this.renderTotalMs / this.frames : 0).toFixed(3);
    document.getElementById("palette").textContent =
      this.palette.map((c) => c.map((v) => v.toString(16).padStart(2, "0")).join("")).join("\n") +
      "\n";
  }

  // --- flying -------------------------------------------------------------

  Fly() {
    this.canvas = document.getElementById("picture");
    this.context = this.canvas.getContext("2d");
    this.image = this.context.createImageData(320, 200);
    this.imagePixels = new Uint32Array(this.image.data.buffer);
    let seed = null;
    if (pageOptions.seed !== undefined) {
      seed = ParseWhole(pageOptions.seed, kMaxSeed);
      if (seed === null) {
        ShowMessage("seed " + Shown(pageOptions.seed) +
          " is not a whole number from 0 to 4294967295; flying a new landscape instead");
      }
    }
    this.Build(seed !== null ? seed : Math.floor(Date.now() / 1000) % (kMaxSeed + 1));
    if (seed === null) {
      // So that the address, as a link, shows this landscape.
      history.replaceState(null, "", "#seed=" + this.seed);
    }
    this.BindInput();
    this.Fit();
    this.ShowNewFlight();
    if (pageOptions.flight !== undefined) {
      FetchFlight(pageOptions.flight)
        .then((text) => this.StartReplay(text, pageOptions.flight.split("/").pop()))
        .catch((e) => ShowMessage(e.message));
    }
    const tick = () => {
      this.Tick();
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  Tick() {
    const due = this.paused ? 0 : this.clock.StepsDue(NowTicks());
    for (let i = 0; i < due; ++i) {
      if (i > 0) {
        this.Render();
      }
      const step = this.NextStep();
      this.Step(step);
      if (this.recording !== null) {
        this.recording.push(FormatFlightStep(step));
      }
    }
    if (due > 0) {
      this.Render();
      this.Show();
    }
    this.UpdateStatus();
  }

  // The next step's inputs: the dropped flight's, or the keys and pointer.
  NextStep() {
    while (this.replay !== null) {
      const next = this.replay.Next();
      if (next.step !== undefined) {
        return next.step;
      }
      if (next.start) {
        continue;
      }
      if (next.error !== undefined) {
        ShowMessage(next.error);
      }
      this.replay = null;
    }
    let turn = 0;
    let speed = 0;
    if (this.steering !== null) {
      const rect = this.canvas.getBoundingClientRect();
      const halfWidth = rect.width / 2;
      const halfHeight = rect.height / 2;
      turn = ShapeDeflection((this.steering.x - (rect.left + halfWidth)) / halfWidth,
        kPointerDeadZone);
      speed = ShapeDeflection((rect.top + halfHeight - this.steering.y) / halfHeight,
        kPointerDeadZone);
    }
    this.analog.SetDeflection(turn, speed);
    this.analog.AddNotches(this.speedNotches, this.turnNotches);
    this.speedNotches = 0;
    this.turnNotches = 0;
    const inputs = this.analog.Next();
    // Step(0, 0) is StepIdle; writing it so keeps recordings short.
    if (inputs.turn === 0 && inputs.speed === 0 && this.heldArrows === 0) {
      return { idle: true, turn: 0, speed: 0, keys: 0 };
    }
    return { idle: false, turn: inputs.turn, speed: inputs.speed, keys: this.heldArrows };
  }

  // The frame on the canvas, the bottom-up buffer turned the right way up.
  Show() {
    const frame = this.Frame();
    const out = this.imagePixels;
    const pixels = this.pixels;
    for (let y = 0; y < 200; ++y) {
      const from = (199 - y) * 320;
      const to = y * 320;
      for (let x = 0; x < 320; ++x) {
        out[to + x] = pixels[frame[from + x]];
      }
    }
    this.context.putImageData(this.image, 0, 0);
  }

  ShowNewFlight() {
    this.analog.Reset();
    this.speedNotches = 0;
    this.turnNotches = 0;
    this.paused = false;
    this.Render();
    this.Show();
    this.clock.Restart(NowTicks());
    this.UpdateStatus();
  }

  TogglePause() {
    this.paused = !this.paused;
    if (!this.paused) {
      // The paused time is not owed.
      this.analog.Reset();
      this.clock.Restart(NowTicks());
    }
    this.UpdateStatus();
  }

  NewLandscape() {
    if (this.recording !== null) {
      // A flight script holds one landscape's flight, from its start.
      this.StopRecording();
    }
    this.replay = null;
    Module._PageRestart();
    ++this.landscape;
    this.ShowNewFlight();
  }

  ToggleRecording() {
    if (this.recording !== null) {
      this.StopRecording();
      return;
    }
    // A replay starts from a freshly built view with the script's seed, so
    // the recorded flight does too.
    this.replay = null;
    this.Build(this.seed);
    this.recording = [];
    ShowMessage("recording: the flight starts again on seed " + this.seed +
      "'s first landscape; R again stops and downloads it");
    this.ShowNewFlight();
  }

  StopRecording() {
    const name = "flyover-" + Stamp() + ".flight";
    const text = [
      "# flyover flight: one line per step, 70 steps a second",
      "# replay: flyover record --script " + name + " --gif flyover.gif",
      "# seed " + this.seed,
    ].concat(this.recording).join("\n") + "\n";
    const steps = this.recording.length;
    this.recording = null;
    this.lastRecording = text;
    Download(new Blob([text], { type: "text/plain" }), name);
    ShowMessage("downloaded " + name + " (" + steps + " steps)");
    this.UpdateStatus();
  }

  // Replays a flight script from its start: the whole script is read first,
  // so that a bad line is reported before anything flies.
  StartReplay(text, name) {
    const check = new FlightScriptReader(text, name);
    const header = check.ReadSeedHeader();
    if (header.error !== undefined) {
      throw new Error(header.error);
    }
    for (;;) {
      const next = check.Next();
      if (next.error !== undefined) {
        throw new Error(next.error);
      }
      if (next.end) {
        break;
      }
    }
    const reader = new FlightScriptReader(text, name);
    reader.ReadSeedHeader();
    if (this.recording !== null) {
      this.StopRecording();
    }
    this.Build(header.seed !== null ? header.seed : this.seed);
    // The steps before a start marker fly the session up to the recorded
    // part, unseen.
    if (check.started) {
      for (let next = reader.Next(); next.start === undefined; next = reader.Next()) {
        this.Render();
        this.Step(next.step);
        this.landscape += next.step.newLandscape ? 1 : 0;
      }
    }
    this.replay = reader;
    ShowMessage("replaying " + name + " on seed " + this.seed);
    this.ShowNewFlight();
  }

  Screenshot() {
    const canvas = document.createElement("canvas");
    canvas.width = 320;
    canvas.height = 200;
    canvas.getContext("2d").putImageData(this.image, 0, 0);
    const name = "flyover-" + Stamp() + ".png";
    canvas.toBlob((blob) => {
      Download(blob, name);
      ShowMessage("downloaded " + name);
    }, "image/png");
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
    const parts = ["seed " + this.seed + (this.landscape > 1 ? " #" + this.landscape : "")];
    parts.push(this.renderMs.toFixed(2) + " ms a frame (" + pageBuild + ")");
    if (this.paused) {
      parts.push("paused");
    }
    if (this.recording !== null) {
      parts.push("recording");
    }
    if (this.replay !== null) {
      parts.push("replaying");
    }
    document.getElementById("status").textContent = parts.join(" · ");
    document.title = "flyover · " + parts.join(" · ");
  }

  BindInput() {
    const arrows = { ArrowLeft: kKeyLeft, ArrowRight: kKeyRight, ArrowUp: kKeyUp,
      ArrowDown: kKeyDown };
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
      if (event.repeat) {
        return;
      }
      const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
      const actions = {
        " ": () => this.TogglePause(),
        n: () => this.NewLandscape(),
        f: () => this.ToggleFullscreen(),
        r: () => this.ToggleRecording(),
      };
      if (actions[key] !== undefined) {
        event.preventDefault();
        this.statusDirty = true;
        actions[key]();
      }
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
    // Mouse, pen and touch alike: held down, the pointer steers, also when it
    // leaves the picture.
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
    // The wheel: away from you speeds up. A wheel that scrolls by lines or
    // pages moves a notch per event; one that scrolls by pixels (touchpads)
    // a notch per kPixelsPerNotch.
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
    click("record", () => this.ToggleRecording());
    click("pause", () => this.TogglePause());
    click("new", () => this.NewLandscape());
    click("fullscreen", () => this.ToggleFullscreen());
    document.addEventListener("dragover", (event) => event.preventDefault());
    document.addEventListener("drop", (event) => {
      event.preventDefault();
      const file = event.dataTransfer.files[0];
      if (file === undefined) {
        return;
      }
      if (file.size > kMaxDroppedBytes) {
        ShowMessage(file.name + ": larger than " + (kMaxDroppedBytes >> 20) +
          " MiB, more than a page replays");
        return;
      }
      file.arrayBuffer()
        .then((buffer) => this.StartReplay(BytesToText(new Uint8Array(buffer)), file.name))
        .catch((e) => ShowMessage(e.message));
    });
  }
}

// A file's bytes. From a page opened as a file, by XMLHttpRequest, which
// browsers that allow reading files beside the page at all allow for it
// (fetch refuses file addresses everywhere).
async function FetchBytes(url) {
  if (new URL(url, location.href).protocol === "file:") {
    return new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open("GET", url);
      request.responseType = "arraybuffer";
      request.onload = () => request.response
        ? resolve(new Uint8Array(request.response))
        : reject(new Error("cannot read " + url));
      request.onerror = () => reject(new Error("cannot read " + url +
        ": this browser does not let a page opened as a file read other files;" +
        " serve the folder instead (python3 -m http.server -d build-web)"));
      request.send();
    });
  }
  let response;
  try {
    response = await fetch(url);
  } catch (e) {
    throw new Error("cannot fetch " + url + ": " + e.message);
  }
  if (!response.ok) {
    throw new Error("cannot fetch " + url + ": " + response.status + " " + response.statusText);
  }
  return new Uint8Array(await response.arrayBuffer());
}

// A flight script, as text byte for byte.
async function FetchText(url) {
  return BytesToText(await FetchBytes(url));
}

// The flight that the address names (#flight=URL), as text: from the page's
// own site only (another site's address, or a data: one, could be anything,
// of any size, and a link could make the page fetch it), no larger than a
// dropped file may be, and within a time limit, so that a server that
// trickles cannot hold the page (or its check mode) for ever.
const kFlightSeconds = 30;
async function FetchFlight(url) {
  const address = new URL(url, location.href);
  const cap = (kMaxDroppedBytes >> 20) + " MiB";
  if (address.protocol !== location.protocol ||
      (address.protocol !== "file:" && address.origin !== location.origin)) {
    throw new Error("flight " + url + ": not on this page's site; only flights beside the" +
      " page are fetched (drop another flight's file on the page instead)");
  }
  if (address.protocol === "file:") {
    const bytes = await FetchBytes(url);
    if (bytes.length > kMaxDroppedBytes) {
      throw new Error("flight " + url + ": larger than " + cap + ", more than a page replays");
    }
    return BytesToText(bytes);
  }
  const stop = new AbortController();
  let late = false;
  const timer = setTimeout(() => {
    late = true;
    stop.abort();
  }, kFlightSeconds * 1000);
  try {
    const response = await fetch(address, {signal: stop.signal});
    if (!response.ok) {
      throw new Error("cannot fetch " + url + ": " + response.status + " " + response.statusText);
    }
    const reader = response.body.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) {
        break;
      }
      size += value.length;
      if (size > kMaxDroppedBytes) {
        stop.abort();
        throw new Error("flight " + url + ": larger than " + cap + ", more than a page replays");
      }
      parts.push(value);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return BytesToText(bytes);
  } catch (e) {
    if (late) {
      throw new Error("cannot fetch " + url + ": no whole answer within " + kFlightSeconds + " s");
    }
    throw e.message.startsWith("flight ") || e.message.startsWith("cannot fetch ")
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
      .catch((e) => {
        ShowMessage(e.message);
        document.title = "error";
      });
    return {};
  };
}

Module.onAbort = (what) => {
  ShowMessage("the module stopped: " + what);
  document.title = "error";
};

Module.onRuntimeInitialized = () => {
  const page = new Page();
  window.flyoverPage = page;
  if (pageOptions.check !== undefined) {
    page.Check()
      .then(() => {
        document.title = "done";
      })
      .catch((e) => {
        ShowMessage(e.message);
        document.title = "error";
      });
    return;
  }
  try {
    page.Fly();
  } catch (e) {
    ShowMessage(e.message);
  }
};
