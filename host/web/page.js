// The browser's side of velmora in a web page: the start button, the canvas, Web Audio, keys (the
// keyboard's and the on-screen ones), the controls and the clock that the show follows. The show
// itself (velmora.js and velmora.wasm) calls the functions of VelmoraPage from its pacing tick;
// window.velmora shows the run's state to scripts (the browser test reads the trace, the frames
// and the sound from it).
'use strict';

// KeyboardEvent.code names to USB keyboard usages, the numbering the show's key mapping takes.
const kUsageOfCode = (() => {
  const u = {
    Enter: 0x28, Escape: 0x29, Backspace: 0x2A, Tab: 0x2B, Space: 0x2C, Minus: 0x2D, Equal: 0x2E,
    BracketLeft: 0x2F, BracketRight: 0x30, Backslash: 0x31, Semicolon: 0x33, Quote: 0x34,
    Backquote: 0x35, Comma: 0x36, Period: 0x37, Slash: 0x38, CapsLock: 0x39, PrintScreen: 0x46,
    ScrollLock: 0x47, Pause: 0x48, Insert: 0x49, Home: 0x4A, PageUp: 0x4B, Delete: 0x4C, End: 0x4D,
    PageDown: 0x4E, ArrowRight: 0x4F, ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52,
    NumLock: 0x53, NumpadDivide: 0x54, NumpadMultiply: 0x55, NumpadSubtract: 0x56,
    NumpadAdd: 0x57, NumpadEnter: 0x58, Numpad0: 0x62, NumpadDecimal: 0x63, IntlBackslash: 0x64,
    ContextMenu: 0x65, ControlLeft: 0xE0, ShiftLeft: 0xE1, AltLeft: 0xE2, MetaLeft: 0xE3,
    ControlRight: 0xE4, ShiftRight: 0xE5, AltRight: 0xE6, MetaRight: 0xE7,
  };
  for (let i = 0; i < 26; ++i) u['Key' + String.fromCharCode(65 + i)] = 0x04 + i;
  for (let i = 1; i <= 9; ++i) u['Digit' + i] = 0x1D + i, u['Numpad' + i] = 0x58 + i;
  u.Digit0 = 0x27;
  for (let i = 1; i <= 12; ++i) u['F' + i] = 0x39 + i;
  return u;
})();

// The page's own options; every other one is the program's (?cpu=80286 is --cpu 80286). mute
// plays without sound (the show follows the wall clock); pace=off runs as fast as it can and
// capture-sound keeps what the audio thread played (both for tests).
const kOwnOptions = new Set(['mute', 'pace', 'capture-sound']);

// The page's address as the program's arguments: ?cpu=80286&press=y@0 is --cpu 80286 --press y@0.
// A plus sign stays a plus sign (press=y@1+2 is a hold). Each option keeps its spelling in the
// address (raw) for the messages and for links; a malformed percent escape is a problem of its
// own, not an error of the page.
function PageArguments(search) {
  const options = [], problems = [];
  const own = {mute: false, pace: true, captureSound: false};
  for (const raw of search.replace(/^\?/, '').split('&')) {
    if (!raw) continue;
    const eq = raw.indexOf('=');
    let name, value;
    try {
      name = decodeURIComponent(eq < 0 ? raw : raw.slice(0, eq));
      value = eq < 0 ? null : decodeURIComponent(raw.slice(eq + 1));
    } catch {
      problems.push(`${raw}: a malformed percent escape (% must be followed by two hex digits)`);
      continue;
    }
    if (name === 'mute') own.mute = true;
    else if (name === 'pace') own.pace = value !== 'off';
    else if (name === 'capture-sound') own.captureSound = true;
    else options.push({raw, name, value, args: ['--' + name, ...(value === null ? [] : [value])]});
  }
  return {options, args: options.flatMap((o) => o.args), own, problems};
}

const kFrameNsNum = 14368000000n, kFrameNsDen = 1007n;  // one VGA frame: 14368000000 / 1007 ns
const FrameStartNs = (frame) => (BigInt(frame) * kFrameNsNum) / kFrameNsDen;
// Show time as the page writes it: 1:05.3, or 45.2 s.
function ShowTime(ms) {
  const s = ms / 1000;
  if (s < 60) return s.toFixed(1) + ' s';
  return Math.floor(s / 60) + ':' + (s % 60).toFixed(1).padStart(4, '0');
}

