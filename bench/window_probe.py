#!/usr/bin/env python3
"""Measures the window as a viewer meets it, from outside the program (run by
bench/window_figures.sh under its own Xvfb and PulseAudio null sink):

  first-frame CMD...        time from starting CMD to the first picture on the X screen
  cpu PID... --seconds S    CPU % of one core of each process over S seconds
  keys N KEY DATA.json       presses KEY N times by XTest, recording the null sink's monitor
                            with timestamps
  key-times TRACE           the presses' show times from the window's trace, as --press options
  key-latency DATA TRACE REF key to sound: each onset found where the recording matches REF, a
                            headless run with the same key times
  gaps S OUT.raw            records the monitor for S seconds while the caller disturbs the
                            window; counts the runs of unchanged samples longer than 5 ms
  gap-check OUT.raw REF      each such run looked up in REF, a headless run of the show: the
                            show's own stillness, or a gap the window left
  level S                   records the monitor for S seconds: RMS and distinct sample values
  ink X,Y,W,H               how many pixels of the area are the window's notice letters
                            (F0F0F0)
  grab OUT.png               the whole X screen as a PNG (what a viewer sees, window manager
                            and all)
  presents LOG S            waits S seconds, then the intervals between the presents that
                            bench/present_shim.c logged meanwhile: their count, mean and
                            standard deviation in ms

Only the Python standard library, libX11 and libXtst (ctypes), parec and xdotool.
"""
import ctypes
import json
import os
import random
import statistics
import struct
import subprocess
import sys
import threading
import time
import wave

RATE = 44100  # the null sink's rate: the device rate, the same grid as the headless WAV


