// What the page does before its own script runs. This module comes first and small, in
// the page's head: it keeps the keys typed while the page's script and the program come
// (the program's module is the page's largest), as many as the keyboard buffer holds, for
// the page to type once the program starts; and where the page's script cannot be had (its
// files out of reach), it says so in words in place of the screen. It also tells what a
// key press is for, which the page asks it from then on.

// What a key press is for: 'browser' (the browser's or the desktop's own: left to them and
// never given to the program), 'break' (Ctrl+Pause, or Ctrl+ScrollLock for keyboards
// without Pause), or 'program'. The F-keys and Ctrl/Alt combinations the program reads
// are F7-F10, Ctrl+F6-F10 and Alt+F1-F3, F5 (issues at the magazine menu); Ctrl+F4 and
// Alt+F4 close, Ctrl+F5 reloads, so the browser keeps them. README's keys table lists it.
const ProgramKeys = new Set(['Escape', 'Esc', 'Enter', 'Backspace', 'Insert', 'Delete', 'Home', 'End',
                             'PageUp', 'PageDown', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight',
                             'Unidentified']);
function keyRole(e) {
  const ctrl = e.ctrlKey, alt = e.altKey, shift = e.shiftKey;
  if (e.metaKey || e.key === 'Tab') return 'browser';
  if (ctrl && !alt && (['Pause', 'ScrollLock'].includes(e.code) || ['Pause', 'Cancel', 'ScrollLock'].includes(e.key))) {
    return 'break';
  }
  const f = /^F(\d+)$/.exec(e.key) || /^F(\d+)$/.exec(e.code);
  if (f) {
    const n = Number(f[1]);
    if (!ctrl && !alt && !shift) return n >= 7 && n <= 10 ? 'program' : 'browser';
    if (ctrl && !alt && !shift) return n >= 6 && n <= 10 ? 'program' : 'browser';
    if (alt && !ctrl && !shift) return [1, 2, 3, 5].includes(n) ? 'program' : 'browser';
    return 'browser';
  }
  const character = [...e.key].length === 1;
  if (ctrl && alt && character) return 'program';  // AltGr typing a character
  if (ctrl || alt) return 'browser';
  return character || ProgramKeys.has(e.key) ? 'program' : 'browser';
}

// The key a keydown types for the program, [code, key, modifiers] (1 Shift, 2 Ctrl,
// 4 Alt), or null where it is not the program's. `typing` is the field touch keyboards type
// into, whose keys are the program's.
export function programKey(e, typing = null) {
  if (e.isComposing) return null;  // the input method's keys
  const target = e.target;
  if (target !== typing && target instanceof HTMLElement) {
    // Fields keep their typing; controls keep the keys that press them. Everything
    // else, focus left on a control included, goes to the program.
    if (target.matches('textarea, select, input:not([type=file])')) return null;
    if (target.matches('button, label, input') && (e.key === 'Enter' || e.key === ' ')) return null;
  }
  const role = keyRole(e);
  if (role === 'browser') return null;
  if (role === 'break') return ['Pause', 'Pause', 2];
  return [e.code, e.key, (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0)];
}

// The keyboard buffer's 15: the keys kept before the program takes keys.
export const EarlyKeysKept = 15;
const early = [];
function keep(e) {
  const key = programKey(e);
  if (!key) return;
  e.preventDefault();
  if (early.length < EarlyKeysKept) early.push(key);
}
document.addEventListener('keydown', keep);

// The page's script takes over: the keys kept so far, and it keeps the keys from now on.
export function takeEarlyKeys() {
  document.removeEventListener('keydown', keep);
  return early.splice(0);
}

// --- when the reader cannot run -------------------------------------------------------------
// Said in words in place of the screen, with no "Start again" that could not help.
export function cannotRun(words, link) {
  const box = document.createElement('p');
  box.id = 'failure';
  box.setAttribute('role', 'alert');
  box.textContent = words;
  if (link) {
    const a = document.createElement('a');
    a.href = link;
    a.textContent = link;
    box.append(' ', a, '.');
  }
  const screen = document.getElementById('screen');
  if (screen) screen.replaceWith(box);
  for (const element of document.querySelectorAll('#keybar, .bar, .tools, #find-results')) element.hidden = true;
  const status = document.getElementById('status');
  if (status) status.textContent = words + (link ? ' ' + link + '.' : '');
}
export const CannotLoad = 'The reader could not load its program files (the .js and .data files beside this page) from ' +
  (location.protocol === 'file:' ? 'disk: a browser does not let a page opened from a file read the files beside it.'
                                 : 'this server.') +
  ' The one-file edition works anywhere, opened from disk too:';
export const OneFileEdition = 'quillmere.html';

// The page's own module (or one it imports) could not be fetched: its script element says so.
document.addEventListener('error', (e) => {
  const script = e.target;
  if (!(script instanceof HTMLScriptElement) || !/quillmere-page\b/.test(script.src)) return;
  document.removeEventListener('keydown', keep);
  cannotRun(CannotLoad, OneFileEdition);
}, true);
