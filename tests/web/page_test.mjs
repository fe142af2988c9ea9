// The web page in Debian's Chromium, headless, against the native program: the same pictures, the
// same trace and the same sound for the same keys, and real key events reaching the show.
//
//   node page_test.mjs --page <the page's folder> --native <the native velmora> [--shots DIR]
//
// --shots keeps the phone layouts' screenshots (portrait.png, landscape.png) in DIR.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';

import {LaunchChromium} from './browser.mjs';
import {ReadPng, ReadWav} from './media.mjs';
import {Serve} from './serve.mjs';

const {values: opts} = parseArgs({options: {page: {type: 'string'}, native: {type: 'string'},
                                             shots: {type: 'string'}}});
if (!opts.page || !opts.native) throw new Error('usage: page_test.mjs --page DIR --native VELMORA');

const kFrameNs = 14368000000n, kFrameDen = 1007n;  // one VGA frame: 14368000000 / 1007 ns
const FrameStartNs = (n) => (BigInt(n) * kFrameNs) / kFrameDen;
// A trace line's show time in nanoseconds, from its nine decimals.
const LineNs = (line) => {
  const [s, f] = /"t":(\d+)\.(\d{9})/.exec(line).slice(1);
  return BigInt(s) * 1000000000n + BigInt(f);
};

let work, server, browser;
before(async () => {
  work = mkdtempSync(join(tmpdir(), 'velmora-web-test-'));
  server = await Serve(opts.page);
  browser = await LaunchChromium(join(work, 'chromium-profile'));
});
after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(work, {recursive: true, force: true});
});

// The native program headless with these options ([name, value] pairs) and extra arguments.
function Native(options, extra) {
  const args = ['--headless', ...options.flatMap(([k, v]) => ['--' + k, v]), ...extra];
  const r = spawnSync(opts.native, args, {cwd: work, encoding: 'utf8'});
  assert.equal(r.status, 0, `velmora ${args.join(' ')}: ${r.stderr}`);
}

const Query = (options) =>
  '?' + options.map(([k, v]) => k + (v === undefined ? '' : '=' + encodeURIComponent(v))).join('&');

// Opens the page with these options and starts the show as a user would, with a click (or with
// startKey, a key).
async function Open(options, {startKey} = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.errors = errors;
  await page.goto(server.url + Query(options));
  await page.waitForFunction(() => window.velmora?.state === 'ready');
  if (startKey) await page.keyboard.press(startKey);
  else await page.click('#start');
  await page.waitForFunction(() => window.velmora.state !== 'starting');
  return page;
}

const Ended = (page, timeout = 60000) =>
  page.waitForFunction(() => window.velmora.state === 'ended', null, {timeout})
      .then(() => page.evaluate(() => window.velmora.ended));

async function Canvas(page) {
  const {width, height, b64} = await page.evaluate(() => {
    const c = window.velmora.picture;  // the canvas of the picture as handed over
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return {width: c.width, height: c.height, b64: btoa(s)};
  });
  return {width, height, rgb: new Uint8Array(Buffer.from(b64, 'base64'))};
}

// Byte for byte; with blinkingCursor, the text cursor's scan lines (13 and 14 of its 9x16 cell)
// may differ, as the two runs end at different frames of the cursor's blink.
function AssertSamePicture(canvas, png, what, {blinkingCursor = false} = {}) {
  assert.equal(`${canvas.width}x${canvas.height}`, `${png.width}x${png.height}`, what);
  const n = canvas.rgb.length;
  let differ = 0;
  const cells = new Set();
  for (let i = 0; i < n; ++i) {
    if (canvas.rgb[i] === png.rgb[i]) continue;
    const x = Math.floor(i / 3) % canvas.width, y = Math.floor(i / 3 / canvas.width);
    if (blinkingCursor && (y % 16 === 13 || y % 16 === 14))
      cells.add(`${Math.floor(x / 9)},${Math.floor(y / 16)}`);
    else ++differ;
  }
  assert.equal(differ, 0, `${what}: ${differ} of ${n} bytes differ from the native screenshot`);
  assert.ok(cells.size <= 1, `${what}: differs in the cursor lines of ${cells.size} cells`);
}

const Trace = (page) => page.evaluate(() => window.velmora.trace);
const NativeTrace = (file) => readFileSync(join(work, file), 'utf8').split('\n').filter(Boolean);

