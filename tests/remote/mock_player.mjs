// A stand-in for the player's remote server, for trying the remote's page and
// its browser check without a player. It serves the page's files from
// resources/remote, pairs with a six-digit code or a token link, keeps a small
// made-up library with a playing song and a list of next songs, answers the
// page's actions, and pushes the state over a WebSocket on /live.
//
// It needs nothing beyond node itself: the WebSocket side is the handshake and
// a text-frame writer, which is all the page's live updates use.
//
// Usage: node mock_player.mjs [--port N] [--code 123456] [--host 127.0.0.1]
// Prints one JSON line {"port":..,"code":..,"token":..} on stdout once it
// listens. A pairing code or token works once; after a pairing by code the
// mock makes a new code and prints it on stderr.

import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const pageDir = path.resolve(here, '../../resources/remote');

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const host = option('--host', '127.0.0.1');
const wantedPort = Number(option('--port', '0'));
let pairCode = option('--code', newCode());
let pairToken = crypto.randomBytes(16).toString('hex');
const sessions = new Set();

function newCode() {
  return String(crypto.randomInt(0, 1000000)).padStart(6, '0');
}

// ---- the made-up library and player ------------------------------------

const artists = ['Ada Lark', 'The Quiet Owls', 'Mötley Spoons', 'Nina & the "Tides"', 'Paper Kites'];
const words = ['Morning', 'River', 'Glass', 'Summer', 'Lantern', 'Echo', 'Harbour', 'Velvet', 'Static', 'Northern'];
const kinds = ['Song', 'Waltz', 'Blues', 'Lullaby', 'March', 'Reprise'];
const library = [];
for (let i = 0; i < 60; ++i) {
  const artist = artists[i % artists.length];
  const album = `${words[(i * 3) % words.length]} Songs`;
  let title = `${words[i % words.length]} ${kinds[Math.floor(i / words.length) % kinds.length]}`;
  if (i === 3) title = '<b>Bold</b> & "quoted" \'title\' <script>x</script>';
  if (i === 5) title = 'Thelongestwordinthewholelibrarythatjustwillnotbreakanywhereatall';
  const file = `/music/${artist}/${album}/${String(i + 1).padStart(2, '0')} ${title}.mp3`;
  library.push({file, title, artist, album, length: 150 + ((i * 37) % 150), ratings: new Array(10).fill(null),
                hasCover: i % 4 !== 1});
}

const users = ['One', 'Two', 'Three', '', '', '', '', '', '', ''];
const modes = ['Single', 'Two', 'More2', 'More1', 'Triple', 'Trip2', 'Trip3', 'Lucky', 'Evil', 'Odd'];
const states = ['Normal', 'Loud', 'Late', 'Kids', 'Party', 'Six', 'Seven', 'Eight', 'Nine', 'Ten'];
const player = {
  current: 0,          // index into library, or -1
  playing: true,
  position: 0,         // seconds, as of positionAt
  positionAt: Date.now(),
  history: [],         // earlier songs, for "last song"
  list: [],            // {row, song}
  nextRow: 1000,
  state: 0,
  listener: {user: 0, mode: 0},
};
let pick = 7;
function refill() {
  while (player.list.length < 40) {
    pick = (pick + 13) % library.length;
    player.list.push({row: player.nextRow++, song: pick});
  }
}
refill();

function positionNow() {
  const p = player.position + (player.playing ? (Date.now() - player.positionAt) / 1000 : 0);
  return player.current < 0 ? 0 : Math.min(p, library[player.current].length);
}

let endTimer = null;
function startSong(index) {
  if (player.current >= 0) player.history.push(player.current);
  player.current = index;
  player.position = 0;
  player.positionAt = Date.now();
  player.playing = true;
  refill();
  armEndTimer();
}
function armEndTimer() {
  clearTimeout(endTimer);
  if (player.current < 0 || !player.playing) return;
  const left = library[player.current].length - positionNow();
  endTimer = setTimeout(() => {
    const next = player.list.shift();
    startSong(next.song);
    changed();
  }, left * 1000);
}
armEndTimer();

function coverAddress(song) {
  return song.hasCover ? `/cover?file=${encodeURIComponent(song.file)}` : null;
}

function snapshot() {
  const song = player.current >= 0 ? library[player.current] : null;
  return JSON.stringify({
    type: 'state',
    playing: player.playing,
    song: song && {
      title: song.title, artist: song.artist, album: song.album, file: song.file, cover: coverAddress(song),
      length: song.length, position: positionNow(), ratings: song.ratings,
    },
    at: Date.now(),
    users: users.map((name, index) => ({index, name})).filter((u) => u.name !== ''),
    listener: player.listener,
    modes: modes.map((name, index) => ({index, name})),
    states: states.map((name, index) => ({index, name})),
    state: player.state,
    list: player.list.slice(0, 25).map(({row, song}) => ({
      row, title: library[song].title, artist: library[song].artist, album: library[song].album,
      file: library[song].file,
    })),
    listSize: player.list.length,
  });
}

