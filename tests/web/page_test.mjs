// The web page in Debian's Chromium, headless, against the native program: the same pictures, the
// same trace and the same sound for the same keys, and real key events reaching the show.
//
//   node page_test.mjs --page <the page's folder> --native <the native velmora>
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';

import {LaunchChromium} from './browser.mjs';
import {ReadPng, ReadWav} from './media.mjs';
import {Serve} from './serve.mjs';

const {values: opts} = parseArgs({options: {page: {type: 'string'}, native: {type: 'string'}}});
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
      ['?bogus=1', [/^bogus=1: not an option of the page/]],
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
