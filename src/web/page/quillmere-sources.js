// What the program is made of: its WebAssembly, which the build (tools/web_bundle.js) writes
// into this module in base64, compiled the moment the module runs (no fetch, no turn of the
// page's thread to wait for); and the bundled sample issues, fetched when the page first
// asks for them (once the title is up: 1.1 MiB taken in would hold up the start). It comes
// by a script tag of its own in the page's head; the keys typed while it comes are kept
// (quillmere-early.js). The build names the issues' file by its content's hash, and gives
// quillmere.html a module of its own in place of this one, which unpacks both from the page.
const ProgramBase64 = '(the program)', SamplesFile = 'quillmere.data';

function fetched(name) {
  return fetch(new URL(name, import.meta.url), { credentials: 'same-origin' }).then((response) => {
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    return response;
  });
}

function bytesOf(base64) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}
// At once where the browser compiles a module of this size on its main thread (lazily: each
// function as it is first called); else in the background.
function compiledNow(bytes) {
  try {
    return new WebAssembly.Module(bytes);
  } catch {
    return null;
  }
}
const canCompile = typeof WebAssembly === 'object' && typeof WebAssembly.Module === 'function';
const bytes = canCompile ? bytesOf(ProgramBase64) : null;
// The program's module where it is compiled already, else null: then `program` brings it.
export const compiled = canCompile ? compiledNow(bytes) : null;
export const program = !canCompile ? Promise.reject(new Error('no WebAssembly'))
  : compiled ? Promise.resolve(compiled) : WebAssembly.compile(bytes);
// Its failure is the start's to say (quillmere-start.js), whenever the page comes to it.
program.catch(() => {});
let samplesAsked = null;
export const samples = () => samplesAsked || (samplesAsked = fetched(SamplesFile).then((response) => response.arrayBuffer()));
