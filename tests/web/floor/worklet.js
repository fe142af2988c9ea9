// A quiet tone, one sine a sample: the trivial sound of the bench's floor page.
class Tone extends AudioWorkletProcessor {
  constructor() {
    super();
    this.n = 0;
  }
  process(inputs, outputs) {
    const out = outputs[0][0];
    for (let k = 0; k < out.length; ++k) out[k] = 0.1 * Math.sin(++this.n * 0.05);
    return true;
  }
}
registerProcessor('tone', Tone);
