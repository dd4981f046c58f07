// The reader's own issue files: taken from the file control and from drops into the
// program's directory, held there once, kept on this device in IndexedDB across visits,
// and forgotten on request. Names that are no issue's are not taken, and the page says so.
import { clear, createStore, setMany, values } from 'idb-keyval';
import { IssueNames } from './quillmere-issues.js';  // the catalogue's, made at build time

export function quillmereFiles(hooks) {  // hooks: say(text), given(), focus()
  const IssueDirectory = '/issues';  // the program's current directory (web_main.cpp)
  const ShownNames = 2, NameRoom = 20;  // the status line names this many, each cut to this
  const StartWaitMs = 3000;  // the program starts without the kept files if storage is slower
  const Database = 'quillmere', Store = 'files';

  const forget = document.getElementById('forget-files');
  const note = document.getElementById('names-note');
  note.textContent = 'The reader opens files by their issue names only (in any case): ' +
                     IssueNames.join(', ') + '. Rename a file to its issue\'s name to read it.';

  let fs = null;              // the module's file system, once it runs
  const pending = new Map();  // upper-case name -> {name, bytes}: given before it runs
  const own = new Set();      // names in the directory that are the reader's own

  // --- the directory --------------------------------------------------------------------
  // One file per issue: a file given for an issue replaces the one there, bundled or given
  // before, whatever its case. The directory owns the bytes, so they are held once.
  function place(name, bytes) {
    const upper = name.toUpperCase();
    if (!fs) { pending.set(upper, { name, bytes }); return; }
    for (const entry of fs.readdir(IssueDirectory)) {
      if (entry.toUpperCase() === upper) { fs.unlink(IssueDirectory + '/' + entry); own.delete(entry); }
    }
    fs.writeFile(IssueDirectory + '/' + name, bytes, { canOwn: true });
    own.add(name);
  }
  function remove(name) {
    pending.delete(name.toUpperCase());
    own.delete(name);
    if (fs && fs.readdir(IssueDirectory).includes(name)) fs.unlink(IssueDirectory + '/' + name);
  }
  function mount(moduleFs) {
    fs = moduleFs;
    const given = [...pending.values()];
    pending.clear();
    for (const { name, bytes } of given) place(name, bytes);
  }

  // --- storage ----------------------------------------------------------------------------
  // Each kept file is a record {name, file} under its upper-case name, in IndexedDB through
  // idb-keyval; the browser keeps the file's bytes on disk, not in the page's memory.
  const keptFiles = createStore(Database, Store);
  async function storage() {
    if (typeof indexedDB === 'undefined') throw new Error('this browser keeps no files for pages');
    return keptFiles;
  }
  const why = (error) => (error && error.message) || String(error);

  // --- what the status line says ------------------------------------------------------------
  // A long name keeps its start and its end, where names differ.
  const shortName = (name) => name.length > NameRoom
    ? name.slice(0, NameRoom / 2) + '…' + name.slice(name.length - NameRoom / 2 + 1) : name;
  function listed(names) {
    const shown = names.slice(0, ShownNames).map(shortName).join(', ');
    return names.length > ShownNames ? `${shown} and ${names.length - ShownNames} more` : shown;
  }
  // "Added QLM-02.TXT, kept on this device; 2 not taken, not issue names: a.txt, b.txt."
  function summary(taken, kept, others) {
    const parts = [];
    if (taken.length) parts.push(`added ${taken.length > ShownNames ? taken.length + ' issue files' : listed(taken)}${kept}`);
    if (others.length) parts.push(`${others.length === 1 ? 'not taken, not an issue name' : `${others.length} not taken, not issue names`}: ${listed(others)}`);
    const line = parts.join('; ') + '.';
    return line[0].toUpperCase() + line.slice(1);
  }
  function showForget() { forget.hidden = own.size === 0 && pending.size === 0; }
  // As a page saved from the browser comes back: no note, and Forget only once files are here.
  showForget();
  note.hidden = true;

  // --- given files --------------------------------------------------------------------------
  async function add(list) {
    const taken = new Map(), others = [];
    for (const file of list) {
      const name = file.name.split(/[\\/]/).pop();
      if (!name || name === '.' || name === '..') continue;
      if (!IssueNames.includes(name.toUpperCase())) { others.push(name); continue; }
      taken.set(name.toUpperCase(), { name, file });
    }
    if (!taken.size && !others.length) return;
    const names = [...taken.values()].map((t) => t.name);
    note.hidden = others.length === 0;
    for (const { name, file } of taken.values()) place(name, new Uint8Array(await file.arrayBuffer()));
    showForget();
    let kept = '';
    if (taken.size) {
      hooks.given();
      try {
        await setMany([...taken].map(([key, { name, file }]) => [key, { name, file }]), await storage());
        // Kept files are the reader's own: asked to outlast the browser's clean-ups.
        if (navigator.storage && navigator.storage.persist) {
          navigator.storage.persisted().then((yes) => yes || navigator.storage.persist()).catch(() => {});
        }
        kept = ', kept on this device';
      } catch (error) {
        kept = `, for this visit only (this device did not keep ${taken.size > 1 ? 'them' : 'it'}: ${why(error)})`;
      }
    }
    const line = summary(names, kept, others);
    hooks.say(line);
  }

  // Files kept at an earlier visit, read back before the program starts.
  const restored = (async () => {
    let records;
    try {
      records = await values(await storage());
    } catch {
      return;  // no storage here (a private window, a file:// page in some browsers): nothing kept
    }
    if (!records || !records.length) return;
    const names = [];
    for (const record of records) {
      try {
        place(record.name, new Uint8Array(await record.file.arrayBuffer()));
        names.push(record.name);
      } catch (error) {
        hooks.say(`A kept file, ${shortName(record.name)}, could not be read back (${why(error)}).`);
        return;
      }
    }
    showForget();
    hooks.say(`${names.length > ShownNames ? names.length + ' of your issue files' : listed(names)}, kept on this device: here again.`);
  })();
  // A preRun step of the module: the program starts once the kept files are in its directory.
  function holdStart(module) {
    module.addRunDependency('kept-files');
    let released = false;
    const release = () => { if (!released) { released = true; module.removeRunDependency('kept-files'); } };
    restored.then(release, release);
    setTimeout(release, StartWaitMs);
  }

  forget.addEventListener('click', async () => {
    for (const name of [...own]) remove(name);
    pending.clear();
    showForget();
    note.hidden = true;
    try {
      await clear(await storage());
      hooks.say('Your files are forgotten: gone from this page and from this device.');
    } catch (error) {
      hooks.say(`Your files are gone from this page, but this device could not forget them (${why(error)}).`);
    }
    hooks.focus();
  });

  const picker = document.getElementById('open-files');
  document.getElementById('open-button').addEventListener('click', () => picker.click());
  picker.addEventListener('change', async () => {
    await add(Array.from(picker.files));
    picker.value = '';
    hooks.focus();
  });

  // A dropped folder gives its files, and those of its folders, to the current directory.
  function entryFiles(entry) {
    if (entry.isFile) return new Promise((resolve) => entry.file((f) => resolve([f]), () => resolve([])));
    if (!entry.isDirectory) return Promise.resolve([]);
    const reader = entry.createReader();
    return new Promise((resolve) => {
      const all = [];
      const more = () => reader.readEntries(async (batch) => {
        if (!batch.length) { resolve(all); return; }
        for (const child of batch) all.push(...await entryFiles(child));
        more();
      }, () => resolve(all));
      more();
    });
  }
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', async (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const items = e.dataTransfer ? Array.from(e.dataTransfer.items || []) : [];
    const entries = items.map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    if (entries.length) {
      const files = [];
      for (const entry of entries) files.push(...await entryFiles(entry));
      await add(files);
    } else if (e.dataTransfer) {
      await add(Array.from(e.dataTransfer.files));
    }
  });

  return { mount, holdStart, issueNames: IssueNames };
}