// The on-screen keys, by the names the show's host gives them: the label, and the key events
// (code names) a tap sends, in order; the release sends them back in reverse.
const kTouchKey = (name) => {
  if (name === 'ctrl+break') return {label: 'Ctrl+Break', codes: ['ControlLeft', 'Pause']};
  if (name === 'esc') return {label: 'Esc', codes: ['Escape']};
  if (name === 'space') return {label: 'Space', codes: ['Space']};
  if (/^f\d+$/.test(name)) return {label: name.toUpperCase(), codes: [name.toUpperCase()]};
  if (/^\d$/.test(name)) return {label: name, codes: ['Digit' + name]};
  return {label: name.toUpperCase(), codes: ['Key' + name.toUpperCase()]};
};

const VelmoraPage = (() => {
  const {options, args, own, problems} = PageArguments(location.search);
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen-canvas'), stage = $('stage'), startButton = $('start');
  const status = $('status'), noticeBox = $('notice'), touchKeys = $('touch-keys');
  const context2d = canvas.getContext('2d', {alpha: false, desynchronized: true});
  const state = {
    state: 'loading', trace: [], framesGiven: 0, framesDrawn: 0, frame: null, drawnFrame: null,
    ended: null, args, soundBlocks: 0, soundPeak: 0, picture: canvas, firstPicture: null,
    keysShown: '', problems: [...problems], paused: false, runs: 0, moment: null, keysShownLog: [],
  };
  window.velmora = state;

  // --- the clock ----------------------------------------------------------------------------------
  // With sound: the audio clock (show time t plays at audio time t0 + t). Muted: the wall clock.
  // Both stand still while the tab is hidden or the show is paused.
  let audio = null, node = null, gainNode = null, t0 = 0, wallStart = 0, wallHeldAt = null;
  const kRequestedRate = 44100;
  const holds = new Set();  // why the clock stands still: 'hidden', 'paused'

  async function OpenAudio() {
    if (own.mute || !window.AudioWorkletNode) return;
    try {
      audio = new AudioContext({sampleRate: kRequestedRate, latencyHint: 'playback'});
      await audio.audioWorklet.addModule('sound_worklet.js');
      node = new AudioWorkletNode(audio, 'velmora-sound',
                                  {numberOfInputs: 0, outputChannelCount: [1]});
      gainNode = audio.createGain();
      node.connect(gainNode).connect(audio.destination);
      node.port.onmessage = (e) => {
        if (e.data.type === 'dump' && dumpWaiter) dumpWaiter(e.data), dumpWaiter = null;
      };
      if (own.captureSound) node.port.postMessage({type: 'capture'});
      ApplyVolume();
    } catch (e) {
      console.warn('velmora: no sound (' + e + '); playing silently');
      audio = node = gainNode = null;
    }
  }
  const audioReady = OpenAudio();

  function ClockMs() {
    if (!own.pace) return Infinity;
    if (audio) return (audio.currentTime - t0) * 1000;
    return (wallHeldAt ?? performance.now()) - wallStart;
  }
  // The show time of the sound heard now, for choosing the picture to show. The audio clock moves
  // in steps of the device's buffer (1024 samples, 23 ms, in headless Chromium; as long or longer
  // on many phones): pictures chosen by it alone came two at a time and then none, a display frame
  // in four showing the same picture again although the show makes 70 a second. The output
  // timestamp pairs a context time with the moment it is heard; between the device's steps the
  // page's own clock carries it on, through an offset to performance.now() that follows the audio
  // clock slowly and jumps where it jumps (a start, a pause, a device that stalled).
  const kHeardFollow = 1 / 16, kHeardJumpMs = 100;
  let heardOffsetMs = null;
  function HeardMs() {
    if (!own.pace) return Infinity;
    if (!audio) return ClockMs();
    const now = performance.now();
    const stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
    const offset = stamp && stamp.performanceTime > 0 ?
        stamp.contextTime * 1000 - stamp.performanceTime :
        (audio.currentTime - (audio.outputLatency || audio.baseLatency || 0)) * 1000 - now;
    if (heardOffsetMs === null || audio.state !== 'running' ||
        Math.abs(offset - heardOffsetMs) > kHeardJumpMs) {
      heardOffsetMs = offset;
    } else {
      heardOffsetMs += (offset - heardOffsetMs) * kHeardFollow;
    }
    return now + heardOffsetMs - t0 * 1000;
  }
  // Show time showMs plays this long after now: the samples made from there on reach the audio
  // thread some milliseconds after the clock was read, and would otherwise come too late to play.
  const kRebaseMarginS = 0.015;
  function Rebase(showMs) {
    if (audio) {
      t0 = audio.currentTime + kRebaseMarginS - showMs / 1000;
      node.port.postMessage({type: 'start', frame: Math.round(t0 * audio.sampleRate)});
    } else {
      wallStart = (wallHeldAt ?? performance.now()) - showMs;
    }
  }
  // The show, waiting for a clock that stands still, stands still with it.
  function Hold(why, on) {
    const before = holds.size;
    if (on) holds.add(why);
    else holds.delete(why);
    if (before === 0 && holds.size > 0) {
      keyEvents.push(-2);
      if (audio) audio.suspend();
      else wallHeldAt = performance.now();
    } else if (before > 0 && holds.size === 0) {
      if (audio) audio.resume();
      else if (wallHeldAt !== null) wallStart += performance.now() - wallHeldAt, wallHeldAt = null;
    }
  }
  document.addEventListener('visibilitychange', () => Hold('hidden', document.hidden));

  // --- pictures -------------------------------------------------------------------------------------
  // The canvas holds the picture at its native size; the browser scales it to the 4:3 box. From
  // twice the size up it scales by whole pixels (nearest), which keeps them sharp and costs the
  // compositor far less than smoothing; smaller (the 720-pixel text screen on a small window), it
  // smooths, as nearest would make some columns of a letter twice as wide as others.
  // Every picture the show makes waits in a short queue with its show time: each of the display's
  // frames draws the newest one due by the time the sound now heard was made, so that picture and
  // sound meet although the show runs some 50 ms ahead of the audio clock (and that clock some
  // 70 ms ahead of what is heard). An entry without an image is the picture before it again (a
  // text screen waiting).
  let queue = [], spare = [], turnWaiters = [], drawnImage = null;
  const kQueueMax = 24;
  const FrameStartMs = (frame) => (frame * 14368000000) / 1007 / 1e6;
  function Frame(rgba, w, h, aspect, frame) {
    let image = spare.pop();
    if (!image || image.width !== w || image.height !== h) image = new ImageData(w, h);
    image.data.set(rgba);
    Queue({image, frame, showMs: FrameStartMs(frame)});
  }
  function SameFrame(frame) {
    Queue({image: null, frame, showMs: FrameStartMs(frame)});
  }
  // A full queue loses its oldest entry; where the next one is that picture again, the picture
  // goes on with it (a run without pacing gives many such entries at a standing screen).
  function Queue(entry) {
    queue.push(entry);
    if (queue.length > kQueueMax) {
      const old = queue.shift();
      if (old.image && !queue[0].image) queue[0].image = old.image;
      else Recycle(old);
    }
    state.frame = entry.frame;
    state.framesGiven++;
  }
  function Recycle(entry) {
    if (entry.image && entry.image !== drawnImage && spare.length < 4) spare.push(entry.image);
  }
  function ChooseScaling() {
    const dpr = window.devicePixelRatio || 1;
    const k = Math.min(canvas.clientWidth * dpr / canvas.width,
                       canvas.clientHeight * dpr / canvas.height);
    canvas.classList.toggle('pixelated', k >= 2);
  }
  new ResizeObserver(ChooseScaling).observe(canvas);
  // all: the newest picture whatever its time (the first of a run, the end).
  function Draw(all = false) {
    const heardMs = HeardMs();
    let pick = -1;
    for (let i = 0; i < queue.length; ++i) if (all || queue[i].showMs <= heardMs) pick = i;
    if (pick < 0 && !state.firstPicture && queue.length) pick = 0;
    if (pick < 0) return;
    // The last picture of those due that has an image, and the frame of the newest due.
    let withImage = pick;
    while (withImage >= 0 && !queue[withImage].image) --withImage;
    const due = queue.splice(0, pick + 1);
    const entry = withImage >= 0 ? due[withImage] : null;
    for (const e of due) if (e !== entry) Recycle(e);
    if (entry) {
      const image = entry.image;
      if (canvas.width !== image.width || canvas.height !== image.height) {
        canvas.width = image.width, canvas.height = image.height;
        ChooseScaling();
      }
      context2d.putImageData(image, 0, 0);
      if (drawnImage && spare.length < 4) spare.push(drawnImage);
      drawnImage = image;
      state.framesDrawn++;
      if (state.framesDrawn === 1) state.firstFrameMs = performance.now();
      // The first picture of each run (the start, a seek's landing), kept for tests.
      if (!state.firstPicture) {
        state.firstPicture = new ImageData(new Uint8ClampedArray(image.data), image.width);
        state.firstPictureFrame = entry.frame;
      }
    }
    state.drawnFrame = due[due.length - 1].frame;
  }
  function NewRun() {
    for (const e of queue) Recycle(e);
    queue = [];
    state.trace = [];
    state.firstPicture = null;
    state.runs++;
  }
  // The show's turns: at each of the display's frames while pictures wait to be drawn (a picture
  // drawn at a timer's turn, which keeps no step with the display, would now and then be drawn
  // over before the display showed it, and another shown twice); from a timer, 60 a second, while
  // none wait (a text screen standing), so that the browser makes no frames of the page with
  // nothing new in them. A turn draws the picture due, and the show then runs to its lead over the
  // audio clock, handing over the pictures it makes.
  const kTurnMs = 1000 / 60;
  let turnTimer = null, turnFrame = null;
  function Turn() {
    turnTimer = turnFrame = null;
    Draw();
    const waiters = turnWaiters;
    turnWaiters = [];
    for (const w of waiters) w();
  }
  function TurnSoon(ms = kTurnMs) {
    if (turnTimer !== null || turnFrame !== null) return;
    if (ms > 0 && queue.some((e) => e.image)) turnFrame = requestAnimationFrame(Turn);
    else turnTimer = setTimeout(Turn, ms);
  }
  // Shown again: the show goes on at once (a hidden tab's timers are slowed down).
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden && turnTimer !== null) clearTimeout(turnTimer), turnTimer = null, TurnSoon(0);
  });
  // Without pacing (and in a replay) the show need not wait for the screen: a message comes back
  // at once.
  const channel = new MessageChannel();
  let channelWaiters = [];
  channel.port1.onmessage = () => {
    const waiters = channelWaiters;
    channelWaiters = [];
    for (const w of waiters) w();
  };
  const Briefly = () => new Promise((resolve) => {
    channelWaiters.push(resolve);
    channel.port2.postMessage(0);
  });
  function NextTurn() {
    if (!own.pace && !document.hidden) return Briefly();
    // A run's first picture is drawn at once.
    TurnSoon(!state.firstPicture && queue.length ? 0 : kTurnMs);
    return new Promise((resolve) => turnWaiters.push(resolve));
  }

  // --- sound --------------------------------------------------------------------------------------
  let volume = 100, muted = false;
  function ApplyVolume() {
    if (gainNode) gainNode.gain.value = muted ? 0 : volume / 100;
    $('volume').value = volume;
    $('mute').textContent = muted ? 'Sound on' : 'Mute';
    $('mute').dataset.short = muted ? 'Sound' : 'Mute';
    $('mute').setAttribute('aria-pressed', String(muted));
  }
  function Sound(samples, first) {
    const f = new Float32Array(samples.length);
    let peak = state.soundPeak;
    for (let i = 0; i < samples.length; ++i) {
      f[i] = samples[i] / 32768;
      peak = Math.max(peak, Math.abs(samples[i]));
    }
    state.soundPeak = peak;
    state.soundBlocks++;
    if (node) node.port.postMessage({type: 'samples', first, samples: f}, [f.buffer]);
  }
  let dumpWaiter = null;
  // For tests (with capture-sound in the address): the samples the audio thread has played, as
  // runs {first: index of the first sample, samples}, and the count of samples that came late.
  state.playedSound = () => new Promise((resolve) => {
    if (!node) return resolve(null);
    dumpWaiter = resolve;
    node.port.postMessage({type: 'dump'});
  });

  // --- notices over the picture, as the window's title bar gives them --------------------------------
  let noticeTimer = null;
  function Notice(text) {
    noticeBox.textContent = text;
    noticeBox.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => noticeBox.hidden = true, 1500);
  }

  // --- keys ---------------------------------------------------------------------------------------
  const keyEvents = [];
  const Playing = () => state.state === 'running' && !state.paused;
  function SendKey(code, down, {symbol = 0, ctrl = false} = {}) {
    keyEvents.push(kUsageOfCode[code] | (symbol << 16) | (down << 24) | (ctrl << 25));
  }
  function OnKey(e) {
    if (e.metaKey) return;
    if (e.target instanceof HTMLInputElement) return;
    const down = e.type === 'keydown';
    // The page's own keys, as in the window; the show never sees them.
    const ctrl = e.ctrlKey;
    const own = e.code === 'F11' ? ToggleFullscreen
              : e.code === 'Pause' && !ctrl ? TogglePause
              : e.code === 'KeyL' && !ctrl && !e.altKey ? ShareMoment
              : ctrl && e.code === 'KeyM' ? ToggleMute
              : ctrl && e.code === 'ArrowUp' ? () => StepVolume(+10)
              : ctrl && e.code === 'ArrowDown' ? () => StepVolume(-10)
              : ctrl && e.code === 'ArrowLeft' ? () => SeekBy(-10000)
              : ctrl && e.code === 'ArrowRight' ? () => SeekBy(+10000) : null;
    if (own) {
      if (down && !e.repeat) own();
      e.preventDefault();
      return;
    }
    if (state.state === 'ready' || state.state === 'loading') {
      if (down && !startButton.disabled) e.preventDefault(), Start();
      return;
    }
    if (!Playing() && down) return;
    const usage = kUsageOfCode[e.code];
    if (usage === undefined) return;
    e.preventDefault();
    if (e.repeat) return;  // the PC keyboard's repeat comes from the show's clock
    // The symbol on letter and digit keys follows the layout (not on the keypad).
    let symbol = 0;
    if (e.key.length === 1 && /[a-z0-9]/i.test(e.key) && !e.code.startsWith('Numpad'))
      symbol = e.key.toLowerCase().charCodeAt(0);
    SendKey(e.code, down, {symbol, ctrl: e.ctrlKey});
  }
  window.addEventListener('keydown', OnKey);
  window.addEventListener('keyup', OnKey);
  window.addEventListener('blur', () => keyEvents.push(-2));

  // The on-screen keys: a tap presses and releases, a held button holds the key (the show's
  // keyboard repeats it). They take the keyboard's path: the same key events, the same codes.
  function PressTouchKey(button, down) {
    if (down === button.classList.contains('held')) return;
    if (down && !Playing()) return;
    button.classList.toggle('held', down);
    const {codes} = kTouchKey(button.dataset.key);
    const ctrl = codes[0] === 'ControlLeft';
    for (const code of down ? codes : [...codes].reverse()) {
      const symbol = /^(Key|Digit)/.test(code) ? code.slice(-1).toLowerCase().charCodeAt(0) : 0;
      SendKey(code, down, {symbol, ctrl: ctrl && code !== 'ControlLeft'});
    }
  }
  function KeysShown(names) {
    state.keysShown = names;
    state.keysShownLog.push(names);
    const wanted = names ? names.split(' ') : [];
    for (const b of [...touchKeys.children]) if (b.classList.contains('held')) PressTouchKey(b, false);
    touchKeys.replaceChildren(...wanted.map((name) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'key';
      b.dataset.key = name;
      b.textContent = kTouchKey(name).label;
      b.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        b.setPointerCapture(e.pointerId);
        PressTouchKey(b, true);
      });
      for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'])
        b.addEventListener(type, () => PressTouchKey(b, false));
      b.addEventListener('contextmenu', (e) => e.preventDefault());
      return b;
    }));
  }
  // A touch screen shows the keys: a coarse pointer, or as soon as the page sees a touch.
  const TouchSeen = () => document.body.classList.add('touch');
  if (matchMedia('(pointer: coarse)').matches) TouchSeen();
  window.addEventListener('pointerdown', (e) => e.pointerType === 'touch' && TouchSeen(),
                          {capture: true});
  window.addEventListener('touchstart', TouchSeen, {capture: true, passive: true});

  // --- the controls -------------------------------------------------------------------------------
  function ToggleFullscreen() {
    if (document.fullscreenElement) return document.exitFullscreen().catch(() => {});
    stage.requestFullscreen({navigationUI: 'hide'}).then(() => {
      // On a phone, full screen and landscape together, where the browser allows it.
      if (document.body.classList.contains('touch'))
        screen.orientation?.lock?.('landscape').catch(() => {});
    }).catch(() => {});
  }
  function TogglePause() {
    if (state.state !== 'running') return;
    state.paused = !state.paused;
    Hold('paused', state.paused);
    $('pause').textContent = $('pause').dataset.short = state.paused ? 'Resume' : 'Pause';
    $('pause').setAttribute('aria-pressed', String(state.paused));
    Notice(state.paused ? 'paused' : 'playing');
  }
  function StepVolume(step) {
    volume = Math.max(0, Math.min(100, volume + step));
    muted = false;
    ApplyVolume();
    Notice('volume ' + volume + ' %');
  }
  function ToggleMute() {
    muted = !muted;
    ApplyVolume();
    Notice(muted ? 'muted' : 'volume ' + volume + ' %');
  }
  // A seek replays the show from power-on with the keys pressed so far, as the window does.
  let seekMs = 0;
  function SeekBy(ms) {
    if (state.state !== 'running') return;
    seekMs += ms;
    const to = Math.max(0, Number(FrameStartNs(state.drawnFrame ?? 0)) / 1e6 + seekMs);
    Notice((ms < 0 ? 'back to ' : 'ahead to ') + ShowTime(to));
  }
  // The address of this moment: the options given, every key pressed so far with its show time,
  // and start-at the time of the picture on screen (just after the retrace that handed it over,
  // on a whole millisecond). Opened, it plays the same run and starts on the same picture.
  function MomentLink() {
    if (state.drawnFrame === null || !Module._VelmoraMomentKeys) return null;
    const atNs = ((FrameStartNs(state.drawnFrame) + 1999999n) / 1000000n) * 1000000n;
    // Called straight (ccall would wait for the show's main to return, as it is suspended).
    const keys = Module.UTF8ToString(Module._VelmoraMomentKeys(Number(atNs)));
    const kept = options.filter((o) => !['start-at', 'stop-at', 'keys'].includes(o.name))
                        .map((o) => o.raw);
    if (own.mute) kept.push('mute');
    if (keys) kept.push('keys=' + keys);
    kept.push('start-at=' + (Number(atNs) / 1e9).toFixed(3));
    return {url: location.origin + location.pathname + '?' + kept.join('&'), atNs: Number(atNs),
            frame: state.drawnFrame};
  }
  function ShareMoment() {
    if (state.state !== 'running' && state.state !== 'ended') return;
    const moment = MomentLink();
    if (!moment) return;
    moment.picture = new Uint8ClampedArray(context2d.getImageData(0, 0, canvas.width, canvas.height).data);
    state.moment = moment;
    const field = $('moment');
    field.value = moment.url;
    field.hidden = false;
    const copied = navigator.clipboard?.writeText(moment.url);
    (copied ?? Promise.reject()).then(() => Notice('link to ' + ShowTime(moment.atNs / 1e6) + ' copied'),
                                      () => (field.select(), Notice('link to ' + ShowTime(moment.atNs / 1e6) + ' below')));
  }
  let againWaiter = null;
  function PlayAgain() {
    if (state.state !== 'ended' || !againWaiter) return;
    $('again').hidden = true;
    status.textContent = '';
    state.state = 'running';
    state.ended = null;
    if (audio) audio.resume();
    const w = againWaiter;
    againWaiter = null;
    w();
  }
  $('fullscreen').addEventListener('click', ToggleFullscreen);
  $('pause').addEventListener('click', TogglePause);
  $('back').addEventListener('click', () => SeekBy(-10000));
  $('ahead').addEventListener('click', () => SeekBy(+10000));
  $('mute').addEventListener('click', ToggleMute);
  $('volume').addEventListener('input', (e) => {
    volume = Number(e.target.value), muted = false;
    ApplyVolume();
    Notice('volume ' + volume + ' %');
  });
  $('link').addEventListener('click', ShareMoment);
  $('again').addEventListener('click', PlayAgain);

  // --- start and end -------------------------------------------------------------------------------
  // The address's options, checked by the program's own parser before the start: each bad one
  // in the address's spelling, with what is wrong.
  function CheckOptions() {
    const Check = (list) => Module.ccall('VelmoraCheck', 'string', ['string'], [list.join('\n')]);
    for (const o of options) {
      let why = Check(o.args);
      if (!why) continue;
      // The program names the option as its command line does (--cpu 9000: ...).
      for (const prefix of [o.args.join(' ') + ': ', o.args[0] + ': '])
        if (why.startsWith(prefix)) why = why.slice(prefix.length);
      if (/not expected/.test(why)) why = 'not an option of the page';
      why = why.replace(/--([a-z][a-z-]*)/g, '$1=');  // did you mean cpu=?
      state.problems.push(`${o.raw}: ${why}`);
    }
    if (state.problems.length === 0) {
      const why = Check(args);
      if (why) state.problems.push(why.replace(/--([a-z-]+) /g, '$1='));
    }
    const list = $('problems');
    list.replaceChildren(...state.problems.map((p) => {
      const li = document.createElement('li');
      li.textContent = p;
      return li;
    }));
    list.hidden = state.problems.length === 0;
  }
  // What the start button will play.
  function StartLabel() {
    if (state.problems.length) return 'Not started: the address has ' +
        (state.problems.length === 1 ? 'a problem' : state.problems.length + ' problems');
    const startAt = options.filter((o) => o.name === 'start-at').at(-1)?.value;
    const seconds = Number(startAt);
    const at = startAt === undefined ? '' : startAt !== '' && isFinite(seconds)
        ? ' at ' + ShowTime(seconds * 1000) : ' at ' + startAt;
    if (options.some((o) => o.name === 'keys')) return 'Play the shared moment' + at;
    return at ? 'Start the show' + at : 'Start the show';
  }

  async function Start() {
    if (state.state !== 'ready') {
      state.startWanted = true;
      return;
    }
    state.state = 'starting';
    state.clickMs = performance.now();
    startButton.hidden = true;
    document.body.classList.add('playing');
    status.textContent = '';
    await audioReady;
    if (audio) {
      // Browsers let sound start only from a click, a tap or a key: this is that moment.
      const running = audio.resume().then(() => true);
      const late = new Promise((resolve) => setTimeout(() => resolve(false), 1000));
      if (!(await Promise.race([running, late]))) {
        console.warn('velmora: the sound device does not start; playing silently');
        audio.close();
        audio = node = gainNode = null;
      }
    }
    state.soundRate = audio ? audio.sampleRate : kRequestedRate;
    state.audio = audio ? {rate: audio.sampleRate, state: audio.state} : null;
    Rebase(0);
    state.state = 'running';
    canvas.focus();
    state.startMs = performance.now();
    Module.callMain(args);
  }
  startButton.addEventListener('click', Start);

  function Ended(code, message, frame, showNs) {
    state.state = 'ended';
    state.ended = {status: code, message, frame, showNs};
    if (state.paused) TogglePause();
    Draw(true);
    KeysShown('');
    if (audio) setTimeout(() => state.state === 'ended' && audio && audio.suspend(), 500);
    // The program's messages name options as its command line does (--start-at 45): the page
    // spells them as its address does (start-at=45).
    message = message.replace(/--([a-z][a-z-]*) /g, '$1=').replace(/--([a-z][a-z-]*)/g, '$1');
    state.ended.message = message;
    status.textContent = message || (code === 0 ? 'The show has ended.' : 'The show ended with status ' + code + '.');
    status.classList.toggle('error', code !== 0);
    $('again').hidden = false;
  }

  window.Module = {
    noInitialRun: true,
    onRuntimeInitialized() {
      CheckOptions();
      state.state = 'ready';
      state.readyMs = performance.now();
      startButton.textContent = StartLabel();
      startButton.disabled = state.problems.length > 0;
      if (state.startWanted && !startButton.disabled) Start();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  ApplyVolume();

  // After one visit the page's files are kept, and the page plays without the network.
  if ('serviceWorker' in navigator && location.protocol !== 'file:')
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('velmora: offline copy: ' + e));

  return {
    clockMs: ClockMs,
    rebase: Rebase,
    nextKey: () => (keyEvents.length ? keyEvents.shift() : -1),
    seekWanted: () => seekMs !== 0,
    takeSeek: () => {
      const ms = seekMs;
      seekMs = 0;
      return ms;
    },
    soundRate: () => state.soundRate || kRequestedRate,
    setVolume: (percent) => (volume = percent, ApplyVolume()),
    trace: (line) => state.trace.push(line),
    runBegins: NewRun,
    keysShown: KeysShown,
    frame: Frame,
    sameFrame: SameFrame,
    sound: Sound,
    ended: Ended,
    nextTurn: NextTurn,
    briefly: Briefly,
    waitForAgain: () => new Promise((resolve) => againWaiter = resolve),
  };
})();
