// The page's media, beside web/page.js (emscripten puts both in front of its
// loader): what the browser does with a flight besides flying it. Flights as
// links (the format of host/flights/flight_link.h), the picture as a PNG in
// the window's 4:3 shape or as the exact frame, and a video of the flight
// through the browser's own encoder.
"use strict";

// ---------------------------------------------------------------------------
// Flights as links: #v=1&seed=N&f=DATA, DATA the flight's runs, raw deflate,
// base64url. flyover share makes the same links.

const kLinkVersion = "1";

function ToBase64Url(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// The bytes of base64url text, or null where it is not base64url.
function FromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) {
    return null;
  }
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) {
    bytes[i] = binary.charCodeAt(i);
  }
  return bytes;
}

// All of a stream's bytes, at most `limit` of them (null past it).
async function ReadAll(stream, limit) {
  const parts = [];
  let size = 0;
  const reader = stream.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      break;
    }
    size += value.length;
    if (size > limit) {
      await reader.cancel();
      return null;
    }
    parts.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

function Streamed(bytes, transform) {
  return new Blob([bytes]).stream().pipeThrough(transform);
}

// The flight script a link carries, as bytes; throws a one-line Error for a
// link that the page cannot read.
async function LinkScript(options) {
  if (options.v !== kLinkVersion) {
    throw new Error("a link of version " + Quoted(options.v) + "; this page reads version " +
      kLinkVersion + " (a newer page may read it)");
  }
  if (options.seed === undefined || options.f === undefined) {
    throw new Error("the link has no " + (options.seed === undefined ? "seed" : "flight") +
      "; it is cut short");
  }
  const deflated = FromBase64Url(options.f);
  if (deflated === null) {
    throw new Error("the link's flight is not base64url; it is cut short or changed");
  }
  if (typeof DecompressionStream === "undefined") {
    throw new Error("this browser cannot unpack links (no DecompressionStream)");
  }
  let text;
  try {
    text = await ReadAll(Streamed(deflated, new DecompressionStream("deflate-raw")),
      kMaxDroppedBytes);
  } catch (e) {
    throw new Error("the link's flight does not unpack; it is cut short or changed");
  }
  if (text === null) {
    throw new Error("the link's flight unpacks to more than " + (kMaxDroppedBytes >> 20) +
      " MiB, more than a page replays");
  }
  return text;
}

// The page's address that replays `text` (a link's flight text) on `seed`.
async function FlightLink(text, seed) {
  const stream = Streamed(new TextEncoder().encode(text), new CompressionStream("deflate-raw"));
  const data = ToBase64Url(await ReadAll(stream, Infinity));
  return location.href.split("#")[0].split("?")[0] + "#v=" + kLinkVersion + "&seed=" + seed +
    "&f=" + data;
}

// The share button: the link of the page's last recorded flight (its
// lastShare, text and seed) into its lastLink, copied where the browser lets
// the page write the clipboard (within a second: a browser may ask the user
// and never answer) and shown either way.
async function ShareFlight(page) {
  const share = page.lastShare;
  if (!share) {
    ShowMessage("record a flight first (R): share copies the link of the last one", "notice");
    return;
  }
  const link = await FlightLink(share.text, share.seed);
  page.lastLink = link;
  ShowMessage("copy the link: " + link, "notice");
  const timeout = new Promise((resolve, reject) => setTimeout(reject, 1000));
  try {
    await Promise.race([navigator.clipboard.writeText(link), timeout]);
    ShowMessage("link copied (" + link.length + " characters): " + link, "success");
  } catch (e) {
    // The link is on show to copy by hand.
  }
}

// A dropped or opened file's bytes; a file too large to replay is an Error.
async function ReadFlightFile(file) {
  if (file.size > kMaxDroppedBytes) {
    throw new Error(file.name + ": larger than " + (kMaxDroppedBytes >> 20) +
      " MiB, more than a page replays");
  }
  return new Uint8Array(await file.arrayBuffer());
}

// ---------------------------------------------------------------------------
// The picture: the frame (a 320 x 200 ImageData, top row first) as flyover
// saves it. 4:3 as the window's F12 with --scale 2 (640 x 480, each output
// row the frame row under its centre), or exact: 320 x 200.

