// The screen's words in the page: one copy of the 25 rows, each as the narration reads it
// (no frames, blocks or shades), in the screen's colours made legible (the web host's
// ScreenReview), the highlighted entry marked by a sign and by aria-current. Hidden, it is
// the review copy screen readers read; shown by the Reading view control, it stands in for
// the canvas as page text at the reader's size. The control is offered where the canvas
// would draw too small to read, and the reader's choice is remembered.
export function quillmereReading(hooks) {  // hooks: turned(on), after the view is turned
  const view = document.getElementById('screen-words');
  const toggle = document.getElementById('reading');
  const offer = document.getElementById('reading-offer');
  const Remembered = 'quillmere.reading';  // localStorage: 'on' or 'off', once chosen
  const Rows = 25;

  let chosen = null;
  try { chosen = localStorage.getItem(Remembered); } catch { /* storage refused: not remembered */ }
  let on = chosen === 'on';

  function show(value, tell = true) {
    on = value;
    toggle.setAttribute('aria-pressed', String(on));
    document.body.classList.toggle('reading', on);
    // Focusable while shown, so that keys and the wheel have somewhere to go.
    if (on) view.tabIndex = -1; else view.removeAttribute('tabindex');
    if (tell) hooks.turned(on);
  }
  toggle.addEventListener('click', () => {
    show(!on);
    chosen = on ? 'on' : 'off';
    try { localStorage.setItem(Remembered, chosen); } catch { /* not remembered */ }
    offer.hidden = true;
  });
  show(on, false);

  const hex = (rgb) => '#' + rgb.toString(16).padStart(6, '0');

  return {
    // The rows (25 lines, each ended by a line feed), their colours (foreground and
    // background for each row) and the highlighted row, -1 for none.
    rows(text, colours, highlight) {
      const lines = text.split('\n');
      const shown = [];
      let gap = false;
      for (let row = 0; row < Rows; row++) {
        const line = lines[row] || '';
        // A run of rows that say nothing is a small gap before the next, as between paragraphs.
        if (line === '') { gap = shown.length > 0; continue; }
        const p = document.createElement('p');
        if (gap) p.className = 'after-gap';
        gap = false;
        p.style.color = hex(colours[row * 2]);
        p.style.backgroundColor = hex(colours[row * 2 + 1]);
        if (row === highlight) {
          p.setAttribute('aria-current', 'true');
          const mark = document.createElement('span');
          mark.className = 'mark';
          mark.setAttribute('aria-hidden', 'true');
          mark.textContent = '\u25B6 ';  // ▶, the sign of the chosen entry
          p.append(mark);
        }
        p.append(line);
        shown.push(p);
      }
      view.replaceChildren(...shown);
    },
    on() { return on; },
    // Offered where the screen draws too small to read, until the reader has chosen; true
    // where that showed or hid the offer.
    offerWhere(small) {
      const hidden = !small || chosen !== null || on;
      if (offer.hidden === hidden) return false;
      offer.hidden = hidden;
      return true;
    },
    element: view,
  };
}
