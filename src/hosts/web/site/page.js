// The page's side of the web host: canvas, keys, waits, sound, the mirrored
// text and the end of the tutorial. Runs before the program starts.
var acidbasePage = (function () {
  'use strict';
  const W = 640, H = 350;
  const page = {
    waiting: null,        // 'key' or 'time' while the program sleeps
    phase: 0,             // blink phase of the last picture drawn
    draws: 0, drawnPixels: 0,
    hasEnded: false, status: null,
    audio: { state: 'off' },
  };
  const $ = (id) => document.getElementById(id);
  const screenEl = $('screen'), canvas = $('picture'), linesEl = $('lines');
  const ctx = canvas.getContext('2d', { alpha: false });
  // The picture at its own size; the canvas shows it enlarged by whole pixels.
  const source = document.createElement('canvas');
  source.width = W; source.height = H;
  const sourceCtx = source.getContext('2d', { alpha: false });
  page.source = source;
  let zoomX = 0, zoomY = 0, startMs = 0;

  // --- Picture --------------------------------------------------------------
  function copyToCanvas(x, y, w, h) {
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(source, x, y, w, h, x * zoomX, y * zoomY, w * zoomX, h * zoomY);
  }
  function layout() {
    // Letterboxed at 4:3 in the space the page gives; the last fraction of
    // a pixel is left to the browser's smooth scaling.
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
      canvas.width = W * zx; canvas.height = H * zy;
      copyToCanvas(0, 0, W, H);
    }
  }
  page.draw = function (rgba, x, y, w, h, phase) {
    sourceCtx.putImageData(new ImageData(new Uint8ClampedArray(rgba), w, h), x, y);
    copyToCanvas(x, y, w, h);
    page.phase = phase;
    if (page.draws === 0) page.firstDrawAt = performance.now();
    page.draws++;
    page.drawnPixels += w * h;
  };

  // --- Text for screen readers ----------------------------------------------
  const rows = [];
  for (let i = 0; i < 25; i++) {
    const d = document.createElement('div');
    linesEl.appendChild(d);
    rows.push(d);
  }
  page.textRow = function (row, text) { rows[row - 1].textContent = text; };
  page.text = () => rows.map((d) => d.textContent);

  // --- Keys and waits -------------------------------------------------------
  const events = [];
  let wake = null;
  page.start = function (ms) { startMs = ms; };
  page.takeEvents = function (into, capacity) {
    let text = '';
    while (events.length && lengthBytesUTF8(text + events[0] + '\n') < capacity) text += events.shift() + '\n';
    return text ? stringToUTF8(text, into, capacity) : 0;
  };
  page.sleep = function (ms, forKey, wakeUp) {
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
  canvas.addEventListener('keydown', keyDown);
  function focusPicture() { if (!page.hasEnded) canvas.focus({ preventScroll: true }); }
  document.addEventListener('pointerdown', (e) => {
    startAudio();
    if (e.target !== $('fullscreen')) { focusPicture(); e.preventDefault(); }
  });

  // --- Full screen ----------------------------------------------------------
  page.toggleFullscreen = function () {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (screenEl.requestFullscreen) screenEl.requestFullscreen().catch(() => {});
  };
  $('fullscreen').addEventListener('click', () => { page.toggleFullscreen(); focusPicture(); });
  new ResizeObserver(layout).observe(screenEl);
  layout();

  // --- Sound ----------------------------------------------------------------
  // The worklet plays the samples the program renders from the speaker
  // schedule, each at its place on the audio clock; silence elsewhere.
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
  let audioCtx = null, node = null, zeroMs = NaN;
  function showNotice(why) {
    const n = $('nosound');
    n.textContent = 'No sound: ' + why + '.';
    n.hidden = false;
  }
  function noSound(why) {
    page.audio.state = 'none';
    showNotice(why);
  }
  function startAudio() {
    if (page.audio.state !== 'off') return;
    page.audio.state = 'starting';
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC || typeof AudioWorkletNode === 'undefined') { noSound('this browser has no audio worklets'); return; }
    try {
      audioCtx = new AC({ latencyHint: 'interactive' });
    } catch (err) { noSound('the browser gave no audio output'); return; }
    if (!audioCtx.audioWorklet) { noSound('this page is not served over a secure connection or from localhost'); return; }
    const url = URL.createObjectURL(new Blob([workletSource], { type: 'application/javascript' }));
    // A browser without an audio output may never start it: say so meanwhile.
    const stalled = setTimeout(() => {
      if (page.audio.state === 'starting') showNotice('the browser has not started its audio output');
    }, 3000);
    audioCtx.audioWorklet.addModule(url).then(() => {
      node = new AudioWorkletNode(audioCtx, 'acidbase-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
      node.port.onmessage = (e) => { if (e.data.recorded && page.audio.onRecorded) page.audio.onRecorded(e.data.recorded); };
      node.connect(audioCtx.destination);
      return audioCtx.resume();
    }).then(() => {
      clearTimeout(stalled);
      $('nosound').hidden = true;
      page.audio.state = 'on';
      pauseWhenQuiet(0);
      // Let the program send what it has queued already.
      if (wake) wake();
    }).catch(() => noSound('the audio worklet did not start'));
  }
  page.audioRate = () => (audioCtx ? audioCtx.sampleRate : 0);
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
    if (!node) return;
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
    node.port.postMessage({ first, samples }, [samples.buffer]);
  };
  page.audio.record = function (on) { if (node) node.port.postMessage({ record: on }); };

  // --- The end --------------------------------------------------------------
  page.ended = function (status) {
    page.hasEnded = true;
    page.status = status;
    page.waiting = null;
    screenEl.hidden = true;
    $('note').hidden = true;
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

// The page's address sets the options, as the command line does natively:
// ?pace=2 makes every wait, pause and tone twice as long (1 to 10), and
// ?blink=0 shows blinking text steadily.
Module['arguments'] = (function () {
  const params = new URLSearchParams(location.search);
  const args = [];
  if (params.has('pace')) args.push('--pace', params.get('pace'));
  if (params.get('blink') === '0') args.push('--no-blink');
  return args;
})();
