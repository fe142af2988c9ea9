// Benchmarks of the web page in headless Chromium, run by hand (not part of the tests):
//
//   node bench.mjs --page <the page's folder> [--runs 7] [--seconds 10] [--from 200]
//
// start: from the start of the page's load (navigation) to the first frame of the boot log on
//        the canvas, the start button clicked (a real mouse click at its place) as soon as the
//        page is ready; with the browser's cache off, so every run loads the script and the
//        module anew. Also its parts: load to ready, click to the first frame, and their sum,
//        the page's own time with the wait for the click left out.
// warp:  the share of one core used while the main part plays in real time with sound (--seconds
//        of it from --from, 200 s by default): by the page's main thread (Chromium's TaskDuration
//        over the wall time), and by the whole browser (the CPU time of all its processes, from
//        /proc: the audio thread, the compositor, the GPU and audio services too).
// even:  how evenly the main part's pictures follow the display (--seconds of it from --from): at
//        each of the display's frames, which picture is on the canvas; the share of display frames
//        that show the one before again (none, where every picture is drawn in its turn), how many
//        VGA frames the picture moves on from one display frame to the next (at 70 pictures a
//        second on a 60 Hz display, 1 five times in six and 2 once), and the standard deviation of
//        the shown picture's show time against the display frame's own (4.1 ms, a frame's length
//        over the square root of 12, for a picture chosen at its time; more, for pictures that
//        come in bursts). Its own animation frames make it no CPU figure.
// speed: the wall time of the first 100 s of the show run as fast as it can (pace=off); against
//        a build with -DVELMORA_WEB_YIELD=OFF (a page that never yields) it gives what Asyncify
//        costs (such a page can only be timed so: --speed-only). --start-only, --warp-only,
//        --even-only and --speed-only run those figures alone; --threads lists each thread's
//        share in the warp runs (by the process's kind and the thread's name), and the pictures
//        drawn a second.
//
// Runs of one build spread widely on a shared machine (a few % of a core), so two builds are
// compared only in alternating runs: --against DIR (given once or more) plays the warp runs of
// those pages' folders in turn with --page's, one run of each a round, and sums up each page.
// The folder floor/ beside this script is the browser's own floor: a page built like velmora's
// (the same box and canvas, a new picture at each move of the audio clock, a tone from an
// AudioWorklet) with a trivial script in place of the show.
import {mkdtempSync, rmSync, statSync, readdirSync, readFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';
import {gzipSync} from 'node:zlib';

import {LaunchChromium} from './browser.mjs';
import {Serve} from './serve.mjs';

const {values: opts} = parseArgs({options: {
  page: {type: 'string'}, runs: {type: 'string', default: '7'},
  seconds: {type: 'string', default: '10'}, from: {type: 'string', default: '200'}, 'speed-only': {type: 'boolean', default: false},
  'warp-only': {type: 'boolean', default: false}, against: {type: 'string', multiple: true, default: []}, threads: {type: 'boolean', default: false}, 'start-only': {type: 'boolean', default: false},
  'even-only': {type: 'boolean', default: false},
}});
if (!opts.page) throw new Error('usage: bench.mjs --page DIR [--runs N] [--seconds S] [--from S]');

const Summary = (xs, unit) => {
  const s = [...xs].sort((a, b) => a - b);
  const f = (x) => x.toFixed(1) + unit;
  return `min ${f(s[0])}  median ${f(s[s.length >> 1])}  max ${f(s.at(-1))}  (${s.length} runs)`;
};

// The download: every file of the page's folder, as served and gzipped.
let total = 0, totalGz = 0;
for (const name of readdirSync(opts.page).sort()) {
  const bytes = readFileSync(join(opts.page, name));
  const gz = gzipSync(bytes, {level: 9}).length;
  total += statSync(join(opts.page, name)).size, totalGz += gz;
  console.log(`${name.padEnd(18)} ${String(bytes.length).padStart(9)} bytes, gzip ${gz}`);
}
console.log(`${'all'.padEnd(18)} ${String(total).padStart(9)} bytes, gzip ${totalGz}`);

const work = mkdtempSync(join(tmpdir(), 'velmora-web-bench-'));
const server = await Serve(opts.page);
const others = [];  // the --against pages, {dir, server}
for (const dir of opts.against) others.push({dir, server: await Serve(dir)});
const browser = await LaunchChromium(join(work, 'profile'));
try {
  const only = ['start', 'warp', 'even', 'speed'].filter((f) => opts[f + '-only']);
  const Wanted = (f) => only.length === 0 || only.includes(f);
  if (Wanted('start')) await Start();
  if (Wanted('warp')) await Warp();
  if (Wanted('even')) await Even();
  if (Wanted('speed')) await Speed();
} finally {
  await browser.close();
  await server.close();
  for (const o of others) await o.server.close();
  rmSync(work, {recursive: true, force: true});
}

async function Start() {
  const toReady = [], toFrame = [], clickToFrame = [], own = [];
  for (let i = 0; i < Number(opts.runs); ++i) {
    const page = await browser.newPage();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
    await page.goto(server.url + '?press=y@0', {waitUntil: 'commit'});
    const button = await page.waitForFunction(() => {
      if (window.velmora?.state !== 'ready') return false;
      const r = document.getElementById('start').getBoundingClientRect();
      return {x: r.x + r.width / 2, y: r.y + r.height / 2};
    }, null, {polling: 1});
    const {x, y} = await button.jsonValue();
    await page.mouse.click(x, y);
    await page.waitForFunction(() => window.velmora.framesDrawn > 0, null, {polling: 1});
    const t = await page.evaluate(() => ({
      ready: window.velmora.readyMs, click: window.velmora.clickMs,
      frame: window.velmora.firstFrameMs,
    }));
    toReady.push(t.ready), toFrame.push(t.frame), clickToFrame.push(t.frame - t.click);
    own.push(t.ready + t.frame - t.click);
    await page.close();
  }
  console.log('load to the module ready  ', Summary(toReady, ' ms'));
  console.log('load to the first frame   ', Summary(toFrame, ' ms'));
  console.log('click to the first frame  ', Summary(clickToFrame, ' ms'));
  console.log('the two together          ', Summary(own, ' ms'));
}

// The CPU time in seconds of every process this one started (the browser's), from /proc: total
// (the processes', with their ended threads), and threads, each live thread's by the process's
// kind (Chromium's --type=, "browser" for the first) and the thread's name.
function BrowserCpu() {
  const parent = new Map(), cpu = new Map();
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');  // fields from the 3rd on
      parent.set(Number(pid), Number(f[1]));
      cpu.set(Number(pid), Number(f[11]) + Number(f[12]));  // utime + stime, in clock ticks
    } catch {
      continue;  // ended meanwhile
    }
  }
  const ours = (pid) => {
    let p = parent.get(pid);
    while (p && p !== process.pid) p = parent.get(p);
    return p === process.pid;
  };
  const threads = new Map();
  let ticks = 0;
  for (const pid of parent.keys()) {
    if (!ours(pid)) continue;
    ticks += cpu.get(pid);
    try {
      const cmdline = readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      const type = /--type=([a-z-]+)/.exec(cmdline)?.[1] ?? 'browser';
      const service = /--utility-sub-type=([\w.]+)/.exec(cmdline)?.[1].split('.').at(-1);
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'latin1');
        const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');  // fields from the 3rd on
        const key = `${service ?? type} ${pid}/${comm}`;
        threads.set(key, (threads.get(key) ?? 0) + (Number(f[11]) + Number(f[12])) / 100);
      }
    } catch {
      continue;  // ended meanwhile
    }
  }
  return {total: ticks / 100, threads};  // USER_HZ
}

