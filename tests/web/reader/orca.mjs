// A real screen reader for the page's tests: Orca on a private X server,
// with AT-SPI on a session bus of its own, its debug file the record of
// what it speaks; keys typed through the X server (xdotool), so that Orca
// sees them and takes the ones it wants, as with a student's keyboard.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync, rmSync, watch } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const sessionScript = fileURLToPath(new URL('./session.sh', import.meta.url));
// Where each session keeps its files; .ci/reader ends what a run killed
// half-way left there, by the process ids it finds.
const base = process.env.ACIDBASE_READER_DIR || tmpdir();

// Resolves when `check()` gives something other than undefined, looking
// again whenever `file` changes (and every `every` ms, since a change
// may come before the watch is set); rejects after `limit` ms with
// `what` and whatever `seen()` says.
export function waitFor(check, { file, what, seen = () => '', limit = 60000, every = 1000 }) {
  return new Promise((resolve, reject) => {
    let watcher = null, timer = null, deadline = null;
    const done = (f, v) => { watcher?.close(); clearInterval(timer); clearTimeout(deadline); f(v); };
    const look = () => {
      let v;
      try { v = check(); } catch (e) { done(reject, e); return; }
      if (v !== undefined) done(resolve, v);
    };
    try { if (file && existsSync(file)) watcher = watch(file, look); } catch { /* looked at on the timer */ }
    timer = setInterval(look, every);  // in case a change came before the watch
    deadline = setTimeout(() => done(reject, new Error(`gave up waiting for ${what} after ${limit / 1000} s; ${seen()}`)), limit);
    look();
  });
}

// An X server on a display number of its own choosing.
export async function startX() {
  const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  const pidFile = join(base, `xvfb-${process.pid}.pid`);
  writeFileSync(pidFile, String(x.pid));
  let err = '';
  x.stderr.on('data', (d) => { err += d; });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    x.stdio[3].on('data', (d) => { out += d; if (out.includes('\n')) resolve(':' + out.trim()); });
    x.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${err.slice(-500)}`)));
  });
  return { display, stop: () => stopProcess(x).then(() => rmSync(pidFile, { force: true })) };
}

function stopProcess(child, signal = 'SIGTERM') {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => { child.once('exit', resolve); child.kill(signal); });
}

// What Orca sent to speech, in order, from its debug file: one text an
// utterance, a line break where the text had one.
export function spokenIn(log) {
  const out = [];
  const re = /^\d\d:\d\d:\d\d\.\d+ - SPEECH OUTPUT: '([\s\S]*?)' ?(?:\{|$)/gm;
  for (let m; (m = re.exec(log));) out.push(m[1]);
  return out;
}

const normal = (s) => s.replace(/\s+/g, ' ').trim();

// One reader session: its own home, runtime folder, session bus, sound
// server and Orca, all ended by stop().
export async function startReader(display) {
  const dir = mkdtempSync(join(base, 'acidbase-reader-'));
  const home = join(dir, 'home'), runtime = join(dir, 'run');
  mkdirSync(home, { mode: 0o700 });
  mkdirSync(runtime, { mode: 0o700 });
  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime, DISPLAY: display };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const others = otherOrcas();
  if (others) throw new Error(`another Orca of this user is running (${others}); Orca allows one, so one reader run at a time`);
  const session = spawn('dbus-run-session', ['--', sessionScript, dir], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  session.stderr.on('data', (d) => { err = (err + d).slice(-2000); });
  const logFile = join(dir, 'orca.log');
  const log = () => (existsSync(logFile) ? readFileSync(logFile, 'utf8') : '');
  const reader = {
    dir, logFile, env: { ...env }, log,
    spoken: () => spokenIn(log()),
    // The number spoken so far, to wait for what comes after it.
    mark: () => reader.spoken().length,
    // Waits for an utterance matching `pattern` (a text it contains, or a
    // RegExp) after the `from`th, and gives its index.
    until(pattern, { from = 0, what = String(pattern), limit = 60000 } = {}) {
      const match = typeof pattern === 'string' ? (s) => normal(s).includes(normal(pattern)) : (s) => pattern.test(normal(s));
      return waitFor(() => {
        const spoken = reader.spoken();
        for (let i = from; i < spoken.length; i++) if (match(spoken[i])) return i;
        return undefined;
      }, { file: logFile, what: `Orca to speak ${what}`, limit,
        seen: () => 'it spoke: ' + reader.spoken().slice(from).slice(-25).map((s) => `"${normal(s)}"`).join(', ') });
    },
    // Stops the session: Orca, the speech server and the sound server first
    // (the script's own ending), then the bus.
    async stop() {
      if (existsSync(join(dir, 'pid'))) {
        try { process.kill(Number(readFileSync(join(dir, 'pid'), 'utf8')), 'SIGTERM'); } catch { /* gone */ }
      }
      await waitFor(() => (session.exitCode !== null || session.signalCode !== null ? true : undefined), { what: 'the reader session to end', limit: 20000 })
        .catch(() => stopProcess(session, 'SIGKILL'));
    },
  };
  try {
    reader.env.DBUS_SESSION_BUS_ADDRESS = await waitFor(() => {
      if (session.exitCode !== null) throw new Error(`the reader session ended at once: ${err}`);
      const f = join(dir, 'bus');
      return existsSync(f) && readFileSync(f, 'utf8').trim() ? readFileSync(f, 'utf8').trim() : undefined;
    }, { what: 'the session bus', limit: 20000, seen: () => err });
    await reader.until('Screen reader on', { what: 'Orca to start', limit: 60000 });
  } catch (e) {
    await reader.stop();
    throw e;
  }
  return reader;

  function otherOrcas() {
    try { return execFileSync('pgrep', ['-u', String(process.getuid()), '-x', 'orca']).toString().trim().replace(/\n/g, ' '); } catch { return ''; }
  }
}