class X:
    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.t = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                             ctypes.c_ulong]
        self.d = self.x.XOpenDisplay(None)
        if not self.d:
            sys.exit("cannot open the X display")
        self.root = self.x.XDefaultRootWindow(self.d)

    def keycode(self, name):
        return self.x.XKeysymToKeycode(self.d, self.x.XStringToKeysym(name.encode()))

    def key(self, code, down):
        self.t.XTestFakeKeyEvent(self.d, code, 1 if down else 0, 0)
        self.x.XFlush(self.d)

    def count(self, x, y, w, h, rgb):
        """How many pixels of the area are of colour rgb."""
        img = self.x.XGetImage(self.d, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return 0
        try:
            return sum(1 for yy in range(h) for xx in range(w)
                       if self.x.XGetPixel(img, xx, yy) & 0xFFFFFF == rgb)
        finally:
            self.x.XDestroyImage(img)

    def lit(self, x, y, w, h, step=4):
        """Whether any pixel of the area is not black."""
        img = self.x.XGetImage(self.d, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return False
        try:
            for yy in range(0, h, step):
                for xx in range(0, w, step):
                    if self.x.XGetPixel(img, xx, yy) & 0xFFFFFF:
                        return True
            return False
        finally:
            self.x.XDestroyImage(img)


class Recorder:
    """The null sink's monitor, mono at RATE, each block stamped with its arrival time."""

    def __init__(self):
        self.proc = subprocess.Popen(
            ["parec", "--raw", "--format=s16le", "--channels=1", "--rate=%d" % RATE,
             "--latency-msec=2", "--device=@DEFAULT_MONITOR@"], stdout=subprocess.PIPE, bufsize=0)
        self.data = bytearray()
        self.stamps = []  # (samples received so far, arrival time)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 4096)
            now = time.monotonic()
            if not chunk:
                return
            self.data += chunk
            self.stamps.append((len(self.data) // 2, now))

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        self.thread.join(1)
        n = len(self.data) // 2
        samples = struct.unpack("<%dh" % n, bytes(self.data[:2 * n]))
        return samples, self.stamps


def first_frame(cmd, box):
    x = X()
    x0, y0, w, h = box
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while time.monotonic() - start < 5:
        if x.lit(x0, y0, w, h):
            print("%.1f" % ((time.monotonic() - start) * 1000))
            break
    else:
        print("none")
    proc.terminate()
    proc.wait()


def cpu(pids, seconds):
    tick = os.sysconf("SC_CLK_TCK")

    def used(pid):
        with open("/proc/%s/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    before = {p: used(p) for p in pids}
    t0 = time.monotonic()
    time.sleep(seconds)
    span = time.monotonic() - t0
    print(" ".join("%.1f" % (100.0 * (used(p) - before[p]) / tick / span) for p in pids))


def load_wav(path):
    w = wave.open(path)
    assert w.getframerate() == RATE and w.getnchannels() == 1
    return struct.unpack("<%dh" % w.getnframes(), w.readframes(w.getnframes()))


def keys(count, key):
    """Presses key `count` times into the window, recording the null sink's monitor; gives the
    wall times of the presses, the recording and its blocks' arrival times."""
    x = X()
    code = x.keycode(key)
    rec = Recorder()
    time.sleep(1.0)
    pressed = []
    for _ in range(count):
        t = time.monotonic()
        x.key(code, True)
        pressed.append(t)
        time.sleep(0.05)
        x.key(code, False)
        time.sleep(0.45 + random.random() * 0.2)
    time.sleep(0.5)
    samples, stamps = rec.stop()
    return pressed, samples, stamps


def wall_of(stamps, j):
    """Wall time at which sample j reached the monitor: a block arrives no earlier than its
    samples were made, so the least delayed block within a second of it sets the offset."""
    near = [t - count / RATE for count, t in stamps if abs(count - j) < RATE]
    return j / RATE + min(near)


def key_latencies(pressed, samples, stamps, trace_path, ref_path):
    """The window's trace gives the show time each press reached the stand-in PC; a headless run
    with the same keys at the same show times (REF) gives the sound exactly as the window plays
    it. A press's onset in the recording is where the recording lines up with the reference
    around the press, sample for sample; its latency is that moment less the press's."""
    scancode = 2  # the make code of key 1
    shows = []
    with open(trace_path) as f:
        for line in f:
            e = json.loads(line)
            if e.get("ev") == "key" and e.get("scancode") == scancode:
                shows.append(e["t"])
    ref = load_wav(ref_path)
    half = RATE // 100  # 10 ms
    lat = []
    for t_wall, t_show in zip(pressed, shows[-len(pressed):]):
        s = int(t_show * RATE) + 1  # the first sample at or after the press
        guess = int((t_wall - wall_of(stamps, 0)) * RATE)
        # From the onset on: what comes before it may differ where the device ran dry.
        want = ref[s:s + half]
        best, best_j = None, None
        for j in range(max(0, guess - RATE // 10), min(len(samples) - half, guess + RATE // 5)):
            if samples[j] != want[0] or samples[j + half // 2] != want[half // 2]:
                continue
            sad = sum(abs(samples[j + i] - want[i]) for i in range(half))
            if best is None or sad < best:
                best, best_j = sad, j
                if sad == 0:
                    break
        if best_j is None or best > 0:
            continue
        lat.append((wall_of(stamps, best_j) - t_wall) * 1000)
    return lat


def constant_runs(samples, longer_than_ms=5):
    """(first sample, length) of every run of one repeated value longer than the limit."""
    runs = []
    i, n = 0, len(samples)
    limit = RATE * longer_than_ms // 1000 or 1
    while i < n:
        j = i
        while j + 1 < n and samples[j + 1] == samples[i]:
            j += 1
        if j - i + 1 > limit:
            runs.append((i, j - i + 1))
        i = j + 1
    return runs


def gaps(seconds, out_path):
    """Records the monitor while the caller disturbs the window; keeps the recording for
    gap-check."""
    rec = Recorder()
    time.sleep(seconds)
    samples, _ = rec.stop()
    with open(out_path, "wb") as f:
        f.write(struct.pack("<%dh" % len(samples), *samples))
    runs = constant_runs(samples)
    print("recorded %.1f s: %d runs of unchanged sound > 5 ms, longest %.1f ms" %
          (len(samples) / RATE, len(runs), max((r[1] for r in runs), default=0) * 1000 / RATE))


def find_aligned(ref_bytes, chunk, lo, hi):
    """Where chunk (bytes of samples) first occurs in ref_bytes between samples lo and hi."""
    at = ref_bytes.find(chunk, max(0, 2 * lo), max(0, 2 * hi + len(chunk)))
    while at >= 0 and at % 2:
        at = ref_bytes.find(chunk, at + 1, max(0, 2 * hi + len(chunk)))
    return at // 2 if at >= 0 else None


def gap_check(raw_path, ref_path):
    """Follows the recording through REF, a headless run of the same show, sample for sample.
    Where they part, the recording is resynchronised on the next 5 ms that REF holds nearby: the
    samples in between that REF does not have are a gap the window left (the device's callback
    holds the last level when its queue runs dry; the sound server plays zeros for a stream that
    ran dry); samples REF has and the recording lacks were dropped (a queue cut back to its
    target after a stall)."""
    with open(raw_path, "rb") as f:
        raw = f.read()
    rec = struct.unpack("<%dh" % (len(raw) // 2), raw)
    ref = load_wav(ref_path)
    ref_bytes = struct.pack("<%dh" % len(ref), *ref)
    chunk = RATE // 200  # 5 ms
    near = RATE // 5     # resynchronised within 200 ms either way

    def varied(i):
        return len(set(rec[i:i + chunk])) >= 3  # a held level matches anywhere

    # The first 200 ms found whole set where the recording lies in the show: a shorter piece of a
    # looping sample is found at an earlier turn of the loop, at another phase of the grid.
    first = RATE // 5
    i, off = 0, None
    while i + first <= len(rec) and off is None:
        at = find_aligned(ref_bytes, struct.pack("<%dh" % first, *rec[i:i + first]), 0, len(ref))
        off = None if at is None else at - i
        i += chunk
    if off is None:
        sys.exit("the recording is not in the reference")
    i -= chunk
    # A level's step a sample early or late: the follower resynchronised on another turn of a
    # looping sample; not a gap.
    gaps_ms, dropped, lost, edges = [], 0, 0, 0
    per_second = {}
    n = len(rec)
    while i < n and 0 <= i + off < len(ref):
        if rec[i] == ref[i + off]:
            i += 1
            continue
        # Parted at i: the next varied 5 ms found near where the show would be.
        j = i
        while j + chunk <= n:
            if varied(j):
                at = find_aligned(ref_bytes, struct.pack("<%dh" % chunk, *rec[j:j + chunk]),
                                  j + off - near, j + off + near)
                if at is not None:
                    break
            j += 1
        else:
            lost = n - i
            break
        new_off = at - j
        inserted = off - new_off  # recording samples the show does not have
        if inserted > 0 or j - i > 2:
            per_second[i // RATE] = per_second.get(i // RATE, 0) + 1
        if inserted > 0:
            gaps_ms.append(inserted * 1000 / RATE)
        elif inserted < 0:
            dropped += 1
        elif j - i > 2:
            gaps_ms.append((j - i) * 1000 / RATE)  # replaced in place
        else:
            edges += 1
        off, i = new_off, j
    gaps_ms.sort()
    print("%.1f s recorded: %d gaps (%d over 5 ms; longest %.2f ms, %.1f ms in all), %d drops, "
          "%d steps a sample off%s" %
          (n / RATE, len(gaps_ms), sum(1 for g in gaps_ms if g > 5), max(gaps_ms, default=0),
           sum(gaps_ms), dropped, edges,
           "; the last %.1f s not found" % (lost / RATE) if lost else ""))
    print("  gaps in each second of the recording: " +
          " ".join(str(per_second.get(k, 0)) for k in range(n // RATE + 1)))


def level(seconds):
    """Records the monitor for `seconds`; prints the sound's RMS and how many distinct sample
    values it took (1: one held level, silence)."""
    rec = Recorder()
    time.sleep(seconds)
    samples, _ = rec.stop()
    samples = samples[RATE // 4:]  # what was queued before the recording began
    rms = (sum(v * v for v in samples) / max(1, len(samples))) ** 0.5
    print("%.1f %d" % (rms, len(set(samples))))


def grab(out_path):
    import zlib
    x = X()
    x.x.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x.x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    screen = x.x.XDefaultScreen(x.d)
    w, h = x.x.XDisplayWidth(x.d, screen), x.x.XDisplayHeight(x.d, screen)
    img = x.x.XGetImage(x.d, x.root, 0, 0, w, h, 0xFFFFFFFF, 2)  # ZPixmap

    class XImage(ctypes.Structure):  # the start of Xlib's XImage, up to its data pointer
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]
    info = ctypes.cast(img, ctypes.POINTER(XImage)).contents
    data = ctypes.string_at(info.data, info.bytes_per_line * h)
    rows = bytearray()
    for y in range(h):
        line = data[y * info.bytes_per_line:y * info.bytes_per_line + 4 * w]
        rows.append(0)
        rgb = bytearray(3 * w)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]  # BGRX
        rows += rgb
    x.x.XDestroyImage(img)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(out_path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


def presents(log_path, seconds):
    # The shim stamps with CLOCK_MONOTONIC, which is Python's monotonic clock on Linux.
    t0 = time.monotonic_ns()
    time.sleep(seconds)
    t1 = time.monotonic_ns()
    with open(log_path) as f:
        stamps = [int(v) for v in f.read().split() if t0 <= int(v) <= t1]
    # A program may present a picture as several calls at once (SDL 1.2's rectangles): one.
    shown = [t for i, t in enumerate(stamps) if i == 0 or t - stamps[i - 1] > 1000000]
    ms = [(b - a) / 1e6 for a, b in zip(shown, shown[1:])]
    if len(ms) < 2:
        print("none")
        return
    print("%d %.3f %.3f" % (len(ms), statistics.mean(ms), statistics.pstdev(ms)))


def main():
    cmd = sys.argv[1]
    if cmd == "first-frame":
        box = tuple(int(v) for v in sys.argv[2].split(","))
        first_frame(sys.argv[3:], box)
    elif cmd == "cpu":
        seconds = float(sys.argv[sys.argv.index("--seconds") + 1])
        cpu([p for p in sys.argv[2:sys.argv.index("--seconds")]], seconds)
    elif cmd == "keys":
        # keys COUNT KEY DATA.json: presses, then keeps what the analysis needs.
        pressed, samples, stamps = keys(int(sys.argv[2]), sys.argv[3])
        with open(sys.argv[4], "w") as f:
            json.dump({"pressed": pressed, "stamps": stamps}, f)
        with open(sys.argv[4] + ".raw", "wb") as f:
            f.write(struct.pack("<%dh" % len(samples), *samples))
    elif cmd == "key-times":
        # key-times TRACE: the show times of the presses of key 1, for the reference run.
        with open(sys.argv[2]) as f:
            for line in f:
                e = json.loads(line)
                if e.get("ev") == "key" and e.get("scancode") == 2:
                    print("--press 1@%.9f" % e["t"])
    elif cmd == "key-latency":
        # key-latency DATA.json TRACE REF.wav
        with open(sys.argv[2]) as f:
            d = json.load(f)
        with open(sys.argv[2] + ".raw", "rb") as f:
            raw = f.read()
        samples = struct.unpack("<%dh" % (len(raw) // 2), raw)
        lat = sorted(key_latencies(d["pressed"], samples, d["stamps"], sys.argv[3], sys.argv[4]))
        if not lat:
            sys.exit("no press found in the recording")
        print("key to sound over %d of %d presses: min %.1f  median %.1f  max %.1f ms" %
              (len(lat), len(d["pressed"]), lat[0], statistics.median(lat), lat[-1]))
    elif cmd == "level":
        level(float(sys.argv[2]))
    elif cmd == "ink":
        print(X().count(*(int(v) for v in sys.argv[2].split(",")), 0xF0F0F0))
    elif cmd == "grab":
        grab(sys.argv[2])
    elif cmd == "presents":
        presents(sys.argv[2], float(sys.argv[3]))
    elif cmd == "gaps":
        # gaps SECONDS OUT.raw
        gaps(float(sys.argv[2]), sys.argv[3])
    elif cmd == "gap-check":
        # gap-check OUT.raw REF.wav
        gap_check(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