describe('the page shows what the native program shows', () => {
  // Scripted keys and options from the address, stopped at a show time: the canvas against the
  // native screenshot at that time, the page's trace against the native trace up to then.
  const cases = [
    {name: 'boot log', options: [['press', 'y@0']], at: '2.5'},
    {name: 'intro, another processor and card', at: '12.25',
     options: [['press', 'y@0'], ['cpu', '80286'], ['sound-card', '240:5']]},
    {name: 'warp part, logo tinted', at: '45',
     options: [['press', 'y@0'], ['press', 'f3@40'], ['hold', '4@41+1.5']]},
    {name: 'settings typed at the question', at: '4',
     options: [['press', 'n@0.5'], ['press', '2@1'], ['press', '5@1.5']]},
    {name: 'monochrome VGA, warp part', at: '40', options: [['press', 'y@0'], ['display', 'vga-mono']]},
    // The show ends by itself before the stop: the last screen stays, as in a native screenshot
    // taken after the end.
    {name: 'EGA: the show ends early', at: '3', options: [['press', 'y@0'], ['display', 'ega']]},
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const shot = `shot-${cases.indexOf(c)}.png`, trace = `trace-${cases.indexOf(c)}.jsonl`;
      Native(c.options, ['--screenshot', `${c.at}=${shot}`, '--trace', trace]);
      const page = await Open([...c.options, ['stop-at', c.at], ['pace', 'off'], ['mute']]);
      const end = await Ended(page);
      assert.equal(end.status, 0, end.message);
      AssertSamePicture(await Canvas(page), ReadPng(join(work, shot)), c.name);

      const web = await Trace(page), native = NativeTrace(trace);
      const stopNs = FrameStartNs(end.frame);
      assert.ok(stopNs <= BigInt(Math.round(Number(c.at) * 1e9)), 'stopped after the stop time');
      assert.deepEqual(web, native.slice(0, web.length));
      const next = native[web.length];
      assert.ok(!next || LineNs(next) >= stopNs, `native line missing from the page: ${next}`);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  test('bad options are listed before the start, in the address\'s spelling', async () => {
    // Each bad option with what is wrong with it; the start button says why it does not start.
    for (const [query, messages] of [
      ['?cpu=9000', [/^cpu=9000: not one of 8088/]],
      ['?trace=x.jsonl&video=x.mp4', [/^trace=x\.jsonl: not in a web page/, /^video=x\.mp4: not in a web page/]],
      ['?stop-at=soon', [/^stop-at=soon: bad time in seconds/]],
      ['?start-at=nowhere', [/^start-at=nowhere: expected SECONDS or a stage: intro, scroller1/]],
      ['?keys=y.1_q', [/^keys=y\.1_q: not a list of keys/]],
      ['?bogus=1', [/^bogus=1: unknown option/]],
      ['?cpus=80286', [/^cpus=80286: unknown option.*cpu=/]],
      // Malformed percent escapes are messages like any other, not an error of the page.
      ['?press=%&%ZZ=1&cpu=80286', [/^press=%: a malformed percent escape/, /^%ZZ=1: a malformed percent escape/]],
    ]) {
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.goto(server.url + query);
      await page.waitForFunction(() => window.velmora?.state === 'ready');
      const shown = await page.$$eval('#problems li', (items) => items.map((li) => li.textContent));
      assert.equal(shown.length, messages.length, `${query}: ${JSON.stringify(shown)}`);
      messages.forEach((m, i) => assert.match(shown[i], m, query));
      assert.ok(await page.isDisabled('#start'), `${query}: the show can be started`);
      assert.match(await page.textContent('#start'), /the address has/);
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test('a start the show cannot reach ends it with a message in the page\'s spelling', async () => {
    // Nothing answers the start-up log's question, so the show never reaches its main part.
    const page = await Open([['start-at', 'scroller1']]);
    const end = await Ended(page);
    assert.equal(end.status, 2);
    assert.match(end.message, /start-at=scroller1: the show does not get there.*press=y@0/);
    assert.match(await page.textContent('#status'), /start-at=scroller1/);
    await page.close();
  });
});

describe('real key events reach the show', () => {
  test('y at the question, a digit, an F-key, then Esc ends with the farewell', async () => {
    // As fast as the show can run, so that the test does not wait for the intro. The key that
    // starts the show (Space) does not reach it.
    const page = await Open([['pace', 'off'], ['mute']], {startKey: 'Space'});
    const TraceHas = (re) => page.waitForFunction(
        (src) => window.velmora.trace.some((l) => new RegExp(src).test(l)), re.source,
        {timeout: 30000});
    // The question's line reaches the trace with its answer: wait for the line before it.
    await TraceHas(/"ev":"text","line":"Soundblaster using IRQ/);
    await page.waitForTimeout(200);
    await page.keyboard.press('y');
    await TraceHas(/"ev":"key","scancode":149/);  // the break of Y: its make came first
    await TraceHas(/"name":"scroller1","phase":"begin"/);
    await page.keyboard.press('1');
    await page.keyboard.press('F11');  // the page's full-screen key: the show never sees it
    await page.keyboard.press('F1');
    await TraceHas(/"ev":"key","scancode":187/);  // break of F1
    await page.keyboard.press('Escape');
    const end = await Ended(page);
    assert.equal(end.status, 0, end.message);

    const web = await Trace(page);
    // Y, 1 and F1 pressed and released, then Esc (whose release may come after the end). Running
    // this fast, a key held for a few milliseconds is held long enough in show time for the
    // keyboard to repeat it: a repeat is the same make code again.
    const keys = web.filter((l) => l.includes('"ev":"key"')).map((l) => JSON.parse(l).scancode)
                     .filter((code, i, all) => code !== all[i - 1]);
    assert.deepEqual(keys.slice(0, 7), [0x15, 0x95, 0x02, 0x82, 0x3b, 0xbb, 0x01]);
    const stages = web.filter((l) => l.includes('"phase":"begin"')).map((l) => JSON.parse(l).name);
    assert.deepEqual(stages.slice(0, 3), ['boot', 'intro', 'scroller1']);
    assert.ok(web.some((l) => l.includes('"ev":"halt","code":0')), 'no halt in the trace');

    // The farewell stays on the canvas: the native program's last picture after an Esc.
    Native([['press', 'y@0'], ['press', 'esc@35']], ['--screenshot', '10000=farewell.png']);
    AssertSamePicture(await Canvas(page), ReadPng(join(work, 'farewell.png')), 'farewell',
                      {blinkingCursor: true});
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('the keys shown follow the show', () => {
  // The names the page shows, in order, as the show goes from the start-up log to its main part.
  const kMain = 'esc f1 f2 f3 f4 f5 f6 f7';
  for (const c of [
    {name: 'N, then the card\'s own port and line typed', options: [], type: ['n', '2', '7'],
     shown: ['', 'ctrl+break', 'y n ctrl+break', '1 2 3 4 5 6 ctrl+break', '2 3 5 7 ctrl+break',
             'ctrl+break', '', 'space esc', kMain + ' 1 2 3 4 5 6 7 8']},
    // A line the card does not use: its driver does not start, and the digits would do nothing.
    {name: 'N, then a line the card does not use', options: [], type: ['n', '2', '5'],
     shown: ['', 'ctrl+break', 'y n ctrl+break', '1 2 3 4 5 6 ctrl+break', '2 3 5 7 ctrl+break',
             'ctrl+break', '', 'space esc', kMain]},
    // No card: no question, and the digit keys, which would start samples, do nothing.
    {name: 'no card', options: [['sound-card', 'none']], type: [],
     shown: ['', 'ctrl+break', '', 'space esc', kMain]},
  ]) {
    test(c.name, async () => {
      const page = await Open([...c.options, ['pace', 'off'], ['mute']]);
      for (const key of c.type) {
        await page.waitForFunction((k) => window.velmora.keysShown.split(' ').includes(k), key);
        await page.keyboard.press(key);
      }
      await page.waitForFunction((n) => window.velmora.keysShownLog.length >= n, c.shown.length,
                                 {timeout: 30000});
      assert.deepEqual(await page.evaluate(() => window.velmora.keysShownLog), c.shown);
      await page.close();
    });
  }
});

describe('starting later', () => {
  test('start-at a stage runs there at once, then plays in real time', async () => {
    const page = await Open([['press', 'y@0'], ['start-at', 'scroller1'], ['mute']]);
    await page.waitForFunction(
        () => window.velmora.trace.some((l) => l.includes('"name":"scroller1","phase":"begin"')));
    await page.waitForTimeout(1000);
    const {frame, clockMs} = await page.evaluate(
        () => ({frame: window.velmora.frame, clockMs: VelmoraPage.clockMs()}));
    const showMs = (frame * 14368000000) / 1007 / 1e6;
    // scroller1 begins at 30.89 s: a second later in real time, not far beyond.
    assert.ok(showMs > 31000 && showMs < 33000, `at ${showMs} ms of show time`);
    assert.ok(Math.abs(showMs - clockMs) < 100, `show ${showMs} ms, clock ${clockMs} ms`);
    await page.close();
  });
});

describe('pictures', () => {
  test('the main part gives the page every picture the show makes, for the display to choose', async () => {
    const page = await Open([['press', 'y@0'], ['start-at', 'scroller1'], ['mute']]);
    await page.waitForFunction(
        () => window.velmora.trace.some((l) => l.includes('"name":"scroller1","phase":"begin"')));
    const Count = () => page.evaluate(() => [window.velmora.frame, window.velmora.framesGiven]);
    const [frameA, givenA] = await Count();
    await page.waitForTimeout(1000);
    const [frameB, givenB] = await Count();
    assert.ok(frameB - frameA > 20, `the show made only ${frameB - frameA} frames in a second`);
    assert.equal(givenB - givenA, frameB - frameA, 'pictures made but never given to the page');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('a hidden tab', () => {
  test('stops the show and its clock; shown again, both go on in step', async () => {
    const page = await Open([['press', 'y@0']]);
    assert.ok(await page.evaluate(() => window.velmora.audio), 'the page has no sound');
    const State = () => page.evaluate(() => ({frame: window.velmora.frame,
                                              clockMs: VelmoraPage.clockMs()}));
    const SetHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', {value: h, configurable: true});
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await page.waitForFunction(() => window.velmora.frame > 70);
    await SetHidden(true);
    await page.waitForTimeout(200);
    const hidden = await State();
    await page.waitForTimeout(1000);
    const later = await State();
    assert.ok(later.clockMs - hidden.clockMs < 20, `the clock ran on: ${JSON.stringify([hidden, later])}`);
    assert.ok(later.frame - hidden.frame <= 1, `the show ran on: ${JSON.stringify([hidden, later])}`);
    await SetHidden(false);
    await page.waitForTimeout(1000);
    const shown = await State();
    const showMs = (shown.frame * 14368000000) / 1007 / 1e6;
    assert.ok(shown.clockMs - later.clockMs > 800, 'the clock did not go on');
    // In step: the frame shown is that of the clock, give or take the lead and a frame or two.
    assert.ok(Math.abs(showMs - shown.clockMs) < 100, `show ${showMs} ms, clock ${shown.clockMs} ms`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('sound through the AudioWorklet', () => {
  test('the native sound file\'s samples, then a real digit key is heard', async (t) => {
    // Fast to 31 s, then in real time with the audio clock; the digit 2 is scripted at 32 s.
    const options = [['press', 'y@0'], ['press', '2@32']];
    Native(options, ['--wav', 'sound.wav']);
    const wav = ReadWav(join(work, 'sound.wav'));
    const page = await Open([...options, ['start-at', '31'], ['stop-at', '34.5'], ['capture-sound']]);
    const audio = await page.evaluate(() => window.velmora.audio);
    assert.ok(audio, 'the page has no sound');
    // A real digit key after the compared span.
    await page.waitForFunction(() => window.velmora.frame > 33.2 * 70.086, null, {timeout: 30000});
    await page.keyboard.press('3');
    const end = await Ended(page);
    assert.equal(end.status, 0, end.message);
    await page.waitForTimeout(300);  // the last blocks reach the speakers
    const {played, late} = await page.evaluate(() => window.velmora.playedSound());
    const rate = audio.rate;

    const byIndex = new Map();
    for (const run of played) run.samples.forEach((v, i) => byIndex.set(run.first + i, v));
    // Sample n at the page's rate is the level at n / rate s; the sound file holds the same
    // levels at 44100 Hz, so at the same rate they are equal, else equal away from level changes.
    const Compare = (from, to) => {
      let n = 0, same = 0, missing = 0;
      for (let i = Math.ceil(from * rate); i < to * rate; ++i, ++n) {
        const v = byIndex.get(i);
        if (v === undefined) { ++missing; continue; }
        const k = Math.floor((i * wav.rate) / rate);
        same += Math.round(v * 32768) === wav.samples[k];
      }
      return {n, same, missing};
    };
    const span = Compare(31.2, 33.0);
    t.diagnostic(`31.2-33 s: ${span.same} of ${span.n} samples equal, ${span.missing} not played, ` +
                 `${late} late, at ${rate} Hz`);
    const tolerance = rate === wav.rate ? 0.005 : 0.05;  // late blocks of a loaded machine
    assert.ok(span.same >= span.n * (1 - tolerance),
              `31.2-33 s: ${span.same} of ${span.n} samples as in the native sound file ` +
              `(${span.missing} not played, ${late} came late; rate ${rate})`);

    const keys = (await Trace(page)).filter((l) => l.includes('"scancode":4}'));
    assert.equal(keys.length, 1, 'the real 3 key reached the show');
    const keyAt = Number(LineNs(keys[0])) / 1e9;
    let peak = 0;
    for (let i = Math.ceil((keyAt + 0.05) * rate); i < (keyAt + 0.5) * rate; ++i)
      peak = Math.max(peak, Math.abs(byIndex.get(i) ?? 0));
    assert.ok(peak > 0.05, `silent after the digit key at ${keyAt} s (peak ${peak})`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

// A phone, as Chromium emulates one: touch, a mobile viewport, three device pixels to a CSS pixel.
const Phone = (width, height) =>
  ({viewport: {width, height}, isMobile: true, hasTouch: true, deviceScaleFactor: 3});

// Holds a finger on the element for ms, as a touch screen does (Playwright's touchscreen only taps).
async function HoldTouch(page, selector, ms) {
  const box = await page.locator(selector).boundingBox();
  const cdp = await page.context().newCDPSession(page);
  const point = {x: box.x + box.width / 2, y: box.y + box.height / 2};
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [point]});
  await page.waitForTimeout(ms);
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  await cdp.detach();
}

const KeyEvents = (trace) => trace.filter((l) => l.includes('"ev":"key"'))
                                  .map((l) => ({code: JSON.parse(l).scancode, ns: LineNs(l)}));

async function SaveShot(page, name) {
  const png = await page.screenshot();
  if (opts.shots) mkdirSync(opts.shots, {recursive: true}), writeFileSync(join(opts.shots, name), png);
}

// Every on-screen key is a real button of at least 44 x 44 CSS pixels, which neither selects nor
// zooms nor scrolls the page under a finger.
async function AssertTouchKeys(page, names) {
  const keys = await page.$$eval('#touch-keys button', (bs) => bs.map((b) => {
    const r = b.getBoundingClientRect(), st = getComputedStyle(b);
    return {key: b.dataset.key, label: b.textContent, w: r.width, h: r.height,
            touch: st.touchAction, select: st.userSelect};
  }));
  assert.deepEqual(keys.map((k) => k.key), names);
  for (const k of keys) {
    assert.ok(k.w >= 44 && k.h >= 44, `${k.label}: ${k.w} x ${k.h} CSS pixels`);
    assert.equal(k.touch, 'none', k.label);
    assert.equal(k.select, 'none', k.label);
  }
}

// The page does not scroll while the show plays: its controls are in view, each 44 x 44 or more.
async function AssertControlsInView(page) {
  const {w, h, boxes} = await page.evaluate(() => ({
    w: innerWidth, h: innerHeight,
    boxes: ['pause', 'back', 'ahead', 'mute', 'link', 'fullscreen'].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return {id, x: r.x, y: r.y, right: r.right, bottom: r.bottom, w: r.width, h: r.height};
    }),
  }));
  for (const b of boxes) {
    assert.ok(b.x >= 0 && b.y >= 0 && b.right <= w && b.bottom <= h, `${b.id} out of view: ${JSON.stringify(b)}`);
    assert.ok(b.w >= 44 && b.h >= 44, `${b.id}: ${b.w} x ${b.h}`);
  }
}

describe('on a phone', () => {
  let portrait, landscape;
  before(async () => {
    portrait = await LaunchChromium(join(work, 'portrait-profile'), Phone(390, 844));
    landscape = await LaunchChromium(join(work, 'landscape-profile'), Phone(844, 390));
  });
  after(async () => {
    await portrait?.close();
    await landscape?.close();
  });

  test('portrait: a tap starts; the keys shown follow the show; an on-screen Y answers', async () => {
    const page = await portrait.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(server.url + '?mute&pace=off');
    await page.waitForFunction(() => window.velmora?.state === 'ready');
    assert.match(await page.textContent('#start'), /Start the show/);
    await page.tap('#start');
    await page.waitForFunction(() => window.velmora.keysShown === 'y n ctrl+break');
    await AssertTouchKeys(page, ['y', 'n', 'ctrl+break']);
    // The picture fills the width in 4:3, the keys under it; the page does not scroll.
    const [screen, keys] = await Promise.all(['#screen', '#touch-keys'].map(
        (s) => page.locator(s).boundingBox()));
    assert.ok(Math.abs(screen.width - 390) <= 1 && Math.abs(screen.height - 292.5) <= 1,
              JSON.stringify(screen));
    assert.ok(keys.y >= screen.y + screen.height - 1, 'the keys are not under the picture');
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).overflow), 'hidden');
    await AssertControlsInView(page);
    await SaveShot(page, 'portrait.png');

    await page.tap('#touch-keys button[data-key="y"]');
    await page.waitForFunction(() => window.velmora.keysShownLog.includes('esc f1 f2 f3 f4 f5 f6 f7 1 2 3 4 5 6 7 8'),
                               null, {timeout: 30000});
    // Y pressed and released through the keyboard's path: make 15h, break 95h.
    const codes = KeyEvents(await Trace(page)).map((k) => k.code);
    assert.deepEqual(codes.slice(0, 2), [0x15, 0x95]);
    // Y and N at the question; Ctrl+Break alone to the log's end; Space and Esc at the Guru box;
    // then the main part's keys.
    assert.deepEqual(await page.evaluate(() => window.velmora.keysShownLog), [
      '', 'ctrl+break', 'y n ctrl+break', 'ctrl+break', '', 'space esc',
      'esc f1 f2 f3 f4 f5 f6 f7 1 2 3 4 5 6 7 8']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('landscape: the keys beside the picture; a held on-screen 4 repeats as a held key', async () => {
    const page = await landscape.newPage();
    await page.goto(server.url + '?mute&press=y@0&start-at=40');
    await page.waitForFunction(() => window.velmora?.state === 'ready');
    await page.tap('#start');
    await page.waitForFunction(() => window.velmora.keysShown.startsWith('esc'));
    await page.waitForFunction(() => window.velmora.frame > 40.3 * 70.086);
    const [screen, keys] = await Promise.all(['#screen', '#touch-keys'].map(
        (s) => page.locator(s).boundingBox()));
    assert.ok(Math.abs(screen.height - 390) <= 1 && Math.abs(screen.width - 520) <= 1,
              JSON.stringify(screen));
    assert.ok(keys.x >= screen.x + screen.width - 1, 'the keys are not beside the picture');
    await AssertTouchKeys(page, 'esc f1 f2 f3 f4 f5 f6 f7 1 2 3 4 5 6 7 8'.split(' '));
    await AssertControlsInView(page);
    await SaveShot(page, 'landscape.png');

    await HoldTouch(page, '#touch-keys button[data-key="4"]', 1500);
    await page.waitForFunction(() => window.velmora.trace.some((l) => l.includes('"scancode":133}')));
    // The make of 4 (05h), its repeats from the show's clock: 500 ms after the press, then every
    // 10/109 s, to the nanosecond; one break (85h) at the end.
    const events = KeyEvents(await Trace(page)).filter((k) => k.code === 0x05 || k.code === 0x85);
    const makes = events.filter((k) => k.code === 0x05), t0 = makes[0].ns;
    assert.ok(makes.length >= 8, `${makes.length} makes in a hold of 1.5 s`);
    makes.slice(1).forEach((k, i) => assert.equal(
        k.ns, t0 + 500000000n + (BigInt(i) * 10000000000n) / 109n, `repeat ${i}`));
    assert.deepEqual(events.slice(-1).map((k) => k.code), [0x85]);
    await page.close();
  });
});

describe('offline', () => {
  test('after one visit the page plays offline; a new build replaces it online', async () => {
    // A server of its own: the page's copy is kept per address.
    const dir1 = join(work, 'build1'), dir2 = join(work, 'build2');
    cpSync(opts.page, dir1, {recursive: true});
    cpSync(opts.page, dir2, {recursive: true});
    // The second build: another page and so another worker, as any rebuild that changes a file.
    const index = readFileSync(join(dir2, 'index.html'), 'utf8');
    writeFileSync(join(dir2, 'index.html'), index.replace('<h1>Velmora</h1>', '<h1>Velmora 2</h1>'));
    const sw = readFileSync(join(dir2, 'sw.js'), 'utf8');
    writeFileSync(join(dir2, 'sw.js'), sw.replace(/const kBuild = '([0-9a-f]+)'/, "const kBuild = '$1-2'"));
    const own = await Serve(dir1);
    const context = await LaunchChromium(join(work, 'offline-profile'));
    try {
      const page = await context.newPage();
      const query = '?mute&pace=off&press=y@0&stop-at=5';
      const Plays = async () => {
        await page.waitForFunction(() => window.velmora?.state === 'ready');
        await page.click('#start');
        const end = await Ended(page);
        assert.equal(end.status, 0, end.message);
        assert.ok(await page.evaluate(() => window.velmora.framesDrawn > 0));
        return page.textContent('h1');
      };
      await page.goto(own.url + query);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, {timeout: 30000});
      const Offline = async (offline) => (own.setDown(offline), context.setOffline(offline));
      await Offline(true);
      await page.reload();
      assert.equal(await Plays(), 'Velmora');

      own.setDir(dir2);
      await Offline(false);
      await page.reload();
      assert.equal(await Plays(), 'Velmora 2');
      // The new build's worker takes over and drops the old copy.
      await page.waitForFunction(() => caches.keys().then((k) => k.length === 1 && k[0].endsWith('-2')),
                                 null, {timeout: 30000, polling: 100});
      await Offline(true);
      await page.reload();
      assert.equal(await Plays(), 'Velmora 2');
    } finally {
      await context.close();
      await own.close();
    }
  });
});

// The keys of a moment link (keys=), as the README describes them: tokens NAME.DELTA (down) and
// NAME-DELTA (up) joined by "_", DELTA in base 36 nanoseconds since the token before. Read here
// on their own, as the native program's --hold options.
function HoldsOfKeys(keys) {
  const down = new Map(), holds = [];
  let ns = 0n;
  for (const token of keys.split('_')) {
    const [, name, mark, delta] = /^([a-z0-9]+)([.-])([0-9a-z]+)$/.exec(token) ?? assert.fail(token);
    ns += [...delta].reduce((n, c) => n * 36n + BigInt(parseInt(c, 36)), 0n);
    if (mark === '.') down.set(name, ns);
    else holds.push([name, down.get(name), ns - down.get(name)]), down.delete(name);
  }
  assert.equal(down.size, 0, 'a key of the link is never released');
  const Seconds = (n) => `${n / 1000000000n}.${String(n % 1000000000n).padStart(9, '0')}`;
  return holds.map(([name, at, hold]) => ['hold', `${name}@${Seconds(at)}+${Seconds(hold)}`]);
}

// The first picture of the page's latest run (the start, or a seek's landing), and its frame.
async function FirstPicture(page, runs) {
  await page.waitForFunction((n) => window.velmora.runs === n && window.velmora.firstPicture, runs,
                             {timeout: 30000});
  const first = await page.evaluate(() => {
    const p = window.velmora.firstPicture;
    let s = '';
    for (let i = 0; i < p.data.length; i += 4) s += String.fromCharCode(p.data[i], p.data[i + 1], p.data[i + 2]);
    return {width: p.width, height: p.height, b64: btoa(s), frame: window.velmora.firstPictureFrame};
  });
  return {width: first.width, height: first.height, frame: first.frame,
          rgb: new Uint8Array(Buffer.from(first.b64, 'base64'))};
}
// A show time in the frame handed over at retrace n, on a whole millisecond, for --screenshot.
const InFrame = (n) => {
  const ns = ((FrameStartNs(n) + 1999999n) / 1000000n) * 1000000n;
  return `${ns / 1000000000n}.${String(ns % 1000000000n).padStart(9, '0')}`;
};

describe('the page\'s controls', () => {
  test('10 s ahead and back replay from power-on with the keys pressed so far', async () => {
    const page = await Open([['press', 'y@0'], ['start-at', '40'], ['mute']]);
    await page.waitForFunction(() => window.velmora.frame > 40.3 * 70.086);
    await page.keyboard.down('F3');
    await page.waitForTimeout(100);
    await page.keyboard.up('F3');
    await page.waitForTimeout(200);
    // F3's make (3Dh) and break (BDh) at the show times the trace gives.
    const [down, up] = KeyEvents(await Trace(page)).filter((k) => k.code === 0x3d || k.code === 0xbd);
    assert.deepEqual([down.code, up.code], [0x3d, 0xbd]);
    const Seconds = (n) => `${n / 1000000000n}.${String(n % 1000000000n).padStart(9, '0')}`;
    const f3 = ['hold', `f3@${Seconds(down.ns)}+${Seconds(up.ns - down.ns)}`];

    // Ahead: the run lands 10 s later, the logo tinted as F3 left it.
    await page.click('#ahead');
    const ahead = await FirstPicture(page, 2);
    Native([['press', 'y@0'], f3], ['--screenshot', `${InFrame(ahead.frame)}=ahead.png`]);
    AssertSamePicture(ahead, ReadPng(join(work, 'ahead.png')), 'after 10 s ahead');
    assert.ok(FrameStartNs(ahead.frame) > down.ns + 9500000000n, `landed at frame ${ahead.frame}`);

    // Twice back at once (Ctrl+Left, the page's key as the window's): before F3, which that run
    // never had.
    await page.evaluate(() => {
      for (const type of ['keydown', 'keyup', 'keydown', 'keyup'])
        window.dispatchEvent(new KeyboardEvent(type, {code: 'ArrowLeft', ctrlKey: true}));
    });
    const back = await FirstPicture(page, 3);
    assert.ok(FrameStartNs(back.frame) < down.ns, `landed at frame ${back.frame}`);
    Native([['press', 'y@0']], ['--screenshot', `${InFrame(back.frame)}=back.png`]);
    AssertSamePicture(back, ReadPng(join(work, 'back.png')), 'after 20 s back');
    assert.equal(KeyEvents(await Trace(page)).filter((k) => k.code === 0x3d).length, 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('pause holds the clock and the show; play again runs the show anew', async () => {
    const page = await Open([['press', 'y@0'], ['mute']]);
    await page.waitForFunction(() => window.velmora.frame > 30);
    await page.click('#pause');
    assert.match(await page.textContent('#notice'), /paused/);
    await page.waitForTimeout(300);
    const held = await page.evaluate(() => ({frame: window.velmora.frame, clockMs: VelmoraPage.clockMs()}));
    await page.waitForTimeout(700);
    const later = await page.evaluate(() => ({frame: window.velmora.frame, clockMs: VelmoraPage.clockMs()}));
    assert.equal(later.clockMs, held.clockMs);
    assert.ok(later.frame - held.frame <= 1, JSON.stringify([held, later]));
    await page.keyboard.press('Pause');  // the page's key, as the window's
    await page.waitForFunction((f) => window.velmora.frame > f + 20, later.frame);
    await page.close();

    // The EGA card ends the show in the start-up log: play again, and the same run again.
    const ega = await Open([['press', 'y@0'], ['display', 'ega'], ['pace', 'off'], ['mute']]);
    await Ended(ega);
    const first = await Trace(ega);
    await ega.click('#again');
    const end = await Ended(ega);
    assert.equal(end.status, 0, end.message);
    assert.equal(await ega.evaluate(() => window.velmora.runs), 2);
    assert.deepEqual(await Trace(ega), first);
    await ega.close();
  });
});

describe('a link to this moment', () => {
  test('opened, its first picture is the one the sharer saw and the native program\'s', async (t) => {
    const sharer = await Open([['press', 'y@0'], ['start-at', '40'], ['mute']]);
    await sharer.waitForFunction(() => window.velmora.frame > 40.3 * 70.086);
    // A few dozen keys, as a viewer presses them: tints and samples, each held a little.
    const keys = ['F3', '4', 'F1', '2', 'F5', '7', 'F2', '1', 'F6', '5', 'F7', '3', 'F4', '8'];
    for (let i = 0; i < 36; ++i) {
      await sharer.keyboard.down(keys[i % keys.length]);
      await sharer.waitForTimeout(i === 3 ? 700 : 40);  // one held long enough to repeat
      await sharer.keyboard.up(keys[i % keys.length]);
      await sharer.waitForTimeout(20);
    }
    await sharer.waitForTimeout(300);
    await sharer.keyboard.press('l');
    await sharer.waitForFunction(() => window.velmora.moment);
    const moment = await sharer.evaluate(() => {
      const m = window.velmora.moment;
      let s = '';
      for (let i = 0; i < m.picture.length; i += 4)
        s += String.fromCharCode(m.picture[i], m.picture[i + 1], m.picture[i + 2]);
      return {url: m.url, atNs: m.atNs, picture: btoa(s), width: window.velmora.picture.width,
              height: window.velmora.picture.height};
    });
    await sharer.close();
    assert.ok(moment.url.length < 2000, `${moment.url.length} characters: ${moment.url}`);
    t.diagnostic(`36 keys: an address of ${moment.url.length} characters`);
    const link = new URL(moment.url);
    assert.equal(link.searchParams.get('start-at'), (moment.atNs / 1e9).toFixed(3));
    const holds = HoldsOfKeys(link.searchParams.get('keys'));
    assert.equal(holds.length, 36);

    const at = link.searchParams.get('start-at');
    Native([['press', 'y@0'], ...holds], ['--screenshot', `${at}=moment.png`]);
    const png = ReadPng(join(work, 'moment.png'));
    const seen = {width: moment.width, height: moment.height,
                  rgb: new Uint8Array(Buffer.from(moment.picture, 'base64'))};
    AssertSamePicture(seen, png, 'the picture the sharer saw');

    const page = await browser.newPage();
    await page.goto(moment.url);
    await page.waitForFunction(() => window.velmora?.state === 'ready');
    assert.match(await page.textContent('#start'), /^Play the shared moment at 4\d\.\d s$/);
    await page.click('#start');
    await page.waitForFunction(() => window.velmora.firstPicture, null, {timeout: 30000});
    const first = await page.evaluate(() => {
      const p = window.velmora.firstPicture;
      let s = '';
      for (let i = 0; i < p.data.length; i += 4)
        s += String.fromCharCode(p.data[i], p.data[i + 1], p.data[i + 2]);
      return {width: p.width, height: p.height, b64: btoa(s)};
    });
    AssertSamePicture({width: first.width, height: first.height,
                       rgb: new Uint8Array(Buffer.from(first.b64, 'base64'))}, png, 'the link\'s first picture');
    await page.close();
  });
});
