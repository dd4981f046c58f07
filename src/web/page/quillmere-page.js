// The page around the reader: starts the WebAssembly program, hands it keys, files and
// "Start again", paints its frames on the canvas, sounds its tones, and scales the screen.
// window.quillmere exposes what the page saw (frames, tones) for tests and benchmarks.
'use strict';
(function () {
  const IssueDirectory = '/issues';  // the program's current directory (web_main.cpp)
  const FrameWidth = 640, FrameHeight = 400;
  const KeyRoom = 64;  // keys the page holds while the program is busy; more are dropped

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const screenText = document.getElementById('screen-text');
  const status = document.getElementById('status');
  const restart = document.getElementById('restart');
  const mute = document.getElementById('mute');
  const typing = document.getElementById('typing');

  const seen = {
    started: performance.now(),
    frames: 0,            // presents of a changed rectangle
    lastFrameAt: 0,       // page time of the last one
    onFrame: null,        // called with the page time of each
    titleAt: 0,           // page time the title screen was first complete
    text: '',             // #screen-text
    texts: 0,             // changes of it
    tones: [],            // {at, hz, wave} for every speaker change; wave is
                          // the oscillator's while one sounds
    ended: null,          // {code, report} once the program has ended
    aborted: null,
  };
  window.quillmere = seen;

  // --- what the program waits for -------------------------------------------------------
  const keys = [];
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
      if (onKey && keys.length) { resolve(1); return; }
      suspend(timeoutMs, { resolve, onKey, restart: false, timer: 0 });
    },
    waitRestart(timeoutMs, resolve) {
      if (restartWanted) { restartWanted = false; resolve(3); return; }
      suspend(timeoutMs, { resolve, onKey: false, restart: true, timer: 0 });
    },
    yieldTurn(resolve) { yielded = resolve; channel.port2.postMessage(0); },
    takeKey() { return keys.shift() || null; },
    present(buffer, pixels, x, y, width, height) {
      const frame = new ImageData(new Uint8ClampedArray(buffer, pixels, FrameWidth * FrameHeight * 4),
                                  FrameWidth, FrameHeight);
      context.putImageData(frame, 0, 0, x, y, width, height);
      const now = performance.now();
      seen.lastFrameAt = now;
      seen.frames++;
      if (seen.onFrame) seen.onFrame(now);
    },
    text(text) {
      seen.text = text;
      seen.texts++;
      screenText.textContent = text;
      // The first complete screen: the title's last line is drawn last.
      if (!seen.titleAt && text.includes('Press any key when ready')) seen.titleAt = performance.now();
    },
    tone(hz) {
      sound.tone(hz);
      const o = sound.oscillator;
      seen.tones.push({ at: performance.now(), hz, wave: o ? o.type : '' });
    },
    ended(code, report) {
      seen.ended = { code, report };
      restart.hidden = false;
      status.textContent = report ? 'The reader stopped with an error (code ' + code + ').'
                                  : 'The reader has ended.';
      restart.focus();
    },
  };

  function pushKey(code, key, modifiers) {
    if (seen.ended) return;
    if (keys.length >= KeyRoom) return;
    keys.push({ code, key, modifiers });
    wake(1);
  }

  restart.addEventListener('click', () => {
    if (seen.aborted) { location.reload(); return; }
    seen.ended = null;
    keys.length = 0;  // keys typed ahead of the end belong to the run that ended
    restart.hidden = true;
    status.textContent = '';
    canvas.focus();
    if (waiter && waiter.restart) settle(waiter, 3); else restartWanted = true;
  });

  // --- keys -------------------------------------------------------------------------------
  function modifiersOf(e) { return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0); }

  document.addEventListener('keydown', (e) => {
    sound.unlock();
    if (e.metaKey || e.isComposing) return;  // the system's and the input method's keys
    const target = e.target;
    if (target !== typing && target instanceof HTMLElement) {
      // Fields keep their typing; controls keep the keys that press them. Everything
      // else, focus left on a control included, goes to the program.
      if (target.matches('textarea, select, input:not([type=file])')) return;
      if (target.matches('button, label, input') && (e.key === 'Enter' || e.key === ' ')) return;
    }
    pushKey(e.code, e.key, modifiersOf(e));
    // Keys the browser uses for itself stay its own: Ctrl and Alt combinations (AltGr
    // characters aside), the F-keys, and Tab for moving between the page's controls.
    const altGr = e.ctrlKey && e.altKey && e.key.length === 1;
    const browsers = ((e.ctrlKey || e.altKey) && !altGr) || /^F\d+$/.test(e.key) || e.key === 'Tab';
    if (!browsers) e.preventDefault();
  });

  // Touch keyboards type through the hidden field; their keydown often names no key.
  typing.addEventListener('input', () => {
    for (const ch of typing.value) pushKey('', ch, 0);
    typing.value = '';
  });
  document.getElementById('device-keyboard').addEventListener('click', () => typing.focus());
  for (const button of document.querySelectorAll('#keybar button')) {
    button.addEventListener('pointerdown', (e) => e.preventDefault());  // keep focus where it is
    button.addEventListener('click', () => {
      sound.unlock();
      pushKey(button.dataset.code, button.dataset.key, 0);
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

  // --- files: the reader's own, kept on this device (quillmere-files.js) ------------------
  const files = window.quillmereFiles({
    say(text) { status.textContent = text; },
    given() { wake(2); },
    focus() { canvas.focus(); },
  });
  // Takes a file out of the current directory, as removing it from a disk would.
  seen.removeFile = files.remove;

  // --- the screen's size --------------------------------------------------------------------
  // Whole device pixels per PC pixel where the window allows it, so that every glyph stays
  // sharp and box lines join; a window too small for 640x400 shrinks it evenly.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    let bars = 0;
    for (const element of document.querySelectorAll('.bar, #status')) bars += element.offsetHeight;
    const width = window.innerWidth - 16, height = window.innerHeight - bars - 16;
    let scale = Math.floor(Math.min(width * ratio / FrameWidth, height * ratio / FrameHeight));
    if (scale >= 1) {
      canvas.style.width = (FrameWidth * scale / ratio) + 'px';
      canvas.style.height = (FrameHeight * scale / ratio) + 'px';
    } else {
      scale = Math.max(0.1, Math.min(width / FrameWidth, height / FrameHeight));
      canvas.style.width = (FrameWidth * scale) + 'px';
      canvas.style.height = (FrameHeight * scale) + 'px';
    }
  }
  window.addEventListener('resize', fit);
  fit();

  // --- start --------------------------------------------------------------------------------
  context.fillStyle = '#000';
  context.fillRect(0, 0, FrameWidth, FrameHeight);
  canvas.focus();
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
    },
    preRun: [files.holdStart],
    print: () => {},
    printErr: (text) => console.warn(text),
    onAbort: (what) => {
      seen.aborted = String(what);
      status.textContent = 'The reader failed: ' + what;
      restart.hidden = false;
    },
  });
})();