function inRange(value, low, high) {
  return Number.isInteger(value) && value >= low && value <= high;
}

// Runs one action; returns [status, reply object].
function act(name, body) {
  const ok = [200, {ok: true}];
  const rowAt = () => player.list.findIndex((e) => e.row === body.row);
  switch (name) {
  case 'play-pause':
    player.position = positionNow();
    player.positionAt = Date.now();
    player.playing = !player.playing;
    armEndTimer();
    return ok;
  case 'skip':
    startSong(player.list.shift().song);
    return ok;
  case 'restart':
    player.position = 0;
    player.positionAt = Date.now();
    armEndTimer();
    return ok;
  case 'last-song': {
    if (player.history.length === 0) return [409, {error: 'There is no earlier song.'}];
    const back = player.history.pop();
    player.list.unshift({row: player.nextRow++, song: player.current});
    player.current = -1;
    startSong(back);
    return ok;
  }
  case 'rate': {
    if (!inRange(body.user, 0, 9) || !inRange(body.rating, 0, 10) || typeof body.file !== 'string')
      return [400, {error: 'A rating needs a user 0-9, a rating 0-10 and the song file.'}];
    if (player.current < 0 || library[player.current].file !== body.file)
      return [409, {error: 'That song is no longer playing.'}];
    library[player.current].ratings[body.user] = body.rating;
    return ok;
  }
  case 'remove':
  case 'play-now': {
    const at = rowAt();
    if (at < 0) return [404, {error: 'That song is no longer in the list.'}];
    const [entry] = player.list.splice(at, 1);
    if (name === 'play-now') startSong(entry.song);
    refill();
    return ok;
  }
  case 'play-next': {
    const index = library.findIndex((s) => s.file === body.file);
    if (index < 0) return [404, {error: 'That song is not in the table.'}];
    player.list.unshift({row: player.nextRow++, song: index});
    return ok;
  }
  case 'state':
  case 'user':
  case 'mode': {
    if (!inRange(body.index, 0, 9)) return [400, {error: 'The index must be 0-9.'}];
    if (name === 'state') player.state = body.index;
    if (name === 'user') player.listener = {user: body.index, mode: 0};
    if (name === 'mode') player.listener = {user: player.listener.user, mode: body.index};
    return ok;
  }
  default:
    return [404, {error: 'No such action.'}];
  }
}

function search(query) {
  const q = query.trim().toLowerCase();
  const songs = q === '' ? [] : library.filter((s) => `${s.title} ${s.artist} ${s.album}`.toLowerCase().includes(q));
  return JSON.stringify({
    songs: songs.slice(0, 50).map((s) => ({file: s.file, title: s.title, artist: s.artist, album: s.album})),
  });
}

// A made-up cover: a coloured square with the album's initial.
function cover(song) {
  const hue = crypto.createHash('sha1').update(song.album).digest()[0] * 360 / 256;
  const letter = song.album[0].replace(/[<>&]/g, '');
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">` +
         `<rect width="100" height="100" fill="hsl(${hue},45%,45%)"/>` +
         `<text x="50" y="66" font-size="48" text-anchor="middle" fill="white" font-family="sans-serif">${letter}</text>` +
         `</svg>`;
}

// ---- live updates -------------------------------------------------------

const sockets = new Set();

function frame(opcode, payload) {
  const len = payload.length;
  const head = len < 126 ? Buffer.from([0x80 | opcode, len])
                         : len < 65536 ? Buffer.from([0x80 | opcode, 126, len >> 8, len & 255])
                                       : Buffer.concat([Buffer.from([0x80 | opcode, 127]), bigLength(len)]);
  return Buffer.concat([head, payload]);
}
function bigLength(len) {
  const b = Buffer.alloc(8);
  b.writeBigUInt64BE(BigInt(len));
  return b;
}

let pushPending = false;
// Coalesces changes into one push per event-loop turn.
function changed() {
  if (pushPending) return;
  pushPending = true;
  setImmediate(() => {
    pushPending = false;
    const message = frame(1, Buffer.from(snapshot()));
    for (const s of sockets) s.write(message);
  });
}

