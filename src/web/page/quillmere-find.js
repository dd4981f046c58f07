// Find in all issues, beside the screen: the program's own finder run over the issue files
// the program reads, its hits a list of links to their places (#k/4/120) with the words
// marked, the count told in the polite live region; and "Save article as text", the open
// article as quillmere --print writes it.
export function quillmereFind(hooks) {  // hooks: find(words, room) -> '' or why, print(place) -> code,
                                        // tell(text), focus(), place() -> the place now
  const form = document.getElementById('find');
  const field = document.getElementById('find-words');
  const count = document.getElementById('find-count');
  const list = document.getElementById('find-hits');
  const results = document.getElementById('find-results');
  const save = document.getElementById('save-text');
  const Shown = 200;       // hits listed; every one is counted
  const TypingMs = 300;    // the pause in typing after which the words are looked for

  let hits = [], notes = [], summary = null, lines = null;
  let searched = '';

  // --- what the program hands over during a call --------------------------------------------
  const take = {
    hit(place, title, text, column, length) { hits.push({ place, title, text, column, length }); },
    note(text) { notes.push(text); },
    found(total, articles, issues) { summary = { total, articles, issues }; },
    printLine(text) { if (lines) lines.push(text); },
  };

  const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;
  const issueOf = (place) => place.charCodeAt(0) - 0x60;  // "k/4/120" is issue 11

  function hitItem(hit) {
    const [, article, line] = hit.place.split('/');
    const a = document.createElement('a');
    a.href = '#' + hit.place;
    const head = document.createElement('span');
    head.className = 'find-where';
    head.textContent = `${hit.title}, Quillmere #${issueOf(hit.place)}, article ${article}, line ${line}`;
    const text = document.createElement('span');
    text.className = 'find-line';
    // The line's characters as the finder counts them: one code page 437 character each.
    const chars = [...hit.text];
    const mark = document.createElement('mark');
    mark.textContent = chars.slice(hit.column, hit.column + hit.length).join('');
    text.append(chars.slice(0, hit.column).join(''), mark, chars.slice(hit.column + hit.length).join(''));
    a.append(head, text);
    const item = document.createElement('li');
    item.append(a);
    return item;
  }

  function search(words) {
    searched = words;
    hits = []; notes = []; summary = null;
    const refused = hooks.find(words, Shown);
    list.replaceChildren(...hits.map(hitItem));
    results.hidden = false;
    let said;
    if (refused) {
      said = refused.charAt(0).toUpperCase() + refused.slice(1) + '.';
    } else {
      const { total, articles } = summary;
      said = total === 0 ? 'Nothing found' : `${total} found in ${plural(articles, 'article', 'articles')}`;
      if (total > hits.length) said += `; the first ${hits.length} are listed`;
      said += '.';
      if (notes.length) said += ' ' + notes.join('. ') + '.';
    }
    count.textContent = said;
    hooks.tell(said);
  }

  let typingTimer = 0;
  const run = () => {
    clearTimeout(typingTimer);
    const words = field.value.trim();
    if (!words) { list.replaceChildren(); count.textContent = ''; results.hidden = true; searched = ''; return; }
    if (words !== searched) search(words);
  };
  form.addEventListener('submit', (e) => { e.preventDefault(); searched = ''; run(); });
  field.addEventListener('input', () => {
    clearTimeout(typingTimer);
    typingTimer = setTimeout(run, TypingMs);
  });
  // The first search of a page makes the finder's buffers and compiles its code: done as
  // the field is first chosen, so that the reader's first words come as fast as the rest.
  field.addEventListener('focus', () => setTimeout(() => { if (!searched) hooks.find('quillmere', 0); }, 0),
                         { once: true });
  field.addEventListener('keydown', (e) => {
    // Esc leaves the field (its words stay) and gives the screen its keys again.
    if (e.key === 'Escape' || e.key === 'Esc') {
      e.preventDefault();
      e.stopPropagation();
      hooks.focus();
    }
  });
  // A hit chosen: the address opens it (quillmere-place.js); the screen takes the keys.
  list.addEventListener('click', (e) => {
    if (e.target instanceof Element && e.target.closest('a')) setTimeout(() => hooks.focus(), 0);
  });

  // --- the article as text ----------------------------------------------------------------
  function fileName(p) {
    const title = p.title.replace(/[\\/:*?"<>|\u0000-\u001f]+/g, ' ').replace(/\s+/g, ' ').trim();
    return `Quillmere ${p.issue}-${p.article} ${title}.txt`;
  }
  save.addEventListener('click', () => {
    const p = hooks.place();
    if (!p || p.screen !== 'pager') return;
    lines = []; notes = [];
    const code = hooks.print(`${p.letter}/${p.article}`);
    const text = lines.length ? lines.join('\n') + '\n' : '';
    lines = null;
    if (code !== 0) { hooks.tell(notes.join('. ') || 'The article could not be read.'); return; }
    const url = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = fileName(p);
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  });

  return {
    ...take,
    // The open article can be saved only where one is open.
    update(p) { save.disabled = p.screen !== 'pager'; },
  };
}
