// The page's side of the web host: canvas, keys, waits, sound, the mirrored
// text and the end of the tutorial. Runs before the program starts.
var acidbasePage = (function () {
  'use strict';
  const W = 640, H = 350;
  const page = {
    waiting: null,        // 'key' or 'time' while the program sleeps
    draws: 0, drawnPixels: 0,
    sleeps: 0,            // the program's waits: each wake of it ends one
    hasEnded: false, status: null,
    audio: { state: 'off' },
  };
  const $ = (id) => document.getElementById(id);
  const screenEl = $('screen'), canvas = $('picture'), linesEl = $('lines');
  const params = new URLSearchParams(location.search);

  // --- Starting, or saying why not ------------------------------------------
  function cannotStart(why) {
    page.failed = why;
    acidbaseCannotStart(why);
  }
  page.cannotStart = cannotStart;
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    cannotStart('this browser runs no WebAssembly, or it is turned off. The tutorial needs it: turn it on, or use a current browser.');
  } else {
    $('app').hidden = false;
  }
  // Before the first picture, a failure is the program not starting: most
  // often its module not loaded, which from a file:// page is the browser's
  // rule, not a fault.
  function startFailed(what) {
    if (page.failed) return;
    if (page.draws > 0 || page.hasEnded) {
      cannotStart('it stopped with an error (' + what + '). Load the page again.');
    } else if (!/fetch|wasm|WebAssembly|NetworkError|load/i.test(what)) {
      cannotStart('an error at start (' + what + '). Load the page again.');
    } else if (location.protocol === 'file:') {
      cannotStart('the browser would not load acidbase.wasm from a file (file://). Serve this folder with a web server ' +
        '(for example "python3 -m http.server" in it, then open http://localhost:8000/), or open the one-file page acidbase.html instead.');
    } else {
      cannotStart('acidbase.wasm could not be loaded or started (' + what + '). Check the connection and load the page again.');
    }
  }
  Module['onAbort'] = (what) => startFailed(String(what));
  // The module fetched and started here, so that a failure to load it is
  // said rather than left as a rejected promise nobody sees. wasmBinaryFile
  // is the module's own address (a data: address in the one-file page).
  Module['instantiateWasm'] = function (imports, receiveInstance) {
    fetch(wasmBinaryFile, { credentials: 'same-origin' })
      .then((response) => { if (!response.ok) throw new Error('HTTP status ' + response.status); return response.arrayBuffer(); })
      .then((bytes) => WebAssembly.instantiate(bytes, imports))
      .then((result) => receiveInstance(result.instance, result.module))
      .catch((e) => startFailed('fetching acidbase.wasm: ' + String(e && e.message || e)));
    return {};
  };
  window.addEventListener('error', (e) => { if (page.draws === 0) startFailed(String(e.message)); });
  const ctx = canvas.getContext('2d', { alpha: false });
  // Each layer at its own size, kept with its one ImageData for the page's
  // life; the canvases show them enlarged by whole pixels. Layer 0 is the
  // picture, layer 1 what blinks in its other phase, over it (clear
  // elsewhere), turned on and off by the CSS animation of its canvas.
  const overlay = document.createElement('canvas');
  overlay.id = 'blinking';
  overlay.className = 'still';
  overlay.setAttribute('aria-hidden', 'true');
  canvas.after(overlay);
  const layers = [ctx, overlay.getContext('2d')].map((shown, i) => {
    const source = document.createElement('canvas');
    source.width = W; source.height = H;
    return { shown: shown, source: source, sourceCtx: source.getContext('2d', { alpha: i === 1 }), image: new ImageData(W, H), clear: i === 1 };
  });
  page.source = layers[0].source;
  page.overlay = overlay;
  page.overlaySource = layers[1].source;
  let zoomX = 0, zoomY = 0, startMs = 0;

  // --- Picture --------------------------------------------------------------
  function copyToCanvas(layer, x, y, w, h) {
    const shown = layer.shown;
    shown.imageSmoothingEnabled = false;
    if (layer.clear) shown.clearRect(x * zoomX, y * zoomY, w * zoomX, h * zoomY);
    shown.drawImage(layer.source, x, y, w, h, x * zoomX, y * zoomY, w * zoomX, h * zoomY);
  }
  function layout() {
    // Letterboxed at 4:3 in the space the page gives; the last fraction of
    // a pixel is left to the browser's smooth scaling.
    if (screenEl.hidden || $('app').hidden) return;
    const r = screenEl.getBoundingClientRect();
    let w = r.width, h = r.height;
    if (w * 3 > h * 4) w = h * 4 / 3; else h = w * 3 / 4;
    w = Math.max(1, Math.floor(w)); h = Math.max(1, Math.floor(h));
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    const dpr = window.devicePixelRatio || 1;
    const zx = Math.max(1, Math.ceil(w * dpr / W)), zy = Math.max(1, Math.ceil(h * dpr / H));
    if (zx !== zoomX || zy !== zoomY) {
      zoomX = zx; zoomY = zy;
      for (const c of [canvas, overlay]) { c.width = W * zx; c.height = H * zy; }
      for (const layer of layers) copyToCanvas(layer, 0, 0, W, H);
    }
    placeOverlay();
  }
  // The overlay exactly over the picture, wherever the page puts it.
  function placeOverlay() {
    const parent = overlay.offsetParent || document.body;
    const at = canvas.getBoundingClientRect(), from = parent.getBoundingClientRect();
    overlay.style.left = (at.left - from.left + parent.scrollLeft - parent.clientLeft) + 'px';
    overlay.style.top = (at.top - from.top + parent.scrollTop - parent.clientTop) + 'px';
    overlay.style.width = canvas.style.width;
    overlay.style.height = canvas.style.height;
  }
  // The changed boxes of a layer, each four numbers x, y, w, h, copied from
  // the program's frame of canvas bytes at `at` in `heap`.
  page.draw = function (which, heap, at, boxes) {
    const layer = layers[which], data = layer.image.data;
    for (let b = 0; b < boxes.length; b += 4) {
      const x = boxes[b], y = boxes[b + 1], w = boxes[b + 2], h = boxes[b + 3];
      for (let row = y; row < y + h; row++) {
        const from = (row * W + x) * 4;
        data.set(heap.subarray(at + from, at + from + w * 4), from);
      }
      layer.sourceCtx.putImageData(layer.image, 0, 0, x, y, w, h);
      copyToCanvas(layer, x, y, w, h);
      if (which === 0) page.drawnPixels += w * h;
    }
    if (which !== 0) { syncBlink(); return; }
    page.draws++;
    if (page.draws === 1) {
      page.firstDrawAt = performance.now();
      window.dispatchEvent(new Event('acidbase-started'));
    }
  };
  // The overlay's animation on the blink clock: shown for the second half
  // of each period, the periods counted from the program's start.
  let blinkPeriodMs = 0;
  page.blinking = function (on, halfPeriodMs) {
    blinkPeriodMs = 2 * halfPeriodMs;
    overlay.style.animationDuration = blinkPeriodMs + 'ms';
    overlay.classList.toggle('still', !on);
    syncBlink();
  };
  function syncBlink() {
    if (overlay.classList.contains('still')) return;
    for (const a of overlay.getAnimations()) a.currentTime = (performance.now() - startMs) % blinkPeriodMs;
  }

  // --- Text for screen readers ----------------------------------------------
  // The screen's readable rows as they stand, kept from readers: what they
  // hear is #said.
  const rows = [];
  for (let i = 0; i < 25; i++) {
    const d = document.createElement('div');
    linesEl.appendChild(d);
    rows.push(d);
  }
  page.textRow = function (row, text) { rows[row - 1].textContent = text; };
  page.text = () => rows.map((d) => d.textContent);

  // What this screen has said to readers: its new texts and what its
  // pictures do (a diagram's line, a move of the banner), each once, as the
  // program decides. A frame's lines come as one paragraph, a line a line:
  // a reader given several additions to a region at once may read only the
  // last. A cap keeps it bounded; a cleared screen empties it.
  const saidEl = $('said');
  page.announced = 0;  // paragraphs given to readers, ever
  page.said = [];      // this screen's lines
  page.say = function (text) {
    const p = document.createElement('p');
    text.split('\n').forEach((line, i) => {
      if (i > 0) p.appendChild(document.createElement('br'));
      p.appendChild(document.createTextNode(line));
      page.said.push(line);
    });
    saidEl.appendChild(p);
    while (page.said.length > 100) page.said.shift();
    while (saidEl.childElementCount > 40) saidEl.firstElementChild.remove();
    page.announced++;
  };
  // The screen was cleared (a new page, the menu back): nothing of the last
  // one stays to be read.
  page.newScreen = function () {
    saidEl.textContent = '';
    page.said = [];
  };

  // A one-line notice, announced: a setting the program could not take.
  page.notice = function (text) { $('notice').textContent = text; };
  // An option in the address the program could not take: its one line.
  page.optionRefused = page.notice;

  // --- Settings -------------------------------------------------------------
  // Kept in the address, as ?pace= and ?blink=; changing them starts the
  // tutorial again with them, in this page.
  const paceSelect = $('pace'), blinkBox = $('blink');
  if (/^([1-9]|10)$/.test(params.get('pace') || '')) paceSelect.value = params.get('pace');
  // ?blink=0 shows blinking text steadily, ?blink=1 blinks it; without
  // either it blinks unless the reader asks the system for less motion.
  const lessMotion = window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  const blinksFor = (p) => (p.get('blink') === '0' ? false : p.get('blink') === '1' ? true : !lessMotion);
  page.blinks = blinksFor(params);
  blinkBox.checked = page.blinks;
  // The program's arguments for an address's options, as the command line
  // takes them: ?pace=2 makes every wait, pause and tone twice as long (1 to
  // 10), and the blinking is as decided above.
  page.argumentsFor = function (p) {
    const args = [];
    // One argument, so that a value that looks like an option is still the pace's.
    if (p.has('pace')) args.push('--pace=' + p.get('pace'));
    if (!blinksFor(p)) args.push('--no-blink');
    // ?quiz=1 starts with the self-test, as --quiz does.
    if (p.get('quiz') === '1') args.push('--quiz');
    return args;
  };
  $('settings-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const next = new URLSearchParams(location.search);
    // The settings start the lessons again; the self-test has its own button.
    next.delete('quiz');
    if (paceSelect.value === '1') next.delete('pace'); else next.set('pace', paceSelect.value);
    if (blinkBox.checked === !lessMotion) next.delete('blink'); else next.set('blink', blinkBox.checked ? '1' : '0');
    // The address keeps them for the next visit; the page is not loaded again.
    const query = next.toString();
    history.replaceState(history.state, '', location.pathname + (query ? '?' + query : '') + location.hash);
    page.blinks = blinksFor(next);
    page.startAgain(page.argumentsFor(next));
    focusPicture();
  });

  // --- Check yourself -------------------------------------------------------
  // The self-test, started again in this page with the settings in force;
  // after its score the lessons' menu follows in the same run.
  $('quiz').addEventListener('click', () => {
    const now = new URLSearchParams(location.search);
    now.delete('quiz');
    page.startAgain(page.argumentsFor(now).concat('--quiz'));
    focusPicture();
  });

  // --- Keys and waits -------------------------------------------------------
  const events = [];
  let wake = null;
  // The console's time, as the program counts it.
  page.now = () => performance.now() - startMs;
  page.start = function (ms) {
    startMs = ms;
    newRun();
  };
  page.takeEvents = function (into, capacity) {
    let text = '';
    while (events.length && lengthBytesUTF8(text + events[0] + '\n') < capacity) text += events.shift() + '\n';
    return text ? stringToUTF8(text, into, capacity) : 0;
  };
  page.sleep = function (ms, forKey, wakeUp) {
    page.sleeps++;
    if (events.length) { wakeUp(); return; }
    let timer = null;
    page.waiting = forKey ? 'key' : 'time';
    wake = function () {
      if (wake === null) return;
      wake = null;
      if (timer !== null) clearTimeout(timer);
      page.waiting = null;
      wakeUp();
    };
    // A background tab may run the timer late: the program takes the time
    // from the clock when it wakes, so a late wake shortens nothing.
    if (ms >= 0) timer = setTimeout(wake, ms);
    // For what waits for the program to wait for a key (the offline copy's
    // new version, taken between lessons).
    if (forKey) window.dispatchEvent(new Event('acidbase-waiting'));
  };
  function keyDown(e) {
    startAudio();
    if (page.hasEnded) return;
    // The system's own shortcuts (Cmd on a Mac) stay the system's.
    if (e.metaKey) return;
    e.preventDefault();
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    const flags = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.shiftKey ? 4 : 0) | (altGraph ? 8 : 0) | (e.repeat ? 16 : 0);
    const chars = Array.from(e.key);
    const ch = chars.length === 1 ? chars[0].codePointAt(0) : 0;
    events.push(flags + ' ' + ch + ' ' + e.code);
    // Woken after the handler, not inside it.
    if (wake) queueMicrotask(() => { if (wake) wake(); });
  }
  // The keys go to a text entry that stands for the picture: screen readers
  // switch to their focus mode for an entry by themselves, so the digits and
  // Enter of the menu and the Space of a prompt reach the lesson whatever
  // mode the reader was in. Tab stays the browser's, so the entry keeps
  // nobody in it; Alt+M, which no lesson uses, leaves it too.
  const entry = $('keys-entry');
  const isLeaveKey = (e) => e.altKey && !e.ctrlKey && !e.metaKey && e.code === 'KeyM';
  const isTab = (e) => e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey;
  function leavePicture() {
    // (A new version's button, above the picture, first while it is offered.)
    const first = document.querySelector('#update button:not([hidden]):enabled, #keys:not([hidden]) button, #note button');
    if (first) first.focus();
  }
  entry.addEventListener('keydown', (e) => {
    if (isLeaveKey(e)) { e.preventDefault(); leavePicture(); return; }
    if (isTab(e)) return;
    keyDown(e);
  });
  // Text that comes without its keys (dictation, a phone's own keyboard) is
  // not kept: the entry stays empty.
  entry.addEventListener('beforeinput', (e) => e.preventDefault());
  entry.addEventListener('input', () => { entry.value = ''; });
  function focusPicture() { if (!page.hasEnded) entry.focus({ preventScroll: true }); }
  // The page given the focus with nothing in it focused (from the address
  // bar, from another window): the keys go to the entry again.
  window.addEventListener('focus', () => {
    if (document.activeElement === document.body || document.activeElement === null) focusPicture();
  });
  // A press anywhere but on a control gives the picture the keys again.
  document.addEventListener('pointerdown', (e) => {
    startAudio();
    if (!(e.target instanceof Element) || !e.target.closest('button, summary, select, input, label, a, #settings')) { focusPicture(); e.preventDefault(); }
  });

  // --- Keys on the page -----------------------------------------------------
  // Each button goes in as its key would from a keyboard, by the same path.
  const buttonKeys = {
    Enter: { ch: 0, code: 'Enter' }, Backspace: { ch: 0, code: 'Backspace' },
    Space: { ch: 32, code: 'Space' }, F10: { ch: 0, code: 'F10' },
  };
  function pressButtonKey(name) {
    startAudio();
    if (page.hasEnded) return;
    const key = buttonKeys[name] || { ch: name.codePointAt(0), code: 'Digit' + name };
    events.push('0 ' + key.ch + ' ' + key.code);
    if (wake) queueMicrotask(() => { if (wake) wake(); });
  }
  page.pressButtonKey = pressButtonKey;
  for (const button of document.querySelectorAll('#keys button')) {
    button.addEventListener('click', () => pressButtonKey(button.dataset.key));
  }
  // Shown where the pointer is a finger (coarse, or one that cannot hover),
  // or when asked for; a device with no pointer at all has keys of its own.
  const touchScreen = window.matchMedia('(pointer: coarse)').matches ||
    (window.matchMedia('(hover: none)').matches && !window.matchMedia('(pointer: none)').matches);
  const keysWanted = params.get('keys') === '1' ? true : params.get('keys') === '0' ? false : touchScreen;
  $('keys').hidden = !keysWanted;
  // Targets for fingers where there are fingers, or the keys for them.
  $('app').classList.toggle('touch', touchScreen || keysWanted);

  // --- Full screen ----------------------------------------------------------
  page.toggleFullscreen = function () {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (screenEl.requestFullscreen) screenEl.requestFullscreen().catch(() => {});
  };
  $('fullscreen').addEventListener('click', () => { page.toggleFullscreen(); focusPicture(); });
  new ResizeObserver(layout).observe(screenEl);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', layout);
  layout();

  // --- Handouts -------------------------------------------------------------
  // Every file the native --export writes, from the program's own list of
  // them, zipped here: the pictures become the same PNG bytes (png.js), the
  // zip stores them as they are.
  const crc32 = acidbasePng.crc32;
  function zipOf(files) {
    const parts = [], central = [];
    let offset = 0;
    const header = (size) => new DataView(new ArrayBuffer(size));
    for (const f of files) {
      const name = new TextEncoder().encode(f.name), crc = crc32(f.bytes);
      // Version 2.0, no flags, stored, 1980-01-01 00:00.
      const fill = (v, at) => {
        v.setUint16(at, 20, true); v.setUint16(at + 2, 0, true); v.setUint16(at + 4, 0, true);
        v.setUint16(at + 6, 0, true); v.setUint16(at + 8, 0x21, true);
        v.setUint32(at + 10, crc, true); v.setUint32(at + 14, f.bytes.length, true); v.setUint32(at + 18, f.bytes.length, true);
        v.setUint16(at + 22, name.length, true);
      };
      const local = header(30);
      local.setUint32(0, 0x04034B50, true); fill(local, 4);
      parts.push(new Uint8Array(local.buffer), name, f.bytes);
      const entry = header(46);
      entry.setUint32(0, 0x02014B50, true); entry.setUint16(4, 20, true); fill(entry, 6);
      entry.setUint32(42, offset, true);
      central.push(new Uint8Array(entry.buffer), name);
      offset += 30 + name.length + f.bytes.length;
    }
    const size = central.reduce((n, b) => n + b.length, 0);
    const end = header(22);
    end.setUint32(0, 0x06054B50, true);
    end.setUint16(8, files.length, true); end.setUint16(10, files.length, true);
    end.setUint32(12, size, true); end.setUint32(16, offset, true);
    return new Blob(parts.concat(central, [new Uint8Array(end.buffer)]), { type: 'application/zip' });
  }
  // (Written without async functions and destructuring, which Emscripten's
  // own JavaScript tools do not read.)
  page.handouts = function () {
    const count = _acidbase_handout_files();
    if (count < 0) return Promise.reject(new Error('the lessons could not be run for the handouts'));
    const files = [];
    let done = Promise.resolve();
    for (let i = 0; i < count; i++) {
      done = done.then(() => {
        const name = UTF8ToString(_acidbase_handout_name(i));
        const plan = _acidbase_handout_picture(i);
        // The memory as it is after the call.
        const bytes = plan ? acidbasePng.fromPlan(HEAPU8, plan) : new TextEncoder().encode(UTF8ToString(_acidbase_handout_text(i)));
        files.push({ name: name, bytes: bytes });
      });
    }
    return done.then(() => zipOf(files)).finally(() => _acidbase_handout_done());
  };
  $('handouts').addEventListener('click', () => {
    const button = $('handouts');
    button.disabled = true;
    // Keys typed meanwhile go on to the lesson, not to the disabled button.
    focusPicture();
    page.handouts().then((zip) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(zip);
      a.download = 'acidbase-handouts.zip';
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 60000);
    }).catch((e) => console.error('acidbase: ' + e.message)).finally(() => { button.disabled = false; focusPicture(); });
  });

  // --- Sound ----------------------------------------------------------------
  // The worklet plays the samples the program renders from the speaker
  // schedule, each at its place on the audio clock; silence elsewhere.
  // (Plain ASCII, for its data: address.)
  const workletSource = `
class Speaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.recorded = null;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.samples) {
        // What comes from 'first' on replaces what was sent before.
        const kept = [];
        for (const c of this.chunks) {
          if (c.first >= m.first) continue;
          kept.push(c.first + c.samples.length > m.first ? { first: c.first, samples: c.samples.subarray(0, m.first - c.first) } : c);
        }
        kept.push({ first: m.first, samples: m.samples });
        this.chunks = kept;
      } else if (m.record === true) {
        this.recorded = [];
      } else if (m.record === false) {
        this.port.postMessage({ recorded: this.recorded || [] });
        this.recorded = null;
      }
    };
  }
  process(inputs, outputs) {
    const out = outputs[0][0];
    const n = out.length, f0 = currentFrame;
    out.fill(0);
    let sounding = false;
    for (const c of this.chunks) {
      const from = Math.max(f0, c.first), to = Math.min(f0 + n, c.first + c.samples.length);
      for (let f = from; f < to; f++) { out[f - f0] = c.samples[f - c.first] / 32768; sounding = true; }
    }
    this.chunks = this.chunks.filter((c) => c.first + c.samples.length > f0 + n);
    if (this.recorded && sounding) this.recorded.push({ frame: f0, samples: Float32Array.from(out) });
    for (let ch = 1; ch < outputs[0].length; ch++) outputs[0][ch].set(out);
    return true;
  }
}
registerProcessor('acidbase-speaker', Speaker);
`;
  // Margin between the clock and the samples the worklet plays, so that
  // samples sent the moment a tone is queued are in time.
  const leadMs = 30;
  let audioCtx = null, player = null, zeroMs = NaN;
  function showNotice(why) {
    // A status region that is always there, so a screen reader announces
    // what is written into it.
    $('nosound').textContent = 'No sound: ' + why + '.';
  }
  function noSound(why) {
    page.audio.state = 'none';
    showNotice(why);
  }
  function startAudio() {
    if (page.audio.state !== 'off') return;
    page.audio.state = 'starting';
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) { noSound('this browser has no Web Audio'); return; }
    try {
      audioCtx = new AC({ latencyHint: 'interactive' });
    } catch (err) { noSound('the browser gave no audio output'); return; }
    // A browser without an audio output may never start it: say so meanwhile.
    const stalled = setTimeout(() => {
      if (page.audio.state === 'starting') showNotice('the browser has not started its audio output');
    }, 3000);
    workletPlayer().then((worklet) => {
      player = worklet || bufferPlayer();
      page.audio.player = worklet ? 'worklet' : 'buffers';
      return audioCtx.resume();
    }).then(() => {
      clearTimeout(stalled);
      $('nosound').textContent = '';
      page.audio.state = 'on';
      pauseWhenQuiet(0);
      // Let the program send what it has queued already.
      if (wake) wake();
    }).catch(() => noSound('the browser\'s audio output did not start'));
  }
  // The worklet, from a data: address, which a page opened from a file may
  // load as well as a served one; else from a blob: one; none where neither
  // loads (or the page has no worklets at all: not served securely).
  function workletPlayer() {
    if (!audioCtx.audioWorklet || typeof AudioWorkletNode === 'undefined') return Promise.resolve(null);
    const addresses = [() => 'data:text/javascript;base64,' + btoa(workletSource),
      () => URL.createObjectURL(new Blob([workletSource], { type: 'text/javascript' }))];
    const tryFrom = (i) => (i === addresses.length ? Promise.resolve(null)
      : audioCtx.audioWorklet.addModule(addresses[i]()).then(() => true, () => tryFrom(i + 1)));
    return tryFrom(0).then((loaded) => {
      if (!loaded) return null;
      const node = new AudioWorkletNode(audioCtx, 'acidbase-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
      node.port.onmessage = (e) => { if (e.data.recorded && page.audio.onRecorded) page.audio.onRecorded(e.data.recorded); };
      node.connect(audioCtx.destination);
      return {
        post: (first, samples) => node.port.postMessage({ first, samples }, [samples.buffer]),
        record: (on) => node.port.postMessage({ record: on }),
      };
    });
  }
  // Without a worklet, the same samples played as the worklet plays them:
  // each chunk an audio buffer started at its frame on the audio clock, and
  // what a later chunk replaces stopped where that chunk begins.
  function bufferPlayer() {
    let playing = [], recorded = null;
    const cut = (chunks, first, stop) => chunks.filter((c) => {
      if (c.first >= first) { stop(c, null); return false; }
      if (c.first + c.length > first) stop(c, first);
      return true;
    });
    return {
      post(first, samples) {
        const rate = audioCtx.sampleRate, now = audioCtx.currentTime;
        playing = cut(playing.filter((c) => (c.first + c.length) / rate > now), first, (c, at) => c.source.stop(at === null ? 0 : at / rate));
        const buffer = audioCtx.createBuffer(1, samples.length, rate);
        const data = buffer.getChannelData(0);
        for (let i = 0; i < samples.length; i++) data[i] = samples[i] / 32768;
        const source = audioCtx.createBufferSource();
        source.buffer = buffer;
        source.connect(audioCtx.destination);
        // A chunk whose start has passed plays from where the clock is.
        const at = first / rate;
        if (at < now) source.start(now, now - at); else source.start(at);
        playing.push({ source, first, length: samples.length });
        if (recorded) {
          recorded = cut(recorded, first, (c, at2) => { if (at2 !== null) c.samples = c.samples.subarray(0, at2 - c.first); });
          recorded.push({ first, length: samples.length, samples: data.slice() });
        }
      },
      record(on) {
        if (on) { recorded = []; return; }
        const blocks = (recorded || []).map((c) => ({ frame: c.first, samples: c.samples }));
        recorded = null;
        if (page.audio.onRecorded) page.audio.onRecorded(blocks);
      },
    };
  }
  page.audioRate = () => (audioCtx ? audioCtx.sampleRate : 0);
  // The audio clock, in seconds: how far the output has played.
  page.audioTime = () => (audioCtx ? audioCtx.currentTime : NaN);
  page.audioZeroMs = function () {
    if (page.audio.state !== 'on') return NaN;
    if (audioCtx.state !== 'running' && !Number.isNaN(zeroMs)) return zeroMs;  // paused: its clock stands still
    // The console time at the audio clock's frame 0, kept while the two
    // clocks agree, moved when they drift apart.
    const lead = leadMs + (audioCtx.baseLatency || 0) * 1000;
    const expected = (performance.now() - startMs) - audioCtx.currentTime * 1000 - lead;
    if (!(Math.abs(expected - zeroMs) < 40)) zeroMs = expected;
    return zeroMs;
  };
  // While nothing sounds the audio is paused, as a device would be. Its
  // clock stops meanwhile, so on resuming it is put on the console clock
  // again and the program, woken, sends its samples anew.
  let quietTimer = null, resuming = false;
  function pauseWhenQuiet(endMs) {
    if (quietTimer !== null) clearTimeout(quietTimer);
    quietTimer = setTimeout(() => {
      quietTimer = null;
      if (audioCtx.state === 'running') audioCtx.suspend().catch(() => {});
    }, Math.max(0, endMs - (performance.now() - startMs)) + 500);
  }
  page.audioPost = function (first, samples) {
    if (!player) return;
    if (audioCtx.state !== 'running') {
      if (!resuming) {
        resuming = true;
        audioCtx.resume().then(() => {
          resuming = false;
          zeroMs = NaN;
          if (wake) wake();
        }).catch(() => { resuming = false; });
      }
      return;
    }
    pauseWhenQuiet(zeroMs + ((first + samples.length) / audioCtx.sampleRate) * 1000);
    player.post(first, samples);
  };
  page.audio.record = function (on) { if (player) player.record(on); };

  // --- Starting again ------------------------------------------------------
  // Starts the program again with `args` in this page, not loading it again:
  // what the page holds, a learning platform's session above all, goes on.
  // The run in progress ends at its next step. Once the tutorial has ended,
  // the page is loaded again from its address instead.
  let againWith = null, againTaken = [];
  page.startAgain = function (args) {
    if (page.hasEnded) { location.reload(); return; }
    againWith = Array.from(args, String);
    if (wake) wake();
  };
  page.startingAgain = () => againWith !== null;
  page.takeAgainArguments = function () {
    againTaken = againWith || [];
    againWith = null;
    return againTaken.length;
  };
  page.againArgument = (i) => againTaken[i];
  // What one run left behind goes with it: keys typed for it, its text and
  // descriptions, its notice.
  function newRun() {
    page.blinking(false, 0);
    events.length = 0;
    page.waiting = null;
    for (const d of rows) d.textContent = '';
    page.newScreen();
    $('notice').textContent = '';
  }

  // --- The end --------------------------------------------------------------
  page.ended = function (status) {
    page.hasEnded = true;
    page.status = status;
    page.waiting = null;
    screenEl.hidden = true;
    $('note').hidden = true;
    $('keys').hidden = true;
    const end = $('ended');
    end.hidden = false;
    $('again').focus();
    if (audioCtx) audioCtx.close().catch(() => {});
  };
  $('again').addEventListener('click', () => location.reload());

  focusPicture();
  window.acidbasePage = page;
  return page;
})();

// The page's address sets the options, as the command line does natively.
Module['arguments'] = acidbasePage.argumentsFor(new URLSearchParams(location.search));
