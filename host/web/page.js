// The browser's side of velmora in a web page: the start button, the canvas, Web Audio, keys and
// the clock that the show follows. The show itself (velmora.js and velmora.wasm) calls the
// functions of VelmoraPage from its pacing tick; window.velmora shows the run's state to scripts
// (the browser test reads the trace, the frames and the sound from it).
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

// The page's address as the program's arguments: ?cpu=80286&press=y@0 is --cpu 80286 --press y@0.
// mute (no sound: the show follows the wall clock) and pace=off (as fast as it can, for tests)
// are the page's own. A plus sign stays a plus sign (press=y@1+2 is a hold).
function PageArguments(search) {
  const args = [], own = {mute: false, pace: true, captureSound: false};
  for (const part of search.replace(/^\?/, '').split('&')) {
    if (!part) continue;
    const eq = part.indexOf('=');
    const name = decodeURIComponent(eq < 0 ? part : part.slice(0, eq));
    const value = eq < 0 ? null : decodeURIComponent(part.slice(eq + 1));
    if (name === 'mute') own.mute = true;
    else if (name === 'pace') own.pace = value !== 'off';
    else if (name === 'capture-sound') own.captureSound = true;
    else args.push('--' + name, ...(value === null ? [] : [value]));
  }
  return {args, own};
}

