// The show's sound on the audio thread. Blocks of samples arrive by message, each with the index
// of its first sample; sample n plays at audio frame startFrame + n, so the sound keeps its place
// on the audio clock that the show follows: a block that arrives late loses its late samples
// rather than pushing the rest back.
class VelmoraSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];  // {first, samples: Float32Array}, in order
    this.startFrame = null;
    this.capture = null;  // [{first, samples}]: what was played, for the page's test hook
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
      // The clock starts again (the start, a seek): what was sent before belongs to another time.
      this.startFrame = m.frame;
      this.blocks = [];
    } else if (m.type === 'capture') {
      this.capture = [];
    } else if (m.type === 'dump') {
      this.port.postMessage({type: 'dump', played: this.capture || [], late: this.late});
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!out) return true;
    out.fill(0);
    if (this.startFrame === null) return true;
    const index = currentFrame - this.startFrame;  // the sample due at out[0]
    // Block by block: each lends the part of it that falls in this quantum.
    for (let k = 0; k < out.length;) {
      const n = index + k;
      while (this.blocks.length && this.blocks[0].first + this.blocks[0].samples.length <= n)
        this.blocks.shift();
      const b = this.blocks[0];
      if (!b) break;
      if (b.first > n) {
        k = Math.min(out.length, b.first - index);  // silence up to the block
        continue;
      }
      const count = Math.min(out.length - k, b.first + b.samples.length - n);
      out.set(b.samples.subarray(n - b.first, n - b.first + count), k);
      k += count;
    }
    if (this.capture) {
      const last = this.capture[this.capture.length - 1];
      if (last && last.first + last.samples.length === index) {
        last.samples.push(...out);
      } else {
        this.capture.push({first: index, samples: Array.from(out)});
      }
    }
    return true;
  }
}

registerProcessor('velmora-sound', VelmoraSound);
