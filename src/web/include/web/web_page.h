// The page's side of the web host: functions of the JavaScript library (library_page.js)
// that the WebAssembly module imports, and the one it exports for the page's keys. The
// waits suspend the program (Asyncify) and give the browser its turn; everything else
// returns at once.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// What ended a wait.
enum PageEvent : int {
    PageTimeout = 0,  // the time given ran out
    PageKey = 1,      // a key is waiting
    PageFiles = 2,    // files were put into the current directory
    PageRestart = 3,  // "Start again" was pressed
    PageRedraw = 4,   // the page's way of showing changed (blinking turned off or on)
};

// Waits until an event or `timeoutMs` milliseconds (negative: no time limit); a key typed
// on the keyboard meanwhile (qm_page_key) ends it. Returns a PageEvent.
int qm_page_wait(int timeoutMs);
// Waits `ms` milliseconds; keys typed meanwhile go onto the keyboard, as on the PC.
void qm_page_sleep(int ms);
// Waits for "Start again" or `timeoutMs` (negative: no limit); returns a PageEvent.
int qm_page_wait_restart(int timeoutMs);
// Lets the browser run its tasks and paint, then returns.
void qm_page_yield();
// Puts the rectangle of the 640x400 RGBA frame at `pixels` on the canvas.
void qm_page_present(const uint8_t* pixels, int x, int y, int width, int height);
// Sets #screen-text to `length` bytes of UTF-8.
void qm_page_text(const char* text, std::size_t length);
// The screen's rows as the narration reads them (`length` bytes of UTF-8, 25 lines each
// ended by a line feed), each row's colours as two 0xRRGGBB words (foreground, background;
// 50 in all at `colours`), and the 0-based row of the highlighted entry (-1: none); for the
// review copy and the reading view.
void qm_page_review(const char* text, std::size_t length, const uint32_t* colours, int highlight);
// What the screen says since the frame told before (the narration), `length` bytes of
// UTF-8, each line ended by a line feed; for the page's live region.
void qm_page_narrate(const char* text, std::size_t length);
// Whether blinking text blinks now: 0 shows it steady (reduced motion, the Blink control).
int qm_page_blink();
// The speaker: a square wave of `hz`, or silence for 0.
void qm_page_tone(int hz);
// Milliseconds since the page started, with fractions.
double qm_page_now();
// The program ended with `code`; `report` is its failure line and `detail` the file and
// the reason behind it (either may be empty).
void qm_page_ended(int code, const char* report, std::size_t length, const char* detail,
                   std::size_t detailLength);

// Exported: a key pressed on the page (KeyboardEvent.code and .key in UTF-8, modifiers 1
// Shift, 2 Ctrl, 4 Alt), typed on the keyboard at once. Returns 1 when it is in the
// keyboard buffer, 0 when it was dropped or is no key.
int qm_page_key(const char* code, const char* key, int modifiers);
}
