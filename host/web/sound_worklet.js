// The show's sound on the audio thread. Blocks of samples arrive by message, each with the index
// of its first sample; sample n plays at audio frame startFrame + n, so the sound keeps its place
// on the audio clock that the show follows: a block that arrives late loses its late samples
// rather than pushing the rest back.
class VelmoraSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];  // {first, samples: Float32Array}, in order
    this.startFrame = null;
    this.capture = null;  // {first, chunks: []}: what was played, for the page's test hook
    this.late = 0;        // samples that came after their time
    this.port.onmessage = (e) => this.onMessage(e.data);
  }

  onMessage(m) {
    if (m.type === 'samples') {
      this.blocks.push({first: m.first, samples: m.samples});
      if (this.startFrame !== null) {
        const due = currentFrame - this.startFrame;
        if (m.first < due) this.late += Math.min(m.samples.length, due - m.first);
      }
    } else if (m.type === 'start') {
      this.startFrame = m.frame;
    } else if (m.type === 'capture') {
      this.capture = {first: null, chunks: []};
    } else if (m.type === 'dump') {
      const c = this.capture || {first: null, chunks: []};
      const n = c.chunks.reduce((s, x) => s + x.length, 0);
      const all = new Float32Array(n);
      let at = 0;
      for (const x of c.chunks) all.set(x, at), at += x.length;
      this.port.postMessage({type: 'dump', first: c.first, samples: all, late: this.late}, [all.buffer]);
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!out) return true;
    out.fill(0);
    if (this.startFrame === null) return true;
    const index = currentFrame - this.startFrame;  // the sample due at out[0]
    for (let k = 0; k < out.length; ++k) {
      const n = index + k;
      while (this.blocks.length && this.blocks[0].first + this.blocks[0].samples.length <= n)
        this.blocks.shift();
      const b = this.blocks[0];
      if (b && b.first <= n) out[k] = b.samples[n - b.first];
    }
    if (this.capture && index + out.length > 0) {
      const from = Math.max(0, -index);
      if (this.capture.first === null) this.capture.first = index + from;
      this.capture.chunks.push(out.slice(from));
    }
    return true;
  }
}

registerProcessor('velmora-sound', VelmoraSound);
