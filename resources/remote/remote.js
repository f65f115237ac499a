// The household remote's page: shows the player's state and sends the
// listener's actions. The player pushes its whole state as one JSON object
// over a WebSocket on /live; every push replaces what the page shows. Actions
// are JSON POSTs to /api/<name>. Everything taken from the player is put into
// the page as text (textContent, attributes), never parsed as markup, because
// song titles and names can hold any characters.
'use strict';

(() => {
  const el = (id) => document.getElementById(id);
  const whoKey = 'plinka-remote-who';

  let snap = null;            // the last state shown
  let snapArrived = 0;        // performance.now() when it arrived
  let socket = null;          // the live socket, or null between attempts
  let socketOpen = false;
  let retryDelay = 0;         // ms before the next reconnection attempt
  let retryTimer = 0;
  let noticeTimer = 0;
  let searchSeq = 0;          // numbers search requests, so a late reply is dropped
  let searchTimer = 0;
  let shownList = '';         // the list as last drawn, to redraw only on change

  // ---- talking to the player ----

  // A 401 means this phone is not (or no longer) paired: the page at / then
  // shows the pairing form.
  function checkPaired(response) {
    if (response.status === 401) {
      location.replace('/');
      throw new Error('not paired');
    }
    return response;
  }

  async function post(name, body) {
    let response;
    try {
      response = checkPaired(await fetch('/api/' + name, {
        method: 'POST',
        headers: {'Content-Type': 'application/json'},
        body: JSON.stringify(body || {}),
        credentials: 'same-origin',
      }));
    } catch (e) {
      if (e.message !== 'not paired') notify('The player cannot be reached.');
      return false;
    }
    if (!response.ok) {
      let text = 'The player refused that (' + response.status + ').';
      try {
        const reply = await response.json();
        if (reply && typeof reply.error === 'string' && reply.error !== '') text = reply.error;
      } catch (e) {
        // no JSON reply: keep the general text
      }
      notify(text);
      return false;
    }
    // Without a live socket nothing else would bring the change in.
    if (!socketOpen) refresh();
    return true;
  }

  async function refresh() {
    try {
      const response = checkPaired(await fetch('/api/state', {credentials: 'same-origin', cache: 'no-store'}));
      if (response.ok) show(await response.json());
      return response.ok;
    } catch (e) {
      return false;
    }
  }

  function connect() {
    clearTimeout(retryTimer);
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    let ws;
    try {
      ws = new WebSocket(scheme + location.host + '/live');
    } catch (e) {
      lost();
      return;
    }
    socket = ws;
    ws.onopen = () => {
      socketOpen = true;
    };
    // The player sends its state first thing on a socket it accepts; only
    // then is the connection back (a socket closed right after opening is not).
    ws.onmessage = (event) => {
      let state;
      try {
        state = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      if (!state || state.type !== 'state') return;
      retryDelay = 0;
      el('banner').hidden = true;
      show(state);
    };
    ws.onclose = () => {
      if (socket !== ws) return;
      socket = null;
      socketOpen = false;
      lost();
    };
  }

  // The socket closed or could not open. A refused socket looks the same as
  // a player that is gone, so ask for the state first: a 401 there sends the
  // phone to pairing, an answer means the player is back.
  function lost() {
    el('banner').hidden = false;
    retryDelay = retryDelay === 0 ? 500 : Math.min(retryDelay * 2, 15000);
    clearTimeout(retryTimer);
    retryTimer = setTimeout(retry, retryDelay);
  }

  let retrying = false;  // a reconnection attempt is under way
  async function retry() {
    if (retrying) return;
    retrying = true;
    const back = await refresh();
    retrying = false;
    if (back) connect();
    else lost();
  }

  // A phone that wakes up with the page tries again at once rather than
  // waiting out the pause it had reached.
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden && socket === null && !el('banner').hidden) {
      clearTimeout(retryTimer);
      retry();
    }
  });

  function notify(text) {
    const n = el('notice');
    n.textContent = text;
    n.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => {
      n.hidden = true;
    }, 5000);
  }

  // The phone remembers who uses it. A browser that keeps no storage (some
  // private modes refuse it) just asks again on each visit.
  let whoFallback = '';
  function loadWho() {
    try {
      return localStorage.getItem(whoKey) || '';
    } catch (e) {
      return whoFallback;
    }
  }
  function saveWho(value) {
    whoFallback = value;
    try {
      if (value === '') localStorage.removeItem(whoKey);
      else localStorage.setItem(whoKey, value);
    } catch (e) {
      // kept for this visit only
    }
  }

  // ---- showing the state ----

  function text(id, value) {
    const node = el(id);
    const s = typeof value === 'string' ? value : '';
    if (node.textContent !== s) node.textContent = s;
  }

  function clock(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    const h = Math.floor(s / 3600);
    const m = Math.floor((s % 3600) / 60);
    const mm = h > 0 ? String(m).padStart(2, '0') : String(m);
    return (h > 0 ? h + ':' : '') + mm + ':' + String(s % 60).padStart(2, '0');
  }

  function show(state) {
    snap = state;
    snapArrived = performance.now();
    const song = state.song || null;

    document.body.classList.toggle('playing', !!state.playing);
    text('play-pause-text', state.playing ? 'Pause' : 'Play');
    text('title', song ? song.title || 'Untitled' : 'Nothing is playing');
    el('title').dataset.file = song ? String(song.file) : '';
    text('artist', song ? song.artist : '');
    text('album', song ? song.album : '');
    document.title = song && song.title ? song.title + ' – Plinka remote' : 'Plinka remote';
    showCover(song);
    showProgress();

    fillSelect(el('who'), state.users, 'Choose your name');
    const saved = loadWho();
    el('who').value = (state.users || []).some((u) => String(u.index) === saved) ? saved : '';
    showRating();

    fillSelect(el('state'), state.states);
    setSelect(el('state'), state.state);
    fillSelect(el('listener-user'), state.users);
    setSelect(el('listener-user'), state.listener && state.listener.user);
    fillSelect(el('listener-mode'), state.modes);
    setSelect(el('listener-mode'), state.listener && state.listener.mode);

    showList(state.list || [], state.listSize || 0);
    document.body.dataset.ready = '1';
  }

  function showCover(song) {
    const img = el('cover');
    // Only the player's own cover route is used as a picture address.
    const address = song && typeof song.cover === 'string' && song.cover.startsWith('/cover?') ? song.cover : '';
    if (address === '') {
      img.hidden = true;
      img.removeAttribute('src');
      el('no-cover').hidden = false;
      return;
    }
    if (img.getAttribute('src') !== address) img.setAttribute('src', address);
    img.alt = 'Cover of ' + (song.album || song.title || 'the song');
    img.hidden = false;
    el('no-cover').hidden = true;
  }


  // The player gives the position as of the moment it sent the state; the
  // page moves the bar on from there while the song plays.
  function showProgress() {
    const song = snap && snap.song;
    const length = song && Number(song.length) > 0 ? Number(song.length) : 0;
    let position = song ? Number(song.position) || 0 : 0;
    if (song && snap.playing) position += (performance.now() - snapArrived) / 1000;
    position = Math.min(Math.max(position, 0), length);
    const bar = el('progress');
    el('progress-fill').style.width = (length > 0 ? (position / length) * 100 : 0) + '%';
    bar.setAttribute('aria-valuemax', String(Math.round(length)));
    bar.setAttribute('aria-valuenow', String(Math.round(position)));
    bar.setAttribute('aria-valuetext', clock(position) + ' of ' + clock(length));
    text('elapsed', clock(position));
    text('length', clock(length));
  }

  // The chosen user's current rating of the song playing is highlighted.
  function showRating() {
    const song = snap && snap.song;
    const who = el('who').value;
    const user = who === '' ? -1 : Number(who);
    const current = song && user >= 0 && Array.isArray(song.ratings) ? song.ratings[user] : null;
    const usable = !!song && user >= 0;
    for (const b of el('rating').querySelectorAll('button')) {
      const on = usable && current !== null && current !== undefined && Number(b.dataset.rating) === current;
      b.disabled = !usable;
      b.classList.toggle('chosen', on);
      b.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
    const name = el('who').selectedOptions.length > 0 ? el('who').selectedOptions[0].textContent : '';
    let hint;
    if (!song) hint = 'Nothing is playing.';
    else if (user < 0) hint = 'Choose your name to rate the song playing.';
    else if (current === null || current === undefined) hint = name + ' has not rated this song.';
    else hint = name + ' rates this song ' + current + '.';
    text('rate-hint', hint);
  }

  // Fills a select with {index, name} entries, keeping an optional first
  // choice with an empty value. Rebuilt only when the names change, so an
  // open chooser is not closed by every push.
  function fillSelect(select, entries, emptyText) {
    const wanted = (emptyText !== undefined ? [['', emptyText]] : [])
      .concat((entries || []).map((e) => [String(e.index), String(e.name)]));
    const have = Array.from(select.options, (o) => [o.value, o.textContent]);
    if (JSON.stringify(wanted) === JSON.stringify(have)) return;
    const value = select.value;
    select.replaceChildren(...wanted.map(([v, t]) => {
      const o = document.createElement('option');
      o.value = v;
      o.textContent = t;
      return o;
    }));
    select.value = value;
  }

  function setSelect(select, index) {
    if (document.activeElement === select) return;
    const v = String(index);
    select.value = Array.from(select.options).some((o) => o.value === v) ? v : '';
  }

  function songItem(song, buttons) {
    const li = document.createElement('li');
    const words = document.createElement('div');
    words.className = 'words';
    const title = document.createElement('span');
    title.className = 'song-title';
    title.textContent = song.title || 'Untitled';
    const by = document.createElement('span');
    by.className = 'song-by';
    by.textContent = [song.artist, song.album].filter((s) => typeof s === 'string' && s !== '').join(' · ');
    words.append(title, by);
    const actions = document.createElement('div');
    actions.className = 'row-actions';
    actions.append(...buttons);
    li.append(words, actions);
    return li;
  }

  function button(label, accessibleName, attributes) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.setAttribute('aria-label', accessibleName);
    for (const [k, v] of Object.entries(attributes)) b.setAttribute(k, v);
    return b;
  }

  function showList(list, size) {
    const key = JSON.stringify(list);
    if (key !== shownList) {
      shownList = key;
      el('list').replaceChildren(...list.map((song) => {
        const title = song.title || 'Untitled';
        const item = songItem(song, [
          button('Play now', 'Play now: ' + title, {'data-action': 'play-now', 'data-row': String(song.row)}),
          button('Remove', 'Remove: ' + title, {'data-action': 'remove', 'data-row': String(song.row)}),
        ]);
        item.dataset.row = String(song.row);
        item.dataset.file = String(song.file);
        return item;
      }));
    }
    const more = el('list-more');
    if (list.length === 0) {
      more.textContent = 'The list is empty.';
      more.hidden = false;
    } else if (size > list.length) {
      more.textContent = 'and ' + (size - list.length) + ' more.';
      more.hidden = false;
    } else {
      more.hidden = true;
    }
  }

  // ---- search ----

  async function search() {
    const query = el('search').value.trim();
    const seq = ++searchSeq;
    const note = el('search-note');
    if (query === '') {
      el('results').replaceChildren();
      note.hidden = true;
      return;
    }
    let reply;
    try {
      const response = checkPaired(await fetch('/api/search?q=' + encodeURIComponent(query),
                                               {credentials: 'same-origin', cache: 'no-store'}));
      if (!response.ok) throw new Error('search failed');
      reply = await response.json();
    } catch (e) {
      if (seq === searchSeq && e.message !== 'not paired') {
        note.textContent = 'The search did not work.';
        note.hidden = false;
      }
      return;
    }
    if (seq !== searchSeq) return;
    const songs = reply && Array.isArray(reply.songs) ? reply.songs : [];
    el('results').replaceChildren(...songs.map((song) => {
      const b = button('Play next', 'Play next: ' + (song.title || 'Untitled'), {});
      b.dataset.playNext = String(song.file);
      return songItem(song, [b]);
    }));
    note.textContent = songs.length === 0 ? 'No songs found.' : '';
    note.hidden = songs.length !== 0;
  }

  // ---- wiring ----

  document.addEventListener('click', async (event) => {
    const b = event.target.closest('button');
    if (!b || b.disabled) return;
    if (b.dataset.rating !== undefined) {
      const song = snap && snap.song;
      const who = el('who').value;
      if (!song || who === '') return;
      b.classList.add('pending');
      const done = await post('rate', {user: Number(who), rating: Number(b.dataset.rating), file: song.file});
      b.classList.remove('pending');
      if (!done) showRating();
    } else if (b.dataset.playNext !== undefined) {
      b.disabled = true;
      if (await post('play-next', {file: b.dataset.playNext})) b.textContent = 'Added';
      else b.disabled = false;
    } else if (b.dataset.action === 'play-now' || b.dataset.action === 'remove') {
      b.disabled = true;
      await post(b.dataset.action, {row: Number(b.dataset.row)});
      b.disabled = false;
    } else if (b.dataset.action) {
      b.disabled = true;
      await post(b.dataset.action, {});
      b.disabled = false;
    }
  });

  // A cover that fails to load shows the placeholder instead of a broken image.
  el('cover').addEventListener('error', () => {
    el('cover').hidden = true;
    el('no-cover').hidden = false;
  });

  el('who').addEventListener('change', () => {
    saveWho(el('who').value);
    showRating();
  });

  for (const [id, action] of [['state', 'state'], ['listener-user', 'user'], ['listener-mode', 'mode']]) {
    const select = el(id);
    select.addEventListener('change', async () => {
      if (select.value === '') return;
      const done = await post(action, {index: Number(select.value)});
      select.blur();
      if (!done && snap) show(snap);
    });
  }

  el('search-form').addEventListener('submit', (event) => {
    event.preventDefault();
    clearTimeout(searchTimer);
    search();
  });
  el('search').addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(search, 300);
  });

  setInterval(() => {
    if (snap && snap.playing) showProgress();
  }, 500);

  refresh().then(connect);
})();
