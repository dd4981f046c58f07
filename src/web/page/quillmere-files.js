// The reader's own issue files: taken from the file control and from drops into the
// program's directory, held there once, kept on this device in IndexedDB across visits,
// listed with a button each to remove one, and forgotten on request. A file given for a
// bundled sample sets the sample aside, and the sample comes back when the file goes.
// Names that are no issue's are not taken, and the page says so.
import { clear, createStore, del, entries, setMany } from 'idb-keyval';
import { IssueNames } from './quillmere-issues.js';  // the catalogue's, made at build time
import { fileDirectory } from './quillmere-directory.js';

export function quillmereFiles(hooks) {  // hooks: say(text), given(), focus()
  const ShownNames = 2, NameRoom = 20;  // the status line names this many, each cut to this
  const PersistWaitMs = 2000;  // a browser that asks its user may not answer at once
  const Database = 'quillmere', Store = 'files';

  const forget = document.getElementById('forget-files');
  const note = document.getElementById('names-note');
  const keptBox = document.getElementById('kept');
  const keptList = document.getElementById('kept-list');
  note.textContent = 'The reader opens files by their issue names only (in any case): ' +
                     IssueNames.join(', ') + '. Rename a file to its issue\'s name to read it.';

  const directory = fileDirectory();  // the program's current directory
  const aside = fileDirectory();      // bundled samples that a file of the reader's replaced
  const own = new Set();      // names in the directory that are the reader's own
  const stored = new Map();   // key -> name shown, for every record kept on this device
  let era = 0;                // counts Forgets: an add begun before one keeps nothing

  // --- the directory --------------------------------------------------------------------
  // One file per issue: a file given for an issue replaces the one there, bundled or given
  // before, whatever its case.
  const sameIssue = (upper) => (entry) => entry.toUpperCase() === upper;
  function place(name, bytes) {
    const upper = name.toUpperCase();
    for (const entry of directory.names().filter(sameIssue(upper))) {
      if (own.has(entry)) {
        own.delete(entry);
      } else {
        // A bundled sample: set aside, not deleted, so that it is back once this file goes.
        for (const old of aside.names().filter(sameIssue(upper))) aside.remove(old);
        aside.write(entry, directory.get(entry));
      }
      directory.remove(entry);
    }
    directory.write(name, bytes);
    own.add(name);
  }
  // Takes a file out of the directory, as removing it from a disk would; a file of the
  // reader's gives back the sample it had set aside.
  function remove(name) {
    const upper = name.toUpperCase();
    const wasOwn = [...own].filter(sameIssue(upper));
    for (const entry of directory.names()) {
      if (entry === name || wasOwn.includes(entry)) directory.remove(entry);
    }
    for (const entry of wasOwn) own.delete(entry);
    if (!wasOwn.length) return;
    for (const sample of aside.names().filter(sameIssue(upper))) {
      directory.write(sample, aside.get(sample));
      aside.remove(sample);
    }
  }
  // The bundled samples, once they come: beside the reader's files, or set aside where one
  // of them already stands for that issue.
  function placeSamples(samples) {
    for (const { name, bytes } of samples) {
      ([...own].some(sameIssue(name.toUpperCase())) ? aside : directory).write(name, bytes);
    }
  }

  // --- storage ----------------------------------------------------------------------------
  // Each kept file is a record {name, file} under its upper-case name, in IndexedDB through
  // idb-keyval; the browser keeps the file's bytes on disk, not in the page's memory. The
  // database is opened when first needed, not as the page starts.
  let keptFiles = null;
  function storage() {
    if (typeof indexedDB === 'undefined') throw new Error('this browser keeps no files for pages');
    return keptFiles || (keptFiles = createStore(Database, Store));
  }
  const why = (error) => (error && error.message) || String(error);
  // Whether the browser has promised to keep this page's storage through its clean-ups:
  // true, false, or null when it gave no answer (it may be asking its user).
  async function promised() {
    const storage = navigator.storage;
    if (!storage || !storage.persist) return null;
    try {
      if (await storage.persisted()) return true;
      return await Promise.race([storage.persist(), new Promise((resolve) => setTimeout(() => resolve(null), PersistWaitMs))]);
    } catch {
      return null;
    }
  }

  // --- what the page says -----------------------------------------------------------------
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
  // Truthfully: the browser may clear a page's storage when space runs short unless it has
  // promised to keep it.
  const keptSummary = keptBox.querySelector('summary');
  const keptWords = (yes) => {
    keptSummary.textContent = yes ? 'Your files on this device' : 'Your files on this device, while the browser has room';
    return yes ? ', kept on this device' : ', kept, not promised';
  };
  // Forget, and the list of the files kept here with a button each, whenever either changes.
  function showKept() {
    forget.hidden = own.size === 0 && stored.size === 0;
    keptBox.hidden = stored.size === 0;
    const items = [...stored].sort((a, b) => a[0].localeCompare(b[0])).map(([key, name]) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = 'Remove';
      button.setAttribute('aria-label', `Remove ${name}`);
      button.addEventListener('click', () => removeKept(key));
      item.append(name, button);
      return item;
    });
    keptList.replaceChildren(...items);
  }
  // As a page saved from the browser comes back: no note, and Forget only once files are here.
  showKept();
  note.hidden = true;

  async function removeKept(key) {
    const name = stored.get(key);
    remove(name);
    for (const entry of [...own]) if (entry.toUpperCase() === key) remove(entry);
    try {
      await del(key, storage());
      stored.delete(key);
      hooks.say(`Removed ${shortName(name)} from this page and from this device.`);
    } catch (error) {
      hooks.say(`Removed ${shortName(name)} from this page, but this device could not forget it (${why(error)}).`);
    }
    showKept();
    hooks.given();
    hooks.focus();
  }

  // --- given files --------------------------------------------------------------------------
  async function add(list) {
    const mine = era;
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
    // The files kept at an earlier visit come back first (at once, if the program has not yet
    // asked for them): read back after this add, they would replace its files with older
    // ones and be told as "here again", this add's own record among them.
    if (taken.size) await restore();
    if (era !== mine) return;
    for (const { name, file } of taken.values()) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (era !== mine) return;  // forgotten meanwhile: these too
      place(name, bytes);
    }
    showKept();
    let kept = '';
    if (taken.size) {
      hooks.given();
      try {
        if (era !== mine) return;
        await setMany([...taken].map(([key, { name, file }]) => [key, { name, file }]), storage());
        if (era !== mine) return;  // forgotten while it was stored: the Forget's clear came after
        for (const [key, { name }] of taken) stored.set(key, name);
        showKept();
        // Kept files are the reader's own: asked to outlast the browser's clean-ups.
        kept = keptWords(await promised());
      } catch (error) {
        kept = `, for this visit only (this device did not keep ${taken.size > 1 ? 'them' : 'it'}: ${why(error)})`;
      }
    }
    if (era !== mine) return;
    hooks.say(summary(names, kept, others));
  }

  // Files kept at an earlier visit, read back once the program has drawn its first frame
  // (the page asks for them then, so that storage does not hold up the start). A record that
  // cannot be read (damaged, from another program, or from an older page) is skipped and
  // named; the rest come back, and Forget clears them all.
  let restoring = null;
  const restore = () => restoring || (restoring = restoreKept());
  async function restoreKept() {
    const mine = era;
    let found;
    try {
      // A browser that lists its databases tells at once that nothing was ever kept here,
      // without making an empty one.
      if (typeof indexedDB !== 'undefined' && indexedDB.databases &&
          !(await indexedDB.databases()).some((db) => db.name === Database)) return;
      found = await entries(storage());
    } catch {
      return;  // no storage here (a private window, a file:// page in some browsers): nothing kept
    }
    const names = [], skipped = [];
    for (const [foundKey, record] of found) {
      if (era !== mine) return;  // forgotten meanwhile: none of them come back
      const key = String(foundKey);
      const usable = record && typeof record.name === 'string' && IssueNames.includes(record.name.toUpperCase()) &&
                     record.file instanceof Blob;
      const name = usable ? record.name : (record && typeof record.name === 'string' ? record.name : key);
      stored.set(key, name);
      if (!usable) { skipped.push(`${shortName(name)} (not a file this page keeps)`); continue; }
      try {
        const bytes = new Uint8Array(await record.file.arrayBuffer());
        if (era !== mine) return;
        place(record.name, bytes);
        names.push(record.name);
      } catch (error) {
        skipped.push(`${shortName(name)} (${why(error)})`);
      }
    }
    showKept();
    if (names.length) hooks.given();
    const parts = [];
    if (names.length) parts.push(`${names.length > ShownNames ? names.length + ' of your issue files' : listed(names)}, kept on this device: here again.`);
    if (skipped.length) {
      parts.push(`${skipped.length === 1 ? 'A kept file could' : skipped.length + ' kept files could'} not be read back and ` +
                 `${skipped.length === 1 ? 'was' : 'were'} skipped: ${skipped.slice(0, ShownNames).join(', ')}` +
                 `${skipped.length > ShownNames ? ' and more' : ''}. Forget my files clears ${skipped.length === 1 ? 'it' : 'them'}.`);
    }
    if (parts.length) hooks.say(parts.join(' '));
  }

  forget.addEventListener('click', async () => {
    era++;
    for (const name of [...own]) remove(name);
    stored.clear();
    showKept();
    note.hidden = true;
    hooks.given();
    try {
      await clear(storage());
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

  return { directory, placeSamples, remove, restore, issueNames: IssueNames };
}
