// The page for those who listen to it or who would rather it kept still: what the screen
// says after each change, in a polite live region that holds nothing else (the whole
// screen stays in #screen-words, not live, for review); blinking shown steady where the
// system asks for reduced motion, and a Blink control that turns it off and on.
export function quillmereAccess(hooks) {  // hooks: redraw(), when blinking turned
  const region = document.getElementById('narration');
  const toggle = document.getElementById('blink');
  const reduced = window.matchMedia('(prefers-reduced-motion: reduce)');
  let blinking = !reduced.matches;

  function setBlinking(on) {
    blinking = on;
    toggle.setAttribute('aria-pressed', String(on));
    hooks.redraw();
  }
  toggle.setAttribute('aria-pressed', String(blinking));
  toggle.addEventListener('click', () => setBlinking(!blinking));
  // The system's setting, when it changes, decides again.
  reduced.addEventListener('change', () => setBlinking(!reduced.matches));

  return {
    // Each telling replaces the last as an element of its own, so that a screen reader
    // reads it even when its words are those of the one before (two blank lines in a row).
    narrate(text) {
      const lines = text.split('\n').slice(0, -1);
      const told = document.createElement('p');
      told.style.whiteSpace = 'pre-line';
      // A move that brought only blank lines still answers: as a screen reader says it.
      told.textContent = lines.some((line) => line !== '') ? lines.join('\n') : 'blank';
      region.replaceChildren(told);
      return told.textContent;
    },
    blinking() { return blinking; },
  };
}
