// The page around the reader: starts the WebAssembly program, hands it keys, files and
// "Start again", paints its frames on the canvas, sounds its tones, scales the screen to the
// window, and says in words why the reader cannot run where it cannot.
import { quillmereAccess } from './quillmere-access.js';
import { quillmereFiles } from './quillmere-files.js';
import { quillmereReading } from './quillmere-reading.js';
import { frameShrinker } from './quillmere-shrink.js';
import { quillmereFind } from './quillmere-find.js';
import { quillmerePlace } from './quillmere-place.js';
import { sampleIssues, startQuillmere } from './quillmere-start.js';
import { quillmereSound } from './quillmere-sound.js';
import { CannotLoad, EarlyKeysKept, OneFileEdition, cannotRun as sayCannotRun, programKey, takeEarlyKeys }
  from './quillmere-early.js';

(function () {
  const FrameWidth = 640, FrameHeight = 400;


  const canvas = document.getElementById('screen');
  const screenText = document.getElementById('screen-text');  // the cells as text, over the canvas
  const context = canvas.getContext('2d', { alpha: false });
  const status = document.getElementById('status');
  const restart = document.getElementById('restart');
  const mute = document.getElementById('mute');
  const typing = document.getElementById('typing');
  // The words for a page that cannot run are put away by a style sheet of the running page
  // alone: a copy saved from the browser keeps them in its markup, and a copy that runs no
  // script (Chromium's "single file" save) shows them.
  const running = new CSSStyleSheet();
  running.replaceSync('#not-started { display: none !important; } :is(#screen, .bar) { animation: none !important; }');
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, running];

  const seen = {
    ended: null,          // {code, report} once the program has ended
    aborted: null,        // the words for a reader that could not start or failed
  };

  // --- what the program waits for -------------------------------------------------------
  let module = null;         // the running module, once it has started
  let waiter = null;         // {resolve, timer, onKey, restart}
  let restartWanted = false;

  function settle(w, event) {
    if (waiter !== w) return;
    waiter = null;
    clearTimeout(w.timer);
    w.resolve(event);
  }
  function wake(event) {
    if (!waiter) return;
    if (event === 4) { settle(waiter, event); return; }  // shown another way: every wait shows it
    if (event === 1 && !waiter.onKey) return;
    if (event === 3 && !waiter.restart) return;
    if (event !== 3 && waiter.restart) return;
    settle(waiter, event);
  }
  function suspend(timeoutMs, w) {
    waiter = w;
    if (timeoutMs >= 0) w.timer = setTimeout(() => settle(w, 0), timeoutMs);
  }

  const channel = new MessageChannel();
  let yielded = null;
  channel.port1.onmessage = () => { const r = yielded; yielded = null; if (r) r(0); };

  const page = {
    wait(timeoutMs, onKey, resolve) {
      if (onKey) programAwaitsKey();
      suspend(timeoutMs, { resolve, onKey, restart: false, timer: 0 });
    },
    waitRestart(timeoutMs, resolve) {
      if (restartWanted) { restartWanted = false; resolve(3); return; }
      suspend(timeoutMs, { resolve, onKey: false, restart: true, timer: 0 });
    },
    yieldTurn(resolve) { yielded = resolve; channel.port2.postMessage(0); },
    present(buffer, pixels, x, y, width, height) {
      shown.pixels = pixels;
      draw(buffer, x, y, width, height);
    },
    text(text) { screenText.textContent = text; },
    review(text, colours, highlight) {
      reading.rows(text, colours, highlight);
      // The program names a missing issue as DOS would; the status line says how to add it.
      const missing = /Quillmere #(\d+) not in default directory/.exec(text);
      if (missing && missing[0] !== saidMissing) {
        const name = files.issueNames[Number(missing[1]) - 1] || 'its file';
        status.textContent = `Issue ${missing[1]}'s file, ${name}, is not here: add it with "Open issue files", ` +
                             'or drop it (or a folder that holds it) on this page.';
      }
      saidMissing = missing ? missing[0] : '';
    },
    narrate(text) { access.narrate(text); },
    blink() { return access.blinking(); },
    tone(hz) { sound.tone(hz); },
    place(json) {
      const p = JSON.parse(json);
      places.update(p);
      finds.update(p);
    },
    opened(outcome) { places.opened(outcome); },
    hit: (...given) => finds.hit(...given),
    note: (text) => finds.note(text),
    found: (...given) => finds.found(...given),
    printLine: (text) => finds.printLine(text),
    ended(code, report, detail) {
      seen.ended = { code, report };
      restart.hidden = false;
      // The failure line as the shell would show it, and the file and reason behind it.
      const line = report.trim();
      status.textContent = line ? 'The reader stopped: ' + line + (detail ? ' ' + detail + '.' : '')
                                : code === 255 ? 'The reader was interrupted (Ctrl+Pause).'
                                               : 'The reader has ended.';
      restart.focus();
    },
  };

  // A key goes to the PC's keyboard at once, by the machine's rule as in the terminal: a
  // burst that comes while the program waits is held by the module and taken key by key,
  // and a key pressed while the program is busy with the 15-key buffer full is dropped.
  // Before the program takes keys (its module still coming, the sample issues and the
  // reader's kept files not yet in its directory) there is no machine: the page keeps what
  // the keyboard buffer would have, the first 15 (quillmere-early.js kept those typed before
  // this script ran), and types them the moment it does.
  let early = [];
  function typeKey(code, key, modifiers) {
    if (seen.ended) return;
    awake.reading();
    if (early) {
      if (early.length < EarlyKeysKept) early.push([code, key, modifiers]);
      return;
    }
    if (call('qm_page_key', code, key, modifiers)) wake(1);
  }

  // Calls an export of the module, its text arguments in UTF-8 on the module's stack, which
  // is given back as the call returns. (ccall, called while the program waits, answers with
  // a promise and keeps the stack it took.)
  const encoder = new TextEncoder(), decoder = new TextDecoder();
  function call(name, ...args) {
    const m = module;
    const top = m.stackSave();
    try {
      return m['_' + name](...args.map((arg) => {
        if (typeof arg !== 'string') return arg;
        const bytes = encoder.encode(arg);
        const at = m.stackAlloc(bytes.length + 1);
        m.HEAPU8.set(bytes, at);
        m.HEAPU8[at + bytes.length] = 0;
        return at;
      }));
    } finally {
      m.stackRestore(top);
    }
  }
  // The text at `at` in the module's memory, up to its NUL.
  function textAt(at) {
    const heap = module.HEAPU8;
    const end = heap.indexOf(0, at);
    return decoder.decode(heap.subarray(at, end));
  }
  function takeKeys() {
    const keys = early;
    early = null;
    for (const [code, key, modifiers] of keys) typeKey(code, key, modifiers);
  }
  let saidMissing = '';
  let programAwaitsKey;
  const keyAwaited = new Promise((resolve) => { programAwaitsKey = resolve; });  // its first wait for a key

  restart.addEventListener('click', () => {
    if (seen.aborted) { location.reload(); return; }
    seen.ended = null;
    restart.hidden = true;
    status.textContent = '';
    focusScreen();
    if (waiter && waiter.restart) settle(waiter, 3); else restartWanted = true;
  });

  // --- keys (quillmere-early.js) -----------------------------------------------------------
  document.addEventListener('keydown', (e) => {
    sound.unlock();
    const key = programKey(e, typing);
    if (!key) return;
    e.preventDefault();
    typeKey(...key);
  });

  // Touch keyboards type through the hidden field; their keydown often names no key.
  typing.addEventListener('input', () => {
    for (const ch of typing.value) typeKey('', ch, 0);
    typing.value = '';
  });
  document.getElementById('device-keyboard').addEventListener('click', () => typing.focus());
  for (const button of document.querySelectorAll('#keybar button')) {
    button.addEventListener('pointerdown', (e) => e.preventDefault());  // keep focus where it is
    button.addEventListener('click', () => {
      sound.unlock();
      typeKey(button.dataset.code, button.dataset.key, 0);
    });
  }

  // --- sound (quillmere-sound.js) -----------------------------------------------------------
  const sound = quillmereSound(mute);
  mute.addEventListener('click', () => { sound.unlock(); sound.setMuted(!sound.muted); focusScreen(); });
  document.addEventListener('pointerdown', () => sound.unlock());

  // --- the screen's words: the review copy, shown as the reading view (quillmere-reading.js)
  const reading = quillmereReading({
    turned(on) {
      fit();
      if (on) reading.element.focus({ preventScroll: true }); else if (document.activeElement === document.body) canvas.focus();
    },
  });
  // Where the keys go: the canvas, or the reading view that stands in for it.
  // (The screen is where the page starts: nothing to scroll to, and no layout asked for.)
  function focusScreen() {
    (reading.on() ? reading.element : canvas).focus({ preventScroll: true });
  }

  // --- listening, and a screen that keeps still (quillmere-access.js) -------------------
  const access = quillmereAccess({ redraw() { wake(4); } });

  // --- files: the reader's own, kept on this device (quillmere-files.js) ------------------
  const files = quillmereFiles({
    say(text) { status.textContent = text; },
    given() { wake(2); },
    focus() { focusScreen(); },
  });

  // --- the reader's place: address, title, taps (quillmere-place.js) ----------------------
  const places = quillmerePlace({
    open(text) {
      if (!module) return 'the reader has not started';
      if (seen.ended && !seen.aborted) restart.click();  // a new run, then the keys to the place
      const refused = textAt(call('qm_page_open', text));
      if (!refused) wake(1);
      return refused;
    },
    typeKey(code, key) { sound.unlock(); typeKey(code, key, 0); },
    say(text) { status.textContent = text; },
  });

  // --- find in all issues, the article as text (quillmere-find.js) --------------------------
  const finds = quillmereFind({
    find: (words, room) => module ? textAt(call('qm_page_find', words, room)) : 'the reader has not started',
    print: (place) => module ? call('qm_page_print', place) : 1,
    tell(text) { access.narrate(text + '\n'); },
    focus() { focusScreen(); },
    place: () => places.place,
  });

  // --- the screen's size --------------------------------------------------------------------
  // The screen fills its room (at least 90% of the width or the height the window leaves
  // it). Where whole device pixels per PC pixel fill that much, each PC pixel is a square of
  // them: every glyph sharp, box lines joined. Elsewhere the frame reaches the screen in two
  // steps: enlarged a whole number of times with no smoothing (on the canvas), then scaled
  // down to its size smoothly (by the browser, off the page's thread). No row or column of
  // pixels is lost, and a stroke's edge is softened by at most one device pixel. With fewer
  // device pixels than the frame has (320 CSS px at one device pixel each), each one is the
  // mean of the frame's area it covers (quillmere-shrink.js): "W" stays a W.
  const FillAtLeast = 0.9;
  const SmallScale = 0.75;  // below it (cells under 12 CSS px high) the reading view is offered
  const shown = { pixels: 0, times: 1, shrinker: null };
  const frameCanvas = document.createElement('canvas');
  frameCanvas.width = FrameWidth;
  frameCanvas.height = FrameHeight;
  const frameContext = frameCanvas.getContext('2d', { alpha: false });

  function draw(buffer, x, y, width, height) {
    const pixels = new Uint8ClampedArray(buffer, shown.pixels, FrameWidth * FrameHeight * 4);
    if (shown.shrinker) {
      const rows = shown.shrinker.shrink(pixels, y, y + height);
      context.putImageData(shown.shrinker.image, 0, 0, 0, rows.first, canvas.width, rows.last - rows.first);
      return;
    }
    const frame = new ImageData(pixels, FrameWidth, FrameHeight);
    const n = shown.times;
    if (n === 1) {
      context.putImageData(frame, 0, 0, x, y, width, height);
      return;
    }
    frameContext.putImageData(frame, 0, 0, x, y, width, height);
    context.imageSmoothingEnabled = false;
    context.drawImage(frameCanvas, x, y, width, height, x * n, y * n, width * n, height * n);
  }
  // The canvas's backing store: `times` device pixels a PC pixel (the browser then scales it
  // to its size on the screen, smoothly where that is no whole number), or, with fewer
  // device pixels than the frame has, exactly `shrunk` {width, height} of them.
  function setBacking(times, shrunk = null) {
    const width = shrunk ? shrunk.width : FrameWidth * times, height = shrunk ? shrunk.height : FrameHeight * times;
    if (times === shown.times && canvas.width === width && canvas.height === height && !shrunk === !shown.shrinker) return;
    shown.times = times;
    canvas.width = width;
    canvas.height = height;
    shown.shrinker = shrunk ? frameShrinker(FrameWidth, FrameHeight, width, height) : null;
    if (shown.pixels && module) draw(module.HEAPU8.buffer, 0, 0, FrameWidth, FrameHeight);
  }

  // The cells' text over the canvas: a row a cell high, 80 characters the canvas's width.
  const measure = document.createElement('canvas').getContext('2d');
  function placeText(width, height) {
    const row = height / 25, size = row * 0.8;
    measure.font = `${size}px monospace`;
    const advance = measure.measureText('M'.repeat(80)).width / 80;
    Object.assign(screenText.style, {
      width: width + 'px', height: height + 'px', fontSize: size + 'px', lineHeight: row + 'px',
      letterSpacing: (width / 80 - advance) + 'px',
    });
  }
  // A press on the text is a press on the screen: the keys go there.
  screenText.addEventListener('pointerdown', () => canvas.focus({ preventScroll: true }));

  // Touch screens get the key bar: a coarse pointer without hover, or a touch seen.
  const coarse = window.matchMedia('(hover: none) and (pointer: coarse)');
  let touched = false;
  const Margin = 4;  // CSS px around the screen
  const barHeights = new Map();  // the bars' heights as fit() last took them away
  function fit(again = false) {
    const body = document.body;
    const ratio = window.devicePixelRatio || 1;
    const view = window.visualViewport;
    // The classes first, so that one layout gives every measure below.
    // Pinched in, a finger pans the page rather than typing Up and Down.
    body.classList.toggle('zoomed', !!view && view.scale > 1.01);
    const keys = coarse.matches || touched;
    body.classList.toggle('keys', keys);
    const viewWidth = document.documentElement.clientWidth || window.innerWidth;
    const viewHeight = Math.min(window.innerHeight, view ? view.height * view.scale : Infinity);
    body.classList.toggle('beside', keys && viewWidth > viewHeight);
    let width = viewWidth - 2 * Margin, height = viewHeight - 2 * Margin;
    if (body.classList.contains('beside')) {
      width -= document.getElementById('keybar').offsetWidth + 2 * Margin;
    } else {
      // The notes below (the reading view's offer, a new version, the names) may go below
      // the fold: the page scrolls to them.
      for (const element of document.querySelectorAll('.bar, #status')) {
        const barHeight = element.offsetHeight;
        barHeights.set(element, barHeight);
        height -= barHeight;
      }
    }
    const room = Math.max(0.1, Math.min(width / FrameWidth, height / FrameHeight));  // CSS px per PC px
    const whole = Math.floor(room * ratio);  // device px per PC px
    let scale;
    if (whole >= 1 && whole / ratio >= FillAtLeast * room) {
      scale = whole / ratio;
      setBacking(1);
      canvas.classList.toggle('smooth', false);
    } else if (room * ratio >= 1) {
      // Enlarged without smoothing to the next whole number, then scaled down by the browser.
      scale = room;
      setBacking(Math.ceil(scale * ratio));
      canvas.classList.toggle('smooth', true);
    } else {
      const deviceWidth = Math.round(FrameWidth * room * ratio), deviceHeight = Math.round(FrameHeight * room * ratio);
      setBacking(1, { width: deviceWidth, height: deviceHeight });
      scale = deviceWidth / ratio / FrameWidth;
      canvas.classList.toggle('smooth', true);
    }
    canvas.style.width = (FrameWidth * scale) + 'px';
    canvas.style.height = (FrameHeight * scale) + 'px';
    placeText(FrameWidth * scale, FrameHeight * scale);
    // The offer shown or taken away may bring or take a scroll bar: the room is measured
    // again, before the first frame is drawn at the wrong size.
    if (reading.offerWhere(scale < SmallScale) && !again) fit(true);
  }
  const refit = () => fit();
  window.addEventListener('resize', refit);
  window.addEventListener('orientationchange', refit);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', refit);
  coarse.addEventListener('change', refit);
  document.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'touch' && !touched) { touched = true; fit(); }
  });
  // The bars around the screen change height too (a status line that wraps, fonts that
  // arrive): the room is measured again.
  if (typeof ResizeObserver === 'function') {
    // Seen first as fit() measured them at the start (no second fit); a bar it did not
    // measure (the keys beside the screen) gets one fit when first seen.
    const bars = new ResizeObserver((entries) => {
      let changed = false;
      for (const entry of entries) {
        const height = entry.target.offsetHeight;
        if (barHeights.get(entry.target) !== height) { barHeights.set(entry.target, height); changed = true; }
      }
      if (changed) fit();
    });
    for (const id of ['keybar', 'controls', 'status']) bars.observe(document.getElementById(id));
  }

  // --- a screen kept awake while the reader reads -------------------------------------------
  // Each key asks for the screen to stay on (the Screen Wake Lock) for some minutes more;
  // it is let go when the page is hidden, and asked again when the page is seen again
  // within those minutes, or at the next key.
  const awake = {
    lock: null, asking: false, timer: 0,
    KeepMs: 10 * 60 * 1000,
    reading() {
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.release(), this.KeepMs);
      this.ask();
    },
    ask() {
      if (this.lock || this.asking || !navigator.wakeLock || document.visibilityState !== 'visible') return;
      this.asking = true;
      navigator.wakeLock.request('screen').then((lock) => {
        this.lock = lock;
        lock.addEventListener('release', () => { if (this.lock === lock) this.lock = null; });
      }).catch(() => {}).finally(() => { this.asking = false; });
    },
    hide() {
      if (this.lock) this.lock.release().catch(() => {});
      this.lock = null;
    },
    release() {
      clearTimeout(this.timer);
      this.timer = 0;
      this.hide();
    },
  };
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') awake.hide(); else if (awake.timer) awake.ask();
  });

  // --- full screen ------------------------------------------------------------------------
  const fullscreen = document.getElementById('fullscreen');
  const root = document.documentElement;
  const enterFullscreen = root.requestFullscreen || root.webkitRequestFullscreen;
  const exitFullscreen = document.exitFullscreen || document.webkitExitFullscreen;
  const inFullscreen = () => document.fullscreenElement || document.webkitFullscreenElement || null;
  if (enterFullscreen && (document.fullscreenEnabled || document.webkitFullscreenEnabled)) {
    fullscreen.hidden = false;
    fullscreen.addEventListener('click', () => {
      const asked = inFullscreen() ? exitFullscreen.call(document) : enterFullscreen.call(root, { navigationUI: 'hide' });
      if (asked && asked.catch) asked.catch(() => {});
      focusScreen();
    });
    // In full screen Esc belongs to the browser, which leaves it; where it offers Keyboard
    // Lock, the page takes Esc so that it steps back in the reader, and holding Esc leaves.
    const keyboard = navigator.keyboard && navigator.keyboard.lock ? navigator.keyboard : null;
    const changed = () => {
      const full = !!inFullscreen();
      fullscreen.setAttribute('aria-pressed', String(full));
      fullscreen.textContent = full ? 'Leave full screen' : 'Full screen';
      if (full && keyboard) {
        keyboard.lock(['Escape']).then(() => {
          status.textContent = 'Full screen: Esc steps back in the reader; hold Esc, or press "Leave full screen", to leave it.';
        }, () => {
          status.textContent = 'Full screen: Esc leaves it; Esc on the key bar steps back in the reader.';
        });
      } else if (full) {
        status.textContent = 'Full screen: Esc leaves it; Esc on the key bar steps back in the reader.';
      } else {
        if (keyboard) keyboard.unlock();
        if (status.textContent.startsWith('Full screen:')) status.textContent = '';
      }
      fit();
    };
    document.addEventListener('fullscreenchange', changed);
    document.addEventListener('webkitfullscreenchange', changed);
  }

  // --- wheel and swipe --------------------------------------------------------------------
  // On the screen they type Up and Down, three a notch of the wheel, as a terminal's
  // alternate scroll does; a swipe types one per text row the finger travels, the text
  // following the finger.
  // A wheel's notch comes as one event of 3 lines, or of some 33-100 pixels (by browser and
  // display); a touchpad's small steps add up to a notch every 100 pixels.
  const NotchPixels = 100, NotchLines = 3, KeysPerNotch = 3, SmallStep = 30;
  let wheelRest = 0;
  function notchesOf(e) {
    const dy = e.deltaY;
    if (e.deltaMode === 1) return dy / NotchLines;
    if (e.deltaMode === 2) return dy;
    if (Math.abs(dy) >= SmallStep) return Math.sign(dy) * Math.max(1, Math.round(Math.abs(dy) / NotchPixels));
    return dy / NotchPixels;
  }
  function typeMoves(count) {
    const key = count > 0 ? 'ArrowDown' : 'ArrowUp';
    for (let i = 0; i < Math.abs(count); i++) typeKey(key, key, 0);
  }
  // The reading view takes them too while it fits the window; once it is longer (large
  // text, zoom), they scroll the page as on any other page.
  const onScreen = (element) => element === canvas || element === screenText;
  const takesMoves = (element) => onScreen(element)
    ? !document.body.classList.contains('zoomed')
    : document.documentElement.scrollHeight <= window.innerHeight + 1;
  function takeWheelAndSwipe(element) {
    element.addEventListener('wheel', (e) => {
      if (!takesMoves(element)) return;
      e.preventDefault();
      const notches = notchesOf(e);
      if (Math.sign(notches) !== Math.sign(wheelRest)) wheelRest = 0;  // turned the other way
      wheelRest += notches;
      const whole = Math.trunc(wheelRest);
      wheelRest -= whole;
      typeMoves(whole * KeysPerNotch);
    }, { passive: false });
    let swipeY = null;
    element.addEventListener('touchstart', (e) => {
      swipeY = e.touches.length === 1 && takesMoves(element) ? e.touches[0].clientY : null;
    }, { passive: true });
    element.addEventListener('touchmove', (e) => {
      if (swipeY === null || e.touches.length !== 1) return;  // two fingers: the browser's pinch
      e.preventDefault();
      // A row of the canvas, or a line of the reading view's text.
      const rowHeight = onScreen(element) ? canvas.getBoundingClientRect().height / 25
                                           : parseFloat(getComputedStyle(element).lineHeight) || 24;
      const rows = Math.trunc((swipeY - e.touches[0].clientY) / rowHeight);
      if (!rows) return;
      swipeY -= rows * rowHeight;
      typeMoves(rows);
    }, { passive: false });
    element.addEventListener('touchend', () => { swipeY = null; });
    element.addEventListener('touchcancel', () => { swipeY = null; });
  }
  takeWheelAndSwipe(canvas);
  takeWheelAndSwipe(screenText);
  takeWheelAndSwipe(reading.element);

  // --- when the reader cannot run (quillmere-early.js) ------------------------------------
  function cannotRun(words, link) {
    sayCannotRun(words, link);
    seen.aborted = words;
  }
  const NoWebAssembly = 'This reader needs WebAssembly, which this browser does not offer (or has turned off). ' +
    'Any current Firefox, Chrome, Edge, Safari or Opera runs it: Firefox 52, Chrome 57, Edge 16, Safari 11 or later.';

  // --- start (quillmere-start.js) -----------------------------------------------------------
  // The screen fitted once the page around it is whole (its controls shown or hidden), as
  // the program may draw its first frame within this task.
  fit();
  focusScreen();
  for (const key of takeEarlyKeys()) typeKey(...key);  // typed before this script ran
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    cannotRun(NoWebAssembly);
    return;
  }
  startQuillmere({
    qmPage: page,
    qmFiles: files.directory,
    onRuntimeInitialized() { module = this; },
    print: () => {},
    printErr: (text) => console.warn(text),
    onAbort: (what) => {
      if (!module) {
        // Its files did not come: the one-file edition needs none.
        cannotRun(CannotLoad, OneFileEdition);
      } else {
        status.textContent = 'The reader failed: ' + what;
        restart.hidden = false;  // a new page
      }
      seen.aborted = String(what);
    },
  }).catch((error) => {
    // A start that failed with words of its own (quillmere.html unpacking) says those.
    const words = error && error.words;
    if (!seen.aborted) cannotRun(words || CannotLoad, words ? null : OneFileEdition);
  });
  // The program starts in an empty directory (the title screen opens no file). Once it
  // waits at the title for a key, the sample issues come into it, then the reader's kept
  // files, then the place the address names; keys wait until then, so that the first key
  // that opens an issue finds its file. ?samples=none leaves the samples out: only the
  // files the reader gives.
  const wantSamples = new URLSearchParams(location.search).get('samples') !== 'none';
  keyAwaited.then(() => wantSamples && sampleIssues().then(files.placeSamples, (error) => {
    status.textContent = `The sample issues did not come (${error.message}); "Open issue files" reads your own.`;
  })).then(files.restore).then(() => places.start()).finally(takeKeys);
})();
