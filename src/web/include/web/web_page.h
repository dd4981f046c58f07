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

// The reader's place (web/place_json.h), `length` bytes of JSON, each time it changed and
// the program waits.
void qm_page_place(const char* json, std::size_t length);
// An opening asked for by qm_page_open ended: `outcome` is the opener's (PlaceOpener::
// Outcome; Idle when a key the reader typed took over), `form` the place reached.
void qm_page_opened(int outcome, const char* form, std::size_t length);
// A hit of qm_page_find: its place ("k/4/120"), the article's title and the line in UTF-8,
// and where on the line the words start and how many characters they take.
void qm_page_hit(const char* place, const char* title, std::size_t titleLength, const char* text,
                 std::size_t textLength, int column, int count);
// A note of qm_page_find or qm_page_print: an issue that could not be searched whole, a
// file that could not be read; UTF-8.
void qm_page_note(const char* note, std::size_t length);
// The end of qm_page_find: the hits in all, the articles with one, the issues read whole.
void qm_page_found(int hits, int articles, int issuesSearched);
// A line of qm_page_print's text, UTF-8, without its line end.
void qm_page_print_line(const char* text, std::size_t length);

// The program's current directory, which the page fills with issue files (the name is
// `length` bytes, checked by the caller to be a plain file name). A name is looked up as
// given, else as the first file whose name matches it without regard to case (A-Z).
// Whether there is a file by that name: 1 or 0.
int qm_files_exists(const char* name, std::size_t length);
// Opens it as it is now: a token for the reads (0 or more), or -1 when there is none.
int qm_files_open(const char* name, std::size_t length);
// Copies up to `length` bytes from `offset` of an open file to `to`; returns how many (0
// at its end).
int qm_files_read(int token, double offset, uint8_t* to, int length);
void qm_files_close(int token);

// Exported: a key pressed on the page (KeyboardEvent.code and .key in UTF-8, modifiers 1
// Shift, 2 Ctrl, 4 Alt), typed on the keyboard at once. Returns 1 when it is in the
// keyboard buffer, 0 when it was dropped or is no key.
int qm_page_key(const char* code, const char* key, int modifiers);
// Exported: opens a written place ("k/4/120") by typing the keys a reader would, from
// wherever the program is. Returns "" when the opening has begun, else why the text names
// no place. An empty text ends an opening under way.
const char* qm_page_open(const char* place);
// Exported: the words as one phrase in every issue. Gives the page the first `room` hits
// (qm_page_hit), the issues left out (qm_page_note) and the counts (qm_page_found), and returns "";
// or, when the words can match nothing, why, and gives nothing.
const char* qm_page_find(const char* words, int room);
// Exported: the text of a place as quillmere --print writes it, line by line
// (qm_page_print_line). Returns --print's exit code.
int qm_page_print(const char* place);
}