function acceptLive(req, socket) {
  const key = req.headers['sec-websocket-key'];
  if (!key || !authorised(req) || !originOk(req)) {
    socket.destroy();
    return;
  }
  const accept = crypto.createHash('sha1').update(key + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
  socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
               `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
  socket.write(frame(1, Buffer.from(snapshot())));
  sockets.add(socket);
  let received = 0;
  socket.on('data', (chunk) => {
    // Client messages are ignored; a close frame is answered, and more than
    // a kilobyte in all closes the socket.
    received += chunk.length;
    if ((chunk[0] & 0x0f) === 8) {
      socket.end(frame(8, Buffer.alloc(0)));
    } else if (received > 1024) {
      socket.destroy();
    }
  });
  const forget = () => sockets.delete(socket);
  socket.on('close', forget);
  socket.on('error', forget);
}

// ---- HTTP ---------------------------------------------------------------

function sessionOf(req) {
  const m = /(?:^|;\s*)plinka_session=([0-9a-f]{64})(?:;|$)/.exec(req.headers.cookie || '');
  return m ? m[1] : null;
}
function authorised(req) {
  const s = sessionOf(req);
  return s !== null && sessions.has(s);
}
function originOk(req) {
  return req.headers.origin === undefined || req.headers.origin === `http://${req.headers.host}`;
}

function send(res, status, type, body, extra = {}) {
  res.writeHead(status, {'Content-Type': type, 'Cache-Control': 'no-store', ...extra});
  res.end(body);
}
function sendJson(res, status, value, extra) {
  send(res, status, 'application/json', typeof value === 'string' ? value : JSON.stringify(value), extra);
}
function pageFile(name) {
  return fs.readFileSync(path.join(pageDir, name));
}
function newSession() {
  const token = crypto.randomBytes(32).toString('hex');
  sessions.add(token);
  return {'Set-Cookie': `plinka_session=${token}; HttpOnly; SameSite=Strict; Path=/; Max-Age=31536000`};
}

const pageTypes = {
  '/remote.js': 'text/javascript; charset=utf-8',
  '/remote.css': 'text/css; charset=utf-8',
  '/help.html': 'text/html; charset=utf-8',
};

function readBody(req) {
  return new Promise((resolve) => {
    let text = '';
    req.setEncoding('utf8');
    req.on('data', (c) => {
      text += c;
    });
    req.on('end', () => resolve(text));
  });
}

async function handle(req, res) {
  const url = new URL(req.url, 'http://mock');
  if (!originOk(req)) return sendJson(res, 403, {error: 'Wrong origin.'});
  if (Number(req.headers['content-length'] || 0) > 4096) {
    sendJson(res, 413, {error: 'Too large.'}, {Connection: 'close'});
    return req.socket.destroySoon();
  }
  const pairPage = () => send(res, 401, 'text/html; charset=utf-8', pageFile('pair.html'));

  if (url.pathname === '/pair' && req.method === 'GET') {
    if (url.searchParams.get('t') !== pairToken) return pairPage();
    pairToken = crypto.randomBytes(16).toString('hex');
    return send(res, 303, 'text/plain', '', {Location: '/', ...newSession()});
  }
  if (url.pathname === '/pair' && req.method === 'POST') {
    let code = null;
    try {
      code = JSON.parse(await readBody(req)).code;
    } catch {
      return sendJson(res, 400, {error: 'The body is not JSON.'});
    }
    if (code !== pairCode) return sendJson(res, 401, {error: 'That code is wrong, used or expired.'});
    pairCode = newCode();
    process.stderr.write(`mock player: next pairing code ${pairCode}\n`);
    return sendJson(res, 200, {ok: true}, newSession());
  }

  if (!authorised(req)) {
    return url.pathname === '/' && req.method === 'GET' ? pairPage() : sendJson(res, 401, {error: 'Not paired.'});
  }

  if (req.method === 'GET') {
    if (url.pathname === '/') return send(res, 200, 'text/html; charset=utf-8', pageFile('index.html'));
    if (pageTypes[url.pathname]) return send(res, 200, pageTypes[url.pathname], pageFile(url.pathname.slice(1)));
    if (url.pathname === '/api/state') return sendJson(res, 200, snapshot());
    if (url.pathname === '/api/search') return sendJson(res, 200, search(url.searchParams.get('q') || ''));
    if (url.pathname === '/cover') {
      const song = library.find((s) => s.file === url.searchParams.get('file'));
      if (!song || !song.hasCover) return sendJson(res, 404, {error: 'No cover.'});
      return send(res, 200, 'image/svg+xml', cover(song));
    }
  }
  if (req.method === 'POST' && url.pathname.startsWith('/api/')) {
    let body;
    try {
      body = JSON.parse((await readBody(req)) || '{}');
    } catch {
      return sendJson(res, 400, {error: 'The body is not JSON.'});
    }
    if (typeof body !== 'object' || body === null || Array.isArray(body))
      return sendJson(res, 400, {error: 'The body must be a JSON object.'});
    const [status, reply] = act(url.pathname.slice(5), body);
    if (status === 200) changed();
    return sendJson(res, status, reply);
  }
  return sendJson(res, 404, {error: 'Not found.'});
}

const server = http.createServer((req, res) => {
  handle(req, res).catch((e) => {
    process.stderr.write(`mock player: ${e.stack}\n`);
    if (!res.headersSent) sendJson(res, 500, {error: 'Mock failure.'});
  });
});
server.on('upgrade', (req, socket) => {
  if (new URL(req.url, 'http://mock').pathname === '/live') acceptLive(req, socket);
  else socket.destroy();
});
server.listen(wantedPort, host, () => {
  process.stdout.write(JSON.stringify({port: server.address().port, code: pairCode, token: pairToken}) + '\n');
});
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    for (const s of sockets) s.destroy();
    server.close(() => process.exit(0));
    setTimeout(() => process.exit(0), 500).unref();
  });
}
