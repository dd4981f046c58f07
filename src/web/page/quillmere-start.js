// The program's start, as early as the page can make it. Its WebAssembly is compiled the
// moment its module comes (quillmere-sources.js), which is usually before the page starts
// the program: then the program runs at once, in the same task, and draws its first frame
// before the browser paints the page again. Where it is not yet here, the start waits for
// it. The sample issues are not needed for the title: the page asks for them once it is up.
import createQuillmere from './quillmere.js';

// What the program is made of (quillmere-sources.js): {module, program, samples}. That
// module comes by a script tag of its own, so that this one runs, and keeps the keys typed,
// while it comes; it says it is here through globalThis.quillmereSources, which lets the
// program start in the task that finds it. Until then it is imported (the same module).
const sourcesHere = () => globalThis.quillmereSources || null;
const sources = () => (sourcesHere() ? Promise.resolve(sourcesHere())
                                      : import('./quillmere-sources.js').then(sourcesHere));
// Asked for now: where it is bundled with this module (quillmere.html), it begins here.
sources().catch(() => {});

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
export const sampleIssues = () => sources().then((here) => here.samples()).then(unpackSamples);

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
      const run = (module) => receive(new WebAssembly.Instance(module, imports), module);
      const here = sourcesHere();
      if (here && here.module) {
        try {
          run(here.module);
        } catch (error) {
          failed(error);
        }
      } else {
        // At once, in the task that brings the module: no turn given to the browser between.
        sources().then((coming) => coming.program).then(run).catch(failed);
      }
      return {};  // the exports come through receive
    },
  });
  return Promise.race([started, failure]);
}
