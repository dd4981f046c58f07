// Makes the web page's files into what is served: every file the page loads renamed with a
// hash of its content (so a server can cache it for good), the app's icons drawn from the
// title screen, its manifest and service worker, and quillmere.html, the whole page in one
// file that opens from disk.
//   node tools/web_bundle.js STAGE OUT TITLE.ppm SAMPLES
// STAGE holds the build's files (index.html, the page's modules, quillmere.wasm, sw.js,
// quillmere.webmanifest); SAMPLES the sample issues, packed here as quillmere.data; OUT is
// written afresh. The modules are bundled by esbuild: one module for the served page, one
// inline script for quillmere.html.
'use strict';
const crypto = require('crypto');
const esbuild = require('esbuild');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { PNG } = require('pngjs');

const [stage, out, titleFrame, samplesDir] = process.argv.slice(2);
if (!stage || !out || !titleFrame || !samplesDir) {
  console.error('usage: node tools/web_bundle.js STAGE OUT TITLE.ppm SAMPLES');
  process.exit(2);
}

function fail(message) {
  console.error(`web_bundle: ${message}`);
  process.exit(1);
}
const read = (name) => fs.readFileSync(path.join(stage, name));
const digest = (data, encoding = 'hex') => crypto.createHash('sha256').update(data).digest(encoding);
// name.ext -> name.<10 hex digits of the content's hash>.ext
function hashedName(name, data) {
  const ext = path.extname(name);
  return `${name.slice(0, -ext.length)}.${digest(data).slice(0, 10)}${ext}`;
}
// Replaces `from` by `to` in `text`, where it must occur exactly `times` times.
function replaceExactly(text, from, to, times, where) {
  const parts = text.split(from);
  if (parts.length - 1 !== times) fail(`${where}: expected ${times} of ${JSON.stringify(from)}, found ${parts.length - 1}`);
  return parts.join(to);
}

// --- the icons, from the title screen --------------------------------------------------------
function titlePixels() {
  const ppm = fs.readFileSync(titleFrame);
  const header = ppm.toString('latin1', 0, 20).match(/^P6\n(\d+) (\d+)\n255\n/);
  if (!header) fail(`${titleFrame} is not a binary PPM`);
  return { width: Number(header[1]), height: Number(header[2]), rgb: ppm.subarray(header[0].length) };
}
// The title's picture of the computer, whole: the 39x14 cells from column 21, row 7 (as
// app/title_screen.h places them), cut to its lit pixels, on a black square `margin` wider
// on each side than its longer edge. The credits beside it stay out.
const PictureCells = { left: 21, top: 7, columns: 39, rows: 14 };  // 1-based, in cells
function pictureSquare(frame, margin) {
  const x0 = (PictureCells.left - 1) * 8, y0 = (PictureCells.top - 1) * 16;
  const x1 = x0 + PictureCells.columns * 8, y1 = y0 + PictureCells.rows * 16;
  let left = x1, top = y1, right = x0, bottom = y0;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      const at = (y * frame.width + x) * 3;
      if (frame.rgb[at] || frame.rgb[at + 1] || frame.rgb[at + 2]) {
        left = Math.min(left, x); right = Math.max(right, x + 1); top = Math.min(top, y); bottom = Math.max(bottom, y + 1);
      }
    }
  }
  if (right <= left) fail('the title frame shows no picture');
  const width = right - left, height = bottom - top, size = Math.max(width, height) + 2 * margin;
  const rgb = Buffer.alloc(size * size * 3);
  const ax = (size - width) >> 1, ay = (size - height) >> 1;
  for (let y = 0; y < height; y++) {
    frame.rgb.copy(rgb, ((ay + y) * size + ax) * 3, ((top + y) * frame.width + left) * 3, ((top + y) * frame.width + right) * 3);
  }
  return { width: size, height: size, rgb, picture: { width, height } };
}
// Area-weighted resampling: each target pixel the mean of the source area it covers.
function resample(image, size) {
  const scale = image.width / size;
  const rgb = Buffer.alloc(size * size * 3);
  const cover = (i, a) => Math.max(0, Math.min(i + 1, a + scale) - Math.max(i, a));
  for (let ty = 0; ty < size; ty++) {
    for (let tx = 0; tx < size; tx++) {
      const sx = tx * scale, sy = ty * scale, sum = [0, 0, 0];
      let weight = 0;
      for (let y = Math.floor(sy); y < Math.min(image.height, Math.ceil(sy + scale)); y++) {
        for (let x = Math.floor(sx); x < Math.min(image.width, Math.ceil(sx + scale)); x++) {
          const w = cover(x, sx) * cover(y, sy);
          for (let c = 0; c < 3; c++) sum[c] += w * image.rgb[(y * image.width + x) * 3 + c];
          weight += w;
        }
      }
      for (let c = 0; c < 3; c++) rgb[(ty * size + tx) * 3 + c] = Math.round(sum[c] / weight);
    }
  }
  return { width: size, height: size, rgb };
}
// No row filter and zlib's usual strategy: the title's flat colours pack smallest so.
const png = (image) => PNG.sync.write({ width: image.width, height: image.height, data: image.rgb },
                                      { colorType: 2, inputColorType: 2, inputHasAlpha: false, deflateLevel: 9, deflateStrategy: 0, filterType: 0 });

