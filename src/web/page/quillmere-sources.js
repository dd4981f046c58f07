// What the program is made of: its WebAssembly, fetched from the moment the page's script
// runs and compiled while it streams in, and the bundled sample issues, fetched when the page
// first asks for them (once the title is up: 1.1 MiB taken in would hold up the start). The build
// (tools/web_bundle.js) names both files by their content's hash, and gives quillmere.html
// a module of its own in place of this one, which unpacks them from the page itself.
const ProgramFile = 'quillmere.wasm', SamplesFile = 'quillmere.data';

function fetched(name) {
  return fetch(new URL(name, import.meta.url), { credentials: 'same-origin' }).then((response) => {
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    return response;
  });
}

// A server that does not send wasm as application/wasm cannot stream it: then it is
// compiled once it is all here.
const canCompile = typeof WebAssembly === 'object' && typeof WebAssembly.compile === 'function';
export const program = !canCompile ? Promise.reject(new Error('no WebAssembly'))
  : typeof WebAssembly.compileStreaming === 'function'
    ? WebAssembly.compileStreaming(fetched(ProgramFile))
      .catch(() => fetched(ProgramFile).then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes)))
    : fetched(ProgramFile).then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes));
// Its failure is the start's to say (quillmere-start.js), whenever the page comes to it.
program.catch(() => {});
let samplesAsked = null;
export const samples = () => samplesAsked || (samplesAsked = fetched(SamplesFile).then((response) => response.arrayBuffer()));
