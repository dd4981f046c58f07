// The reader's place on the page: the address (#k/4/120) and the page's title follow it; a
// link to a place, a change of the address, a reload or a later visit opens it again by the
// keys a reader would type (the program's own opener); taps on the screen choose a menu's
// entries and turn the pager's pages; Share, and "Start from the title".
export function quillmerePlace(hooks) {  // hooks: open(text) -> '' or why, typeKey(code, key), say(text)
  const canvas = document.getElementById('screen');
  const share = document.getElementById('share');
  const fresh = document.getElementById('start-fresh');
  const Kept = 'quillmere-place';  // localStorage: the last pager place shown
  const AddressEveryMs = 100;      // browsers limit how often a page may rewrite its address

  const Stopped = 4;  // PlaceOpener::Outcome: a key that did not move the program
  let current = null;  // the place the program last published (web/place_json.h)
  let opening = null;  // the place being opened, until the program stands there
  let leaving = false;  // "Start from the title" is reloading the page
  let started = false;  // the address is the page's to follow once the place it names is taken

  // --- what is kept -----------------------------------------------------------------------
  const storage = (() => { try { return window.localStorage; } catch { return null; } })();
  function keep(form) { try { if (storage) storage.setItem(Kept, form); } catch { /* full or refused */ } }
  function kept() { try { return storage ? storage.getItem(Kept) || '' : ''; } catch { return ''; } }
  function forget() { try { if (storage) storage.removeItem(Kept); } catch { /* refused */ } }

  // The place the address names after its '#', as typed (a stray '%' left as it is).
  function addressed() {
    const text = location.hash.slice(1);
    try { return decodeURIComponent(text); } catch { return text; }
  }

  // --- the address and the title, as the reader moves -------------------------------------
  // Rewritten at once, then at most once in AddressEveryMs while the reader moves fast (a
  // held key), the last place always written; and as the page goes, a reload's address.
  const bare = () => location.pathname + location.search;
  let wanted = null, timer = 0, lastWrite = -Infinity;
  function writeAddress() {
    timer = 0;
    lastWrite = performance.now();
    if (wanted === null || wanted === addressed()) return;
    try {
      history.replaceState(history.state, '', wanted ? '#' + wanted : bare());
    } catch { /* refused this once: the next change writes it */ }
  }
  function setAddress(form) {
    wanted = form;
    if (timer) return;
    const wait = lastWrite + AddressEveryMs - performance.now();
    if (wait <= 0) writeAddress(); else timer = setTimeout(writeAddress, wait);
  }
  window.addEventListener('pagehide', () => { if (timer) { clearTimeout(timer); writeAddress(); } });

  function titleOf(p) {
    if (['pager', 'loading', 'failure'].includes(p.screen) && p.title) {
      return `${p.title} - Quillmere #${p.issue} - Quillmere`;
    }
    if (p.screen === 'article-menu') return `Quillmere #${p.issue} - ${p.issueName} - Quillmere`;
    return 'Quillmere';
  }

  function follow(p) {
    if (leaving) return;
    document.title = titleOf(p);
    setAddress(p.form);
    if (p.screen === 'pager' && p.form) keep(p.form);
  }

  // --- opening a place ----------------------------------------------------------------------
  function open(form, why) {
    // Set first: the program may take its first steps, and even arrive, within the call.
    opening = form;
    const refused = hooks.open(form);
    if (refused) {
      opening = null;
      if (why) hooks.say(`No place "${form}": ${refused}.`);
      return false;
    }
    return true;
  }

  window.addEventListener('hashchange', () => {
    const form = addressed();
    if (!form || (current && form === current.form && !opening)) return;
    open(form, true);
  });

  // --- taps -----------------------------------------------------------------------------------
  // A tap (a touch that stays within a few pixels) on a menu's entry chooses it; in the
  // pager the upper half of the screen is PgUp, the lower half PgDn. The mouse keeps its
  // clicks for selecting the screen's text. Taps land on the canvas or on the screen's
  // text laid over it.
  const TapSlop = 10;  // CSS px a finger may wander in a tap
  let press = null;
  for (const element of [canvas, document.getElementById('screen-text')]) {
    element.addEventListener('pointerdown', (e) => {
      press = e.isPrimary && e.pointerType !== 'mouse' ? { id: e.pointerId, x: e.clientX, y: e.clientY } : null;
    });
    element.addEventListener('pointercancel', () => { press = null; });
    element.addEventListener('pointerup', (e) => {
      const down = press;
      press = null;
      if (!down || down.id !== e.pointerId) return;
      if (Math.hypot(e.clientX - down.x, e.clientY - down.y) > TapSlop) return;
      tap(e.clientX, e.clientY);
    });
  }

  function entryAt(p, column, row) {
    let best = null, distance = Infinity;
    for (const [entry, entryRow, start, width] of p.entries) {
      if (entryRow !== row) continue;
      const d = column < start ? start - column : column >= start + width ? column - (start + width) + 1 : 0;
      if (d < distance) { best = entry; distance = d; }
    }
    return best;
  }

  function tap(x, y) {
    const p = current;
    if (!p) return;
    const box = canvas.getBoundingClientRect();
    const column = Math.floor((x - box.left) / box.width * 80);
    const row = Math.floor((y - box.top) / box.height * 25);
    if (column < 0 || column > 79 || row < 0 || row > 24) return;
    if (p.screen === 'magazine-menu') {
      const entry = entryAt(p, column, row);
      if (entry === null || entry < 1 || entry > 12) return;
      const letter = String.fromCharCode(0x60 + entry);
      hooks.typeKey('Key' + letter.toUpperCase(), letter);
    } else if (p.screen === 'article-menu') {
      const entry = entryAt(p, column, row);
      if (entry !== null) open(`${p.letter}/${entry}`, true);  // Down or Up to it, then Enter
    } else if (p.screen === 'pager') {
      const key = y - box.top < box.height / 2 ? 'PageUp' : 'PageDown';
      hooks.typeKey(key, key);
    } else if (p.screen === 'title') {
      hooks.typeKey('Enter', 'Enter');  // "Press any key when ready"
    }
  }

  // --- Share, and starting afresh ---------------------------------------------------------
  share.addEventListener('click', async () => {
    const url = location.href;
    if (navigator.share) {
      try { await navigator.share({ title: document.title, url }); } catch { /* the reader closed it */ }
      return;
    }
    try {
      await navigator.clipboard.writeText(url);
      hooks.say('The link is copied: ' + url);
    } catch {
      hooks.say('The link to this place: ' + url);
    }
  });
  fresh.addEventListener('click', () => {
    // No address left to write as the page goes: the bare one is the one reloaded.
    clearTimeout(timer);
    timer = 0;
    wanted = null;
    leaving = true;
    forget();
    history.replaceState(history.state, '', bare());
    location.reload();
  });

  return {
    // Once the program runs and its files are in: the place the address names, else the
    // last one read. Until then the address stays as the reader came with it.
    start() {
      started = true;
      const named = addressed();
      if (named) { open(named, true); return; }
      const last = kept();
      if (last && open(last, false)) return;
      if (last) forget();
      if (current) follow(current);
    },
    update(p) {
      current = p;
      if (started && !opening) follow(p);
    },
    // The opening ended: at the place, or where a missing file or the reader's own key left it.
    opened(outcome) {
      const asked = opening;
      opening = null;
      if (outcome === Stopped) hooks.say(`The reader could not go to "${asked}".`);
      if (current) follow(current);
    },
    get place() { return current; },
  };
}