// --- the multi-file page -------------------------------------------------------------------------
fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
const written = new Map();  // name in OUT -> bytes
function write(name, data) {
  fs.writeFileSync(path.join(out, name), data);
  written.set(name, data);
}
const renamed = new Map();  // the page's own name of a file -> its hashed name
function writeHashed(name, data) {
  const hashed = hashedName(name, data);
  write(hashed, data);
  renamed.set(name, hashed);
  return hashed;
}

const frame = titlePixels();
const square = pictureSquare(frame, 16);
// A maskable icon keeps its picture inside the middle circle of 80%: the picture's diagonal
// is that circle's diameter at most.
const diagonal = Math.hypot(square.picture.width, square.picture.height);
const maskable = pictureSquare(frame, Math.ceil((diagonal / 0.8 - Math.max(square.picture.width, square.picture.height)) / 2));
const icons = [
  { name: 'icon-192.png', image: resample(square, 192), sizes: '192x192', purpose: 'any' },
  { name: 'icon-512.png', image: resample(square, 512), sizes: '512x512', purpose: 'any' },
  { name: 'icon-maskable-512.png', image: resample(maskable, 512), sizes: '512x512', purpose: 'maskable' },
];
for (const icon of icons) icon.data = png(icon.image);
for (const icon of icons) writeHashed(icon.name, icon.data);

// The sample issues in one file, as quillmere-start.js unpacks them: a 32-bit little-endian
// length, that many bytes of JSON listing [name, size] for each file, then the files' bytes
// in that order.
function samplePackage(dir) {
  const names = fs.readdirSync(dir).filter((name) => fs.statSync(path.join(dir, name)).isFile()).sort();
  const files = names.map((name) => fs.readFileSync(path.join(dir, name)));
  const header = Buffer.from(JSON.stringify(names.map((name, i) => [name, files[i].length])));
  const length = Buffer.alloc(4);
  length.writeUInt32LE(header.length);
  return Buffer.concat([length, header, ...files]);
}

const wasm = read('quillmere.wasm');
const data = samplePackage(samplesDir);
writeHashed('quillmere.data', data);
// The wasm travels inside quillmere-sources.js, the issues by the name it gives them. The
// program's module (quillmere.js) still names its wasm, but is handed it compiled, and
// never fetches it.
let sourcesJs = read('quillmere-sources.js').toString('utf8');
sourcesJs = replaceExactly(sourcesJs, "'quillmere.data'", JSON.stringify(renamed.get('quillmere.data')), 1, 'quillmere-sources.js');
sourcesJs = replaceExactly(sourcesJs, "'(the program)'", JSON.stringify(wasm.toString('base64')), 1, 'quillmere-sources.js');