const VelmoraPage = (() => {
  const {args, own} = PageArguments(location.search);
  const canvas = document.getElementById('screen-canvas');
  const box = document.getElementById('screen');
  const startButton = document.getElementById('start');
  const status = document.getElementById('status');
  const context2d = canvas.getContext('2d', {alpha: false});
  // The picture at its native size, as the show's VGA hands it over (tests read it).
  const picture = document.createElement('canvas');
  const pictureContext = picture.getContext('2d', {alpha: false});
  const state = {
    state: 'loading', trace: [], framesDrawn: 0, frame: null, ended: null, args,
    soundBlocks: 0, soundPeak: 0, picture,
  };
  window.velmora = state;

  // --- the clock ----------------------------------------------------------------------------------
  // With sound: the audio clock (show time t plays at audio time t0 + t). Muted: the wall clock,
  // standing still while the tab is hidden.
  let audio = null, node = null, t0 = 0, wallStart = 0, wallPausedAt = null;
  const kRequestedRate = 44100;

  async function OpenAudio() {
    if (own.mute || !window.AudioWorkletNode) return;
    try {
      audio = new AudioContext({sampleRate: kRequestedRate, latencyHint: 'interactive'});
      await audio.audioWorklet.addModule('sound_worklet.js');
      node = new AudioWorkletNode(audio, 'velmora-sound',
                                  {numberOfInputs: 0, outputChannelCount: [1]});
      node.connect(audio.destination);
      node.port.onmessage = (e) => {
        if (e.data.type === 'dump' && dumpWaiter) dumpWaiter(e.data), dumpWaiter = null;
      };
      if (own.captureSound) node.port.postMessage({type: 'capture'});
    } catch (e) {
      console.warn('velmora: no sound (' + e + '); playing silently');
      audio = node = null;
    }
  }
  const audioReady = OpenAudio();

  function ClockMs() {
    if (!own.pace) return Infinity;
    if (audio) return (audio.currentTime - t0) * 1000;
    return (wallPausedAt ?? performance.now()) - wallStart;
  }
  // Show time showMs plays this long after now: the samples made from there on reach the audio
  // thread some milliseconds after the clock was read, and would otherwise come too late to play.
  const kRebaseMarginS = 0.015;
  function Rebase(showMs) {
    if (audio) {
      t0 = audio.currentTime + kRebaseMarginS - showMs / 1000;
      node.port.postMessage({type: 'start', frame: Math.round(t0 * audio.sampleRate)});
    } else {
      wallStart = (wallPausedAt ?? performance.now()) - showMs;
    }
  }

  // A hidden tab stops the clock (and the sound); the show, waiting for an animation frame that
  // does not come, stops with it, and both go on in step when the tab is shown again.
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      keyEvents.push(-2);
      if (audio) audio.suspend();
      else if (wallPausedAt === null) wallPausedAt = performance.now();
    } else {
      if (audio) audio.resume();
      else if (wallPausedAt !== null) wallStart += performance.now() - wallPausedAt, wallPausedAt = null;
    }
  });

  // --- pictures -------------------------------------------------------------------------------------
  let image = null, pending = false, frameWaiters = [];
  function Frame(rgba, w, h, aspect, frame) {
    if (!image || image.width !== w || image.height !== h) image = new ImageData(w, h);
    image.data.set(rgba);
    pending = true;
    state.frame = frame;
  }
  // Sharp scaling, as in the window: the picture is drawn onto the screen canvas enlarged by whole
  // pixels (as many as fit the 4:3 box in each direction), and the browser scales that smoothly
  // to the box. Pixels stay even and sharp at any size, text included.
  function ScaleToBox() {
    if (!picture.width) return;
    const dpr = window.devicePixelRatio || 1;
    const kx = Math.max(1, Math.floor((canvas.clientWidth * dpr) / picture.width));
    const ky = Math.max(1, Math.floor((canvas.clientHeight * dpr) / picture.height));
    if (canvas.width !== picture.width * kx || canvas.height !== picture.height * ky)
      canvas.width = picture.width * kx, canvas.height = picture.height * ky;
    context2d.imageSmoothingEnabled = false;
    context2d.drawImage(picture, 0, 0, canvas.width, canvas.height);
  }
  new ResizeObserver(ScaleToBox).observe(canvas);
  function Draw() {
    if (pending) {
      if (picture.width !== image.width || picture.height !== image.height)
        picture.width = image.width, picture.height = image.height;
      pictureContext.putImageData(image, 0, 0);
      ScaleToBox();
      pending = false;
      state.framesDrawn++;
      if (state.framesDrawn === 1) state.firstFrameMs = performance.now();
    }
  }
  function OnAnimationFrame() {
    Draw();
    const waiters = frameWaiters;
    frameWaiters = [];
    for (const w of waiters) w();
    requestAnimationFrame(OnAnimationFrame);
  }
  requestAnimationFrame(OnAnimationFrame);
  // Without pacing the show need not wait for the screen: a message comes back at once.
  const channel = new MessageChannel();
  let channelWaiters = [];
  channel.port1.onmessage = () => {
    const waiters = channelWaiters;
    channelWaiters = [];
    for (const w of waiters) w();
  };
  function NextAnimationFrame() {
    if (!own.pace && !document.hidden) {
      return new Promise((resolve) => channelWaiters.push(resolve), channel.port2.postMessage(0));
    }
    return new Promise((resolve) => frameWaiters.push(resolve));
  }

  // --- sound --------------------------------------------------------------------------------------
  let gain = 1;
  function Sound(samples, first) {
    const f = new Float32Array(samples.length);
    let peak = state.soundPeak;
    for (let i = 0; i < samples.length; ++i) {
      f[i] = (samples[i] / 32768) * gain;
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

  // --- keys ---------------------------------------------------------------------------------------
  const keyEvents = [];
  function ToggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else box.requestFullscreen().catch(() => {});
  }
  function OnKey(e) {
    if (e.metaKey) return;
    if (e.code === 'F11') {  // the page's own key, as in the window: full screen
      if (e.type === 'keydown' && !e.repeat) ToggleFullscreen();
      e.preventDefault();
      return;
    }
    if (state.state === 'ready' || state.state === 'loading') {
      if (e.type === 'keydown') e.preventDefault(), Start();
      return;
    }
    if (state.state !== 'running') return;
    const usage = kUsageOfCode[e.code];
    if (usage === undefined) return;
    e.preventDefault();
    if (e.repeat) return;  // the PC keyboard's repeat comes from the show's clock
    // The symbol on letter and digit keys follows the layout (not on the keypad).
    let symbol = 0;
    if (e.key.length === 1 && /[a-z0-9]/i.test(e.key) && !e.code.startsWith('Numpad'))
      symbol = e.key.toLowerCase().charCodeAt(0);
    keyEvents.push(usage | (symbol << 16) | ((e.type === 'keydown') << 24) | (e.ctrlKey << 25));
  }
  window.addEventListener('keydown', OnKey);
  window.addEventListener('keyup', OnKey);
  window.addEventListener('blur', () => keyEvents.push(-2));

  // --- start and end -------------------------------------------------------------------------------
  async function Start() {
    if (state.state !== 'ready') {
      state.startWanted = true;
      return;
    }
    state.state = 'starting';
    state.clickMs = performance.now();
    startButton.hidden = true;
    status.textContent = '';
    await audioReady;
    if (audio) {
      // Browsers let sound start only from a click or a key: this is that moment.
      const running = audio.resume().then(() => true);
      const late = new Promise((resolve) => setTimeout(() => resolve(false), 1000));
      if (!(await Promise.race([running, late]))) {
        console.warn('velmora: the sound device does not start; playing silently');
        audio.close();
        audio = node = null;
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
  document.getElementById('fullscreen').addEventListener('click', ToggleFullscreen);

  function Ended(code, message, frame, showNs) {
    state.state = 'ended';
    state.ended = {status: code, message, frame, showNs};
    Draw();
    if (audio) setTimeout(() => audio && audio.suspend(), 500);
    status.textContent = message || (code === 0 ? 'The show has ended.' : 'The show ended with status ' + code + '.');
    status.classList.toggle('error', code !== 0);
  }

  window.Module = {
    noInitialRun: true,
    onRuntimeInitialized() {
      state.state = 'ready';
      state.readyMs = performance.now();
      startButton.disabled = false;
      startButton.textContent = 'Start the show';
      if (state.startWanted) Start();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };

  return {
    clockMs: ClockMs,
    rebase: Rebase,
    nextKey: () => (keyEvents.length ? keyEvents.shift() : -1),
    soundRate: () => state.soundRate || kRequestedRate,
    setVolume: (percent) => { gain = percent / 100; },
    trace: (line) => state.trace.push(line),
    frame: Frame,
    sound: Sound,
    ended: Ended,
    nextAnimationFrame: NextAnimationFrame,
  };
})();
