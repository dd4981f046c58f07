// The screen's frame on fewer device pixels than it has (a 320 CSS px phone at one device
// pixel each): each device pixel the mean of the part of the frame it covers, taken in
// linear light. Every stroke of a glyph leaves its trace, where a browser's own smoothing
// samples a few pixels and drops the rest (a "W" shrunk that way reads as "H").
const toLinear = new Float32Array(256);
for (let i = 0; i < 256; i++) {
  const c = i / 255;
  toLinear[i] = c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
}
const LinearSteps = 4096;
const toSrgb = new Uint8ClampedArray(LinearSteps + 1);
for (let i = 0; i <= LinearSteps; i++) {
  const c = i / LinearSteps;
  toSrgb[i] = Math.round(255 * (c <= 0.0031308 ? c * 12.92 : 1.055 * Math.pow(c, 1 / 2.4) - 0.055));
}

// For each of `m` target pixels along an axis of `n` source pixels (m < n): the first source
// pixel it covers and the weight of each it covers, summing to 1.
function taps(n, m) {
  const scale = n / m, first = new Int32Array(m), count = new Int32Array(m);
  const weights = [];
  for (let i = 0; i < m; i++) {
    const from = i * scale, to = Math.min(n, (i + 1) * scale);
    first[i] = Math.floor(from);
    const w = [];
    for (let s = first[i]; s < to; s++) w.push((Math.min(to, s + 1) - Math.max(from, s)) / (to - from));
    count[i] = w.length;
    weights.push(Float32Array.from(w));
  }
  return { first, count, weights };
}

export function frameShrinker(width, height, outWidth, outHeight) {
  const across = taps(width, outWidth), down = taps(height, outHeight);
  const rows = new Float32Array(outWidth * height * 3);  // shrunk across, in linear light
  const out = new ImageData(outWidth, outHeight);
  return {
    width: outWidth, height: outHeight, image: out,
    // Shrinks the frame's rows from `top` to `bottom` (exclusive) and the target rows they
    // reach; returns those target rows' range.
    shrink(rgba, top, bottom) {
      for (let y = top; y < bottom; y++) {
        const line = y * width * 4, target = y * outWidth * 3;
        for (let x = 0; x < outWidth; x++) {
          const w = across.weights[x];
          let r = 0, g = 0, b = 0;
          for (let k = 0, at = line + across.first[x] * 4; k < across.count[x]; k++, at += 4) {
            r += w[k] * toLinear[rgba[at]];
            g += w[k] * toLinear[rgba[at + 1]];
            b += w[k] * toLinear[rgba[at + 2]];
          }
          rows[target + x * 3] = r;
          rows[target + x * 3 + 1] = g;
          rows[target + x * 3 + 2] = b;
        }
      }
      const first = Math.floor(top * outHeight / height);
      const last = Math.min(outHeight, Math.ceil(bottom * outHeight / height));
      const pixels = out.data;
      for (let y = first; y < last; y++) {
        const w = down.weights[y];
        for (let x = 0; x < outWidth; x++) {
          let r = 0, g = 0, b = 0;
          for (let k = 0, at = (down.first[y] * outWidth + x) * 3; k < down.count[y]; k++, at += outWidth * 3) {
            r += w[k] * rows[at];
            g += w[k] * rows[at + 1];
            b += w[k] * rows[at + 2];
          }
          const p = (y * outWidth + x) * 4;
          pixels[p] = toSrgb[Math.round(r * LinearSteps)];
          pixels[p + 1] = toSrgb[Math.round(g * LinearSteps)];
          pixels[p + 2] = toSrgb[Math.round(b * LinearSteps)];
          pixels[p + 3] = 255;
        }
      }
      return { first, last };
    },
  };
}