// The module `entry` bundled with those it imports, from a copy of the stage's modules where
// the program's names its files by their hash; `modules` gives other source to any of them.
// A module the page loads by a script of its own, already written, stays a module of its
// own, imported by its hashed name (the browser then runs it once).
function bundle(entry, format, modules = {}) {
  const own = format === 'esm' ? [...renamed.keys()].filter((name) => name.endsWith('.js') && name !== entry) : [];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmere-bundle-'));
  try {
    for (const name of fs.readdirSync(stage).filter((n) => n.endsWith('.js'))) fs.copyFileSync(path.join(stage, name), path.join(dir, name));
    for (const [name, text] of Object.entries({ 'quillmere-sources.js': sourcesJs, ...modules })) {
      fs.writeFileSync(path.join(dir, name), text);
    }
    const result = esbuild.buildSync({
      entryPoints: [path.join(dir, entry)], bundle: true, format, minify: true, write: false, logLevel: 'warning',
      outdir: dir, nodePaths: [path.join(__dirname, '../node_modules')],  // the page's packages
      // A script has no import.meta: the program's module finds its files from the page's address.
      define: format === 'iife' ? { 'import.meta.url': 'document.baseURI' } : {},
      external: own.map((name) => `./${name}`),
    });
    let text = result.outputFiles[0].text;
    for (const name of own) text = text.split(`"./${name}"`).join(`"./${renamed.get(name)}"`);
    return text;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const manifest = JSON.parse(read('quillmere.webmanifest'));
manifest.icons = icons.map((icon) => ({ src: renamed.get(icon.name), sizes: icon.sizes, type: 'image/png', purpose: icon.purpose }));
writeHashed('quillmere.webmanifest', JSON.stringify(manifest, null, 2) + '\n');

const html = read('index.html').toString('utf8');
// Every file the page loads (a link's href=, a script's src=), in the order it names them: its
// modules bundled. Its words name quillmere.html, which it does not load.
const loads = /(<(?:link|script)\b[^>]*\s(?:src|href)=")([^":#?]+)"/g;
const referenced = [...html.matchAll(loads)].map((m) => m[2]);
for (const name of referenced) {
  if (!renamed.has(name)) writeHashed(name, name.endsWith('.js') ? bundle(name, 'esm') : read(name));
}
const multi = html.replace(loads, (all, attribute, name) => `${attribute}${renamed.get(name)}"`);
write('index.html', multi);

// The service worker keeps one cache per build, holding everything the page loads.
const precached = ['index.html', ...renamed.values()];
const version = digest(precached.map((name) => name + digest(written.get(name))).join('\n')).slice(0, 16);
const build = { version, files: precached };
write('sw.js', `self.quillmereBuild = ${JSON.stringify(build)};\n` + read('sw.js').toString('utf8'));

// --- the single file ----------------------------------------------------------------------------
// The program, the sample issues and the page's modules inline, as one script; the wasm and
// the issues gzip-compressed in base64, unpacked by the browser before the module starts.
// Elements marked data-app (the manifest, the service worker, the module that fetches the
// program's files) belong to the served app only.
const scriptOf = (name) => {
  const text = bundle(name, 'iife', { 'quillmere-sources.js': unpack });
  if (/<\/script|<!--/i.test(text)) fail(`${name} holds a sequence that would end an inline script`);
  return text;
};
// The wasm and the issues travel in data blocks, which the browser neither runs nor parses
// as script.
const packed = (id, bytes) =>
  `<script type="application/gzip" id="${id}">${zlib.gzipSync(bytes, { level: 9 }).toString('base64')}</script>\n`;
const blocks = packed('packed-wasm', wasm) + packed('packed-data', data);
// What the program is made of, as the page imports it here (quillmere-sources.js's
// exports): the wasm and the sample issues unpacked, the wasm then compiled.
const unpack = `const packed = (id) => document.getElementById(id).textContent;
const unpack = async (base64) => {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Response(stream).arrayBuffer();
};
// A browser without DecompressionStream (older than 2023) cannot unpack them: it says so.
const unpacked = (id) => unpack(packed(id)).catch((error) => {
  const words = 'This browser cannot unpack the reader (' + error.message +
    '). It needs a current Firefox, Chrome, Edge or Safari.';
  throw Object.assign(new Error(error.message), { words });
});
export const compiled = null;
export const program = unpacked('packed-wasm').then((bytes) => WebAssembly.compile(bytes));
program.catch(() => {});
let samplesAsked = null;
export const samples = () => samplesAsked || (samplesAsked = unpacked('packed-data'));
`;
const hashes = [];
const inlineScript = (text) => {
  hashes.push(`'sha256-${digest(text, 'base64')}'`);
  return `<script>${text}</script>`;
};
let single = html
  .replace(/\s*<(?:link|script)\b[^>]*\sdata-app\b[^>]*>(?:<\/script>)?/g, '')
  .replace(/\s*<link rel="preload"[^>]*>/g, '')
  // A copy of it saved without its scripts names the file itself, as words: it links to none.
  .replace(/(<p id="not-started">[\s\S]*?)<a href="quillmere.html">quillmere.html<\/a>/, '$1<b>quillmere.html</b>')
  .replace(/<link rel="icon" href="[^"]*">/, () => `<link rel="icon" href="data:image/png;base64,${icons[0].data.toString('base64')}">`);
const pageScript = /<script type="module" src="([^"]+)"><\/script>/;
if (!pageScript.test(single)) fail('index.html loads no module for quillmere.html to inline');
const pageScriptName = single.match(pageScript)[1];
// Served from a site, it registers the service worker too, which then keeps it for offline
// visits; opened from disk, that script does nothing.
const pageInline = blocks + inlineScript(scriptOf(pageScriptName) + '\n' + scriptOf('quillmere-app.js'));
single = single.replace(pageScript, () => pageInline);
if (/\s(?:src|href)="(?!data:)[^"]*"/.test(single)) fail('quillmere.html still names a file: ' + single.match(/\s(?:src|href)="(?!data:)[^"]*"/)[0]);
const styles = [...single.matchAll(/<style>([\s\S]*?)<\/style>/g)].map((m) => `'sha256-${digest(m[1], 'base64')}'`);
// Style attributes too: the scripts size the screen through them, and a page saved from
// the browser keeps them in its markup.
const policy = `default-src 'none'; script-src ${hashes.join(' ')} 'wasm-unsafe-eval'; style-src ${styles.join(' ')}; ` +
               "worker-src 'self'; " +
               "style-src-attr 'unsafe-inline'; img-src data:; object-src 'none'; base-uri 'none'; form-action 'none'";
single = single.replace(/(<meta http-equiv="Content-Security-Policy"\s+content=")[^"]*"/, (all, head) => `${head}${policy}"`);
if (!single.includes(policy)) fail('index.html has no Content-Security-Policy meta to replace');
write('quillmere.html', single);
console.log(`web_bundle: ${written.size} files in ${out}; quillmere.html ${(Buffer.byteLength(single) / 1024).toFixed(1)} KiB`);
