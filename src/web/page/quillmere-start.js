// The program's start, as early as the page can make it. Its WebAssembly is compiled the
// moment its module comes (quillmere-sources.js), before this one runs: then the program
// runs at once, in the same task, and draws its first frame before the browser paints the
// page again. Where it could not be compiled at once, the start waits for it. The sample
// issues are not needed for the title: the page asks for them once it is up.
import createQuillmere from './quillmere.js';
import { compiled, program, samples } from './quillmere-sources.js';

// The bundled sample issues, as tools/web_bundle.js packs them: a 32-bit little-endian
// length, that many bytes of JSON listing [name, size] for each file, then the files' bytes
// in that order.
function unpackSamples(buffer) {
  const view = new DataView(buffer);
  const headerSize = view.getUint32(0, true);
  const list = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 4, headerSize)));
  let at = 4 + headerSize;
  return list.map(([name, size]) => {
    const bytes = new Uint8Array(buffer, at, size);
    at += size;
    if (at > buffer.byteLength) throw new Error('the sample issues are cut short');
    return { name, bytes };
  });
}
// The sample issues, fetched now if not yet: a promise of [{name, bytes}].
export const sampleIssues = () => samples().then(unpackSamples);

// Starts the program with `options` as the module's (qmPage, qmFiles, onAbort...). Returns
// the module's promise, which fails with the reason where the program cannot be had (the
// reason's words, where it has some, in error.words).
export function startQuillmere(options) {
  let failed;
  const failure = new Promise((resolve, reject) => { failed = reject; });
  const started = createQuillmere({
    ...options,
    // The page calls main itself: the runtime's own call takes main's first wait (where
    // Asyncify unwinds it) for its end and throws an exit status, at a cost to the start.
    noInitialRun: true,
    onRuntimeInitialized() {
      if (options.onRuntimeInitialized) options.onRuntimeInitialized.call(this);
      this._main(0, 0);
    },
    instantiateWasm(imports, receive) {
      const run = (module) => {
        try {
          receive(new WebAssembly.Instance(module, imports), module);
        } catch (error) {
          failed(error);
        }
      };
      // Compiled as its module came (the usual case), else once it is.
      if (compiled) run(compiled); else program.then(run, failed);
      return {};  // the exports come through receive
    },
  });
  return Promise.race([started, failure]);
}
