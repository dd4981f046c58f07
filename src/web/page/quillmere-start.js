// The program's start, as early as the page can make it. Its WebAssembly has been compiling
// since the page's script began (quillmere-sources.js), and the sample issues coming beside
// it, so both are usually here when the page starts the module: then the program runs at
// once, in the same task, and draws its first frame before the browser paints the page
// again. Where they are not yet here, the start waits for them.
import createQuillmere from './quillmere.js';
import { program, samples } from './quillmere-sources.js';

const IssueDirectory = '/issues';  // the program's current directory (web_main.cpp)

let compiled = null;  // the program's module, once compiled
program.then((module) => { compiled = module; }, () => {});
let samplesHere = null;  // {buffer} or {error}, once they have come or failed
samples.then((buffer) => { samplesHere = { buffer }; }, (error) => { samplesHere = { error }; });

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

// Starts the program with `options` as the module's (qmPage, onAbort...). Returns the
// module's promise, which fails with the reason where the program cannot be had (the
// reason's words, where it has some, in error.words). onRuntimeInitialized is called, with
// the module as `this`, once the samples are in its directory, with the reason as its
// argument where they could not be had: the program then runs without them.
export function startQuillmere(options) {
  const ready = options.onRuntimeInitialized;
  let failed;
  const failure = new Promise((resolve, reject) => { failed = reject; });
  let missing;  // why the samples did not come
  const place = (module, here) => {
    module.FS.mkdir(IssueDirectory);
    if (here.error) { missing = here.error; return; }
    try {
      for (const { name, bytes } of unpackSamples(here.buffer)) {
        module.FS.writeFile(`${IssueDirectory}/${name}`, bytes, { canOwn: true });
      }
    } catch (error) {
      missing = error;
    }
  };
  const started = createQuillmere({
    ...options,
    instantiateWasm(imports, receive) {
      if (compiled) {
        try {
          receive(new WebAssembly.Instance(compiled, imports), compiled);
        } catch (error) {
          failed(error);
        }
      } else {
        program.then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
          .catch(failed);
      }
      return {};  // the exports come through receive
    },
    preRun: [(module) => {
      if (samplesHere) { place(module, samplesHere); return; }
      module.addRunDependency('samples');
      samples.then(() => {}, () => {}).then(() => {
        place(module, samplesHere);
        module.removeRunDependency('samples');
      });
    }],
    onRuntimeInitialized() { ready.call(this, missing); },
  });
  return Promise.race([started, failure]);
}
