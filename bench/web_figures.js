// What the web benches share: a median and other quantiles of their samples (the lower
// middle of an even count), and milliseconds as they print them.
'use strict';
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
}
const median = (xs) => quantile(xs, 0.5);
const ms = (x) => x.toFixed(1) + ' ms';

module.exports = { quantile, median, ms };
