// The page around the reader: starts the WebAssembly program, hands it keys, files and
// "Start again", paints its frames on the canvas, sounds its tones, scales the screen to the
// window, and says in words why the reader cannot run where it cannot.
import createQuillmere from './quillmere.js';
import { quillmereAccess } from './quillmere-access.js';
import { quillmereFiles } from './quillmere-files.js';

(function () {
  const IssueDirectory = '/issues';  // the program's current directory (web_main.cpp)
  const FrameWidth = 640, FrameHeight = 400;

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const screenText = document.getElementById('screen-text');
  const status = document.getElementById('status');
  const restart = document.getElementById('restart');
  const mute = document.getElementById('mute');
  const typing = document.getElementById('typing');
  document.getElementById('not-started')?.remove();  // quillmere.html has none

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
    narrate(text) { access.narrate(text); },
    blink() { return access.blinking(); },
    tone(hz) { sound.tone(hz); },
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
  function typeKey(code, key, modifiers) {
    if (seen.ended || !module) return;
    if (module.ccall('qm_page_key', 'number', ['string', 'string', 'number'], [code, key, modifiers])) wake(1);
  }

  restart.addEventListener('click', () => {
    if (seen.aborted) { location.reload(); return; }
    seen.ended = null;
    restart.hidden = true;
    status.textContent = '';
    canvas.focus();
    if (waiter && waiter.restart) settle(waiter, 3); else restartWanted = true;
  });

  // --- keys -------------------------------------------------------------------------------
  function modifiersOf(e) { return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0); }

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

  document.addEventListener('keydown', (e) => {
    sound.unlock();
    if (e.isComposing) return;  // the input method's keys
    const target = e.target;
    if (target !== typing && target instanceof HTMLElement) {
      // Fields keep their typing; controls keep the keys that press them. Everything
      // else, focus left on a control included, goes to the program.
      if (target.matches('textarea, select, input:not([type=file])')) return;
      if (target.matches('button, label, input') && (e.key === 'Enter' || e.key === ' ')) return;
    }
    const role = keyRole(e);
    if (role === 'browser') return;
    e.preventDefault();
    if (role === 'break') typeKey('Pause', 'Pause', 2); else typeKey(e.code, e.key, modifiersOf(e));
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

  // --- sound ------------------------------------------------------------------------------
  const sound = {
    context: null, oscillator: null, gain: null, muted: false, hz: 0,
    unlock() {
      // Browsers let a page sound only after a gesture: the first key or touch.
      if (this.context || typeof AudioContext === 'undefined') return;
      this.context = new AudioContext();
      this.gain = this.context.createGain();
      this.gain.gain.value = this.muted ? 0 : 0.1;
      this.gain.connect(this.context.destination);
      if (this.hz) this.tone(this.hz);
    },
    tone(hz) {
      this.hz = hz;
      if (!this.context) return;
      const now = this.context.currentTime;
      if (hz > 0) {
        if (!this.oscillator) {
          this.oscillator = this.context.createOscillator();
          this.oscillator.type = 'square';
          this.oscillator.connect(this.gain);
          this.oscillator.frequency.setValueAtTime(hz, now);
          this.oscillator.start(now);
        } else {
          this.oscillator.frequency.setValueAtTime(hz, now);
        }
      } else if (this.oscillator) {
        // Stopped, not left running silent: an idle page keeps the audio thread idle too.
        this.oscillator.stop(now);
        this.oscillator.disconnect();
        this.oscillator = null;
      }
    },
    setMuted(muted) {
      this.muted = muted;
      if (this.gain) this.gain.gain.value = muted ? 0 : 0.1;
      mute.setAttribute('aria-pressed', String(muted));
      mute.textContent = muted ? 'Unmute' : 'Mute';
    },
  };
  mute.addEventListener('click', () => { sound.unlock(); sound.setMuted(!sound.muted); canvas.focus(); });
  document.addEventListener('pointerdown', () => sound.unlock());

  // --- listening, and a screen that keeps still (quillmere-access.js) -------------------
  const access = quillmereAccess({ redraw() { wake(4); } });

  // --- files: the reader's own, kept on this device (quillmere-files.js) ------------------
  const files = quillmereFiles({
    say(text) { status.textContent = text; },
    given() { wake(2); },
    focus() { canvas.focus(); },
  });

  // --- the screen's size --------------------------------------------------------------------
  // Whole device pixels per PC pixel where the screen gets at least 640x400 CSS pixels, so
  // that every glyph stays sharp and box lines join. With less room (a phone, a small window)
  // the screen fills it, smoothly scaled: the frame is first enlarged by a whole number with
  // no smoothing, then the browser scales that down, so no row or column of pixels is lost.
  const shown = { pixels: 0, times: 1 };
  const frameCanvas = document.createElement('canvas');
  frameCanvas.width = FrameWidth;
  frameCanvas.height = FrameHeight;
  const frameContext = frameCanvas.getContext('2d', { alpha: false });

  function draw(buffer, x, y, width, height) {
    const frame = new ImageData(new Uint8ClampedArray(buffer, shown.pixels, FrameWidth * FrameHeight * 4),
                                FrameWidth, FrameHeight);
    const n = shown.times;
    if (n === 1) {
      context.putImageData(frame, 0, 0, x, y, width, height);
      return;
    }
    frameContext.putImageData(frame, 0, 0, x, y, width, height);
    context.imageSmoothingEnabled = false;
    context.drawImage(frameCanvas, x, y, width, height, x * n, y * n, width * n, height * n);
  }
  function setTimes(n) {
    if (n === shown.times) return;
    shown.times = n;
    canvas.width = FrameWidth * n;
    canvas.height = FrameHeight * n;
    if (shown.pixels && module) draw(module.HEAPU8.buffer, 0, 0, FrameWidth, FrameHeight);
  }

  // Touch screens get the key bar: a coarse pointer without hover, or a touch seen.
  const coarse = window.matchMedia('(hover: none) and (pointer: coarse)');
  let touched = false;
  const Margin = 4;  // CSS px around the screen
  function fit() {
    const body = document.body;
    const ratio = window.devicePixelRatio || 1;
    const view = window.visualViewport;
    const viewWidth = document.documentElement.clientWidth || window.innerWidth;
    const viewHeight = Math.min(window.innerHeight, view ? view.height * view.scale : Infinity);
    const keys = coarse.matches || touched;
    body.classList.toggle('keys', keys);
    body.classList.toggle('beside', keys && viewWidth > viewHeight);
    let width = viewWidth - 2 * Margin, height = viewHeight - 2 * Margin;
    if (body.classList.contains('beside')) {
      width -= document.getElementById('keybar').offsetWidth + 2 * Margin;
    } else {
      for (const element of document.querySelectorAll('.bar, #status, #names-note')) height -= element.offsetHeight;
    }
    const room = Math.max(0.1, Math.min(width / FrameWidth, height / FrameHeight));  // CSS px per PC px
    const whole = Math.floor(room * ratio);
    let scale;
    if (room >= 1 && whole >= 1) {
      scale = whole / ratio;
      setTimes(1);
    } else {
      scale = room;
      setTimes(Math.max(1, Math.ceil(room * ratio)));
    }
    canvas.classList.toggle('smooth', scale * ratio !== Math.round(scale * ratio));
    canvas.style.width = (FrameWidth * scale) + 'px';
    canvas.style.height = (FrameHeight * scale) + 'px';
  }
  window.addEventListener('resize', fit);
  window.addEventListener('orientationchange', fit);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);
  coarse.addEventListener('change', fit);
  document.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'touch' && !touched) { touched = true; fit(); }
  });
  fit();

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
      canvas.focus();
    });
    const changed = () => {
      fullscreen.setAttribute('aria-pressed', String(!!inFullscreen()));
      fullscreen.textContent = inFullscreen() ? 'Leave full screen' : 'Full screen';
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
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    const notches = notchesOf(e);
    if (Math.sign(notches) !== Math.sign(wheelRest)) wheelRest = 0;  // turned the other way
    wheelRest += notches;
    const whole = Math.trunc(wheelRest);
    wheelRest -= whole;
    typeMoves(whole * KeysPerNotch);
  }, { passive: false });
  let swipeY = null;
  canvas.addEventListener('touchstart', (e) => {
    swipeY = e.touches.length === 1 ? e.touches[0].clientY : null;
  }, { passive: true });
  canvas.addEventListener('touchmove', (e) => {
    if (swipeY === null || e.touches.length !== 1) return;
    e.preventDefault();
    const rowHeight = canvas.getBoundingClientRect().height / 25;
    const rows = Math.trunc((swipeY - e.touches[0].clientY) / rowHeight);
    if (!rows) return;
    swipeY -= rows * rowHeight;
    typeMoves(rows);
  }, { passive: false });
  canvas.addEventListener('touchend', () => { swipeY = null; });
  canvas.addEventListener('touchcancel', () => { swipeY = null; });

  // --- when the reader cannot run ------------------------------------------------------
  // Said in words in place of the screen, with no "Start again" that could not help.
  function cannotRun(words, link) {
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
    canvas.replaceWith(box);
    for (const element of document.querySelectorAll('#keybar, .bar')) element.hidden = true;
    status.textContent = words + (link ? ' ' + link + '.' : '');
    seen.aborted = words;
  }
  const CannotLoad = 'The reader could not load its program files (the .wasm and .data beside this page) from ' +
    (location.protocol === 'file:' ? 'disk: a browser does not let a page opened from a file read the files beside it.'
                                   : 'this server.') +
    ' The one-file edition works anywhere, opened from disk too:';
  const NoWebAssembly = 'This reader needs WebAssembly, which this browser does not offer (or has turned off). ' +
    'Any current Firefox, Chrome, Edge, Safari or Opera runs it: Firefox 52, Chrome 57, Edge 16, Safari 11 or later.';

  // --- start --------------------------------------------------------------------------------
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  canvas.focus();
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    cannotRun(NoWebAssembly);
    return;
  }
  createQuillmere({
    qmPage: page,
    onRuntimeInitialized() {
      // ?samples=none starts in an empty directory: only the files the user gives.
      if (new URLSearchParams(location.search).get('samples') === 'none') {
        for (const name of this.FS.readdir(IssueDirectory)) {
          if (name !== '.' && name !== '..') this.FS.unlink(IssueDirectory + '/' + name);
        }
      }
      files.mount(this.FS);
      module = this;
    },
    preRun: [files.holdStart],
    print: () => {},
    printErr: (text) => console.warn(text),
    onAbort: (what) => {
      if (!module) {
        // Its files did not come: the one-file edition needs none.
        cannotRun(CannotLoad, 'quillmere.html');
      } else {
        status.textContent = 'The reader failed: ' + what;
        restart.hidden = false;  // a new page
      }
      seen.aborted = String(what);
    },
  }).catch((error) => {
    // A start that failed with words of its own (quillmere.html unpacking) says those.
    const words = error && error.words;
    if (!seen.aborted) cannotRun(words || CannotLoad, words ? null : 'quillmere.html');
  });
})();
