// The page's side of the web host, imported by the WebAssembly module (see web_page.h).
// The page script (page/quillmere-page.js) sets Module.qmPage before the module starts;
// the waits suspend the program through Asyncify until the page wakes it.
mergeInto(LibraryManager.library, {
  qm_page_wait: function (timeoutMs) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['qmPage'].wait(timeoutMs, true, wakeUp);
    });
  },
  qm_page_sleep: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['qmPage'].wait(ms, false, wakeUp);
    });
  },
  qm_page_wait_restart: function (timeoutMs) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['qmPage'].waitRestart(timeoutMs, wakeUp);
    });
  },
  qm_page_yield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['qmPage'].yieldTurn(wakeUp);
    });
  },
  qm_page_present: function (pixels, x, y, width, height) {
    Module['qmPage'].present(HEAPU8.buffer, pixels, x, y, width, height);
  },
  qm_page_text: function (text, length) {
    Module['qmPage'].text(UTF8ToString(text, length));
  },
  qm_page_review: function (text, length, colours, highlight) {
    Module['qmPage'].review(UTF8ToString(text, length), HEAPU32.subarray(colours >> 2, (colours >> 2) + 50), highlight);
  },
  qm_page_narrate: function (text, length) {
    Module['qmPage'].narrate(UTF8ToString(text, length));
  },
  qm_page_blink: function () {
    return Module['qmPage'].blink() ? 1 : 0;
  },
  qm_page_tone: function (hz) {
    Module['qmPage'].tone(hz);
  },
  qm_page_now: function () {
    return performance.now();
  },
  qm_page_place: function (json, length) {
    Module['qmPage'].place(UTF8ToString(json, length));
  },
  qm_page_opened: function (outcome, form, length) {
    Module['qmPage'].opened(outcome, UTF8ToString(form, length));
  },
  qm_page_hit: function (place, title, titleLength, text, textLength, column, count) {
    Module['qmPage'].hit(UTF8ToString(place), UTF8ToString(title, titleLength),
                         UTF8ToString(text, textLength), column, count);
  },
  qm_page_note: function (note, length) {
    Module['qmPage'].note(UTF8ToString(note, length));
  },
  qm_page_found: function (hits, articles, issuesSearched) {
    Module['qmPage'].found(hits, articles, issuesSearched);
  },
  qm_page_print_line: function (text, length) {
    Module['qmPage'].printLine(UTF8ToString(text, length));
  },
  // The program's directory (web/page_directory.h): Module.qmFiles, the page's files by
  // name (quillmere-directory.js). An open file is the bytes it had when opened.
  $qmOpenFiles: [],
  qm_files_exists: function (name, length) {
    return Module['qmFiles'].resolve(UTF8ToString(name, length)) ? 1 : 0;
  },
  qm_files_open__deps: ['$qmOpenFiles'],
  qm_files_open: function (name, length) {
    var bytes = Module['qmFiles'].resolve(UTF8ToString(name, length));
    if (!bytes) return -1;
    var token = qmOpenFiles.indexOf(null);
    if (token < 0) token = qmOpenFiles.length;
    qmOpenFiles[token] = bytes;
    return token;
  },
  qm_files_read__deps: ['$qmOpenFiles'],
  qm_files_read: function (token, offset, to, length) {
    var bytes = qmOpenFiles[token];
    var from = Math.min(offset, bytes.length);
    var part = bytes.subarray(from, Math.min(from + length, bytes.length));
    HEAPU8.set(part, to);
    return part.length;
  },
  qm_files_close__deps: ['$qmOpenFiles'],
  qm_files_close: function (token) {
    qmOpenFiles[token] = null;
  },
  qm_page_ended: function (code, report, length, detail, detailLength) {
    Module['qmPage'].ended(code, UTF8ToString(report, length), UTF8ToString(detail, detailLength));
  },
});