function PictureCanvas(image, exact) {
  const canvas = document.createElement("canvas");
  canvas.width = exact ? 320 : 640;
  canvas.height = exact ? 200 : 480;
  const context = canvas.getContext("2d");
  if (exact) {
    context.putImageData(image, 0, 0);
    return canvas;
  }
  const from = new Uint32Array(image.data.buffer);
  const picture = context.createImageData(640, 480);
  const to = new Uint32Array(picture.data.buffer);
  for (let y = 0; y < 480; ++y) {
    const source = Math.floor(((2 * y + 1) * 200) / (2 * 480)) * 320;
    for (let x = 0; x < 640; ++x) {
      to[y * 640 + x] = from[source + (x >> 1)];
    }
  }
  context.putImageData(picture, 0, 0);
  return canvas;
}

function SavePicture(image, exact) {
  const name = "flyover-" + Stamp() + ".png";
  PictureCanvas(image, exact).toBlob((blob) => {
    Download(blob, name);
    ShowMessage("downloaded " + name + (exact ? " (the exact frame)" : ""), "success");
  }, "image/png");
}

// ---------------------------------------------------------------------------
// A video of the flight while flying: the browser's MediaRecorder on a 4:3
// canvas that each shown frame is drawn into, scaled without smoothing so
// that its pixels stay sharp blocks.

const kVideoTypes = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm",
  "video/mp4"];

class VideoRecording {
  // Throws a one-line Error where the browser cannot record one.
  constructor(picture) {
    const type = typeof MediaRecorder === "undefined" ? undefined
      : kVideoTypes.find((t) => MediaRecorder.isTypeSupported(t));
    const canvas = document.createElement("canvas");
    if (type === undefined || typeof canvas.captureStream !== "function") {
      throw new Error("this browser cannot record a video of the page");
    }
    canvas.width = 960;
    canvas.height = 720;
    this.picture = picture;
    this.context = canvas.getContext("2d");
    this.context.imageSmoothingEnabled = false;
    this.Draw();
    this.type = type;
    this.chunks = [];
    this.recorder = new MediaRecorder(canvas.captureStream(70), { mimeType: type,
      videoBitsPerSecond: 4000000 });
    this.recorder.ondataavailable = (event) => {
      if (event.data.size > 0) {
        this.chunks.push(event.data);
      }
    };
    this.recorder.start(1000);
    ShowMessage("recording a video; video again stops and downloads it", "notice");
  }

  get extension() { return this.type.startsWith("video/mp4") ? ".mp4" : ".webm"; }

  // The frame on show, into the video.
  Draw() {
    this.context.drawImage(this.picture, 0, 0, 960, 720);
  }

  // The video so far, finished: a Blob.
  Stop() {
    return new Promise((resolve, reject) => {
      this.recorder.onstop = () => resolve(new Blob(this.chunks, { type: this.type }));
      this.recorder.onerror = (event) => reject(new Error("the video failed: " +
        (event.error ? event.error.message : "the browser's encoder stopped")));
      this.recorder.stop();
    });
  }
}

// Finishes `video` and downloads it: what was downloaded, for the page's
// state.
async function FinishVideo(video) {
  const blob = await video.Stop();
  const name = "flyover-" + Stamp() + video.extension;
  Download(blob, name);
  ShowMessage("downloaded " + name + " (" + Math.ceil(blob.size / 1024) + " KB)", "success");
  return { name, size: blob.size, type: blob.type };
}

// The buttons of this file's parts, and the file picker, on `page` (a Page);
// `click(id, action)` binds a button as the page binds its own.
function BindMediaButtons(page, click) {
  const failed = (e) => ShowMessage(e.message);
  click("share", () => ShareFlight(page).catch(failed));
  click("video", () => {
    const running = page.video;
    try {
      page.video = running ? null : new VideoRecording(page.canvas);
    } catch (e) {
      failed(e);
    }
    if (running) {
      FinishVideo(running).then((done) => {
        page.lastVideo = done;
      }).catch(failed);
    }
  });
  const picker = document.getElementById("open-file");
  click("open", () => picker.click());
  picker.addEventListener("change", () => {
    if (picker.files[0] !== undefined) {
      page.OpenFile(picker.files[0]);
    }
    picker.value = "";
  });
}