// Each run in a browser of its own: the CPU time of every process it starts counts, and nothing
// of an earlier run (a renderer kept for the next page) does.
async function Warp() {
  const pages = [{dir: opts.page, server}, ...others];
  for (const p of pages) p.shares = [], p.browserShares = [];
  for (let i = 0; i < Number(opts.runs); ++i) {
    for (const p of pages) await WarpRun(p, i, pages.length > 1 ? p.dir + ': ' : '');
  }
  for (const p of pages) {
    if (pages.length > 1) console.log(p.dir);
    console.log('main part, main thread     ', Summary(p.shares, ' % of a core'));
    console.log('main part, whole browser   ', Summary(p.browserShares, ' % of a core'));
  }
}

async function WarpRun({server, shares, browserShares}, i, label) {
  const own = await LaunchChromium(join(work, 'warp-profile-' + i));
  const page = await own.newPage();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const from = Number(opts.from);
  await page.goto(server.url + '?press=y@0&start-at=' + from);
  await page.waitForFunction(() => window.velmora?.state === 'ready');
  await page.click('#start');
  // Past the run to the start, and a second into real time.
  await page.waitForFunction((f) => window.velmora.frame > (f + 1) * 70.086, from, {timeout: 120000});
  const Metric = async () => {
    const {metrics} = await cdp.send('Performance.getMetrics');
    return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  };
  const a = await Metric(), [frameA, drawnA] = await page.evaluate(() => [window.velmora.frame, window.velmora.framesDrawn]);
  const {total: cpuA, threads: threadsA} = BrowserCpu();
  await page.waitForTimeout(Number(opts.seconds) * 1000);
  const b = await Metric(), [frameB, drawnB] = await page.evaluate(() => [window.velmora.frame, window.velmora.framesDrawn]);
  const {total: cpuB, threads: threadsB} = BrowserCpu();
  const wall = b.Timestamp - a.Timestamp;
  shares.push((100 * (b.TaskDuration - a.TaskDuration)) / wall);
  browserShares.push((100 * (cpuB - cpuA)) / wall);
  console.log(`${label}warp run ${i + 1}: ${((frameB - frameA) / wall).toFixed(2)} VGA frames a second, ` +
              `${((drawnB - drawnA) / wall).toFixed(1)} pictures drawn a second, ` +
              `main thread ${shares.at(-1).toFixed(1)} %, browser ${browserShares.at(-1).toFixed(1)} %`);
  if (opts.threads) {
    // Each thread's share; pids are the ones of this run's browser.
    const rows = [...threadsB]
        .map(([k, t]) => [k.replace(/ \d+\//, ' '), (100 * (t - (threadsA.get(k) ?? 0))) / wall])
        .filter(([, p]) => p >= 0.1).sort((x, y) => y[1] - x[1]);
    for (const [k, p] of rows) console.log(`    ${p.toFixed(1).padStart(5)} %  ${k}`);
  }
  await own.close();
  rmSync(join(work, 'warp-profile-' + i), {recursive: true, force: true});
}

async function Even() {
  const repeats = [], deviations = [];
  const kFrameMs = 14368 / 1007;
  for (let i = 0; i < Number(opts.runs); ++i) {
    const own = await LaunchChromium(join(work, 'even-profile-' + i));
    const page = await own.newPage();
    const from = Number(opts.from);
    await page.goto(server.url + '?press=y@0&start-at=' + from);
    await page.waitForFunction(() => window.velmora?.state === 'ready');
    await page.click('#start');
    await page.waitForFunction((f) => window.velmora.frame > (f + 1) * 70.086, from, {timeout: 120000});
    const shown = await page.evaluate((ms) => new Promise((resolve) => {
      const out = [];
      const OnFrame = (t) => {
        out.push([t, window.velmora.drawnFrame]);
        if (t - out[0][0] < ms) requestAnimationFrame(OnFrame);
        else resolve(out);
      };
      requestAnimationFrame(OnFrame);
    }), Number(opts.seconds) * 1000);
    await own.close();
    const steps = new Map(), d = [];
    for (let k = 1; k < shown.length; ++k) {
      const step = shown[k][1] - shown[k - 1][1];
      steps.set(step, (steps.get(step) ?? 0) + 1);
      d.push(shown[k][1] * kFrameMs - shown[k][0]);
    }
    const mean = d.reduce((a, b) => a + b, 0) / d.length;
    deviations.push(Math.sqrt(d.reduce((a, b) => a + (b - mean) ** 2, 0) / d.length));
    repeats.push((100 * (steps.get(0) ?? 0)) / d.length);
    console.log(`even run ${i + 1}: ${shown.length} display frames, ${repeats.at(-1).toFixed(1)} % ` +
                `show the picture before again; steps ` +
                [...steps].sort((a, b) => a[0] - b[0]).map(([k, v]) => `${k}: ${v}`).join(', ') +
                `; standard deviation ${deviations.at(-1).toFixed(2)} ms`);
  }
  console.log('display frames repeating  ', Summary(repeats, ' %'));
  console.log('standard deviation        ', Summary(deviations, ' ms'));
}

async function Speed() {
  const runs = [];
  for (let i = 0; i < Number(opts.runs); ++i) {
    const page = await browser.newPage();
    await page.goto(server.url + '?press=y@0&pace=off&mute&stop-at=100');
    await page.waitForFunction(() => window.velmora?.state === 'ready');
    await page.click('#start');
    await page.waitForFunction(() => window.velmora.state === 'ended', null,
                               {timeout: 120000, polling: 10});
    runs.push(await page.evaluate(() => performance.now() - window.velmora.startMs));
    await page.close();
  }
  console.log('100 s of show, unpaced     ', Summary(runs, ' ms'));
}
