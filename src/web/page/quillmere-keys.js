// The keys of the page: what a key press is for, and the keys pressed before the page's
// script runs. This module comes first and small, in the page's head, so that the keys
// typed while the program comes (its module is the page's largest) are kept, as many as
// the keyboard buffer holds, for the page to type once the program starts.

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
