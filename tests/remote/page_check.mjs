// Checks the remote page's own behaviour in a headless chromium against the
// stand-in player (mock_player.mjs), which this script starts and stops
// itself: the pairing form's refusals, song texts shown as text and never as
// markup, no sideways scrolling on a phone, a refused action's reason shown to the listener, the chosen user
// kept over a reload, pause freezing the progress bar, the placeholder for a song without a cover, and a player that
// goes away and comes back having forgotten the phone sending it to pairing.
//
// Usage: node page_check.mjs
// Prints one JSON line {"passed":[..]} and exits 0, or {"failedStep":..,"error":..}
// and exits 1; exits 77 when chromium or puppeteer-core is missing.

import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const chromium = process.env.PLINKA_CHROMIUM || '/usr/bin/chromium';
const code = '246810';
const phoneWidth = 360;

function skip(why) {
  process.stderr.write(`page check skipped: ${why}\n`);
  process.exit(77);
}
if (!fs.existsSync(chromium)) skip(`no browser at ${chromium} (install the chromium package)`);
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch (e) {
  skip('puppeteer-core is not installed (run: npm ci --prefix tests/remote)');
}

let step = 'start';
let browser = null;
let mock = null;
const passed = [];

async function fail(error) {
  process.stdout.write(JSON.stringify({failedStep: step, error: String(error && error.message || error)}) + '\n');
  process.stderr.write(`page check failed at "${step}": ${error && error.stack || error}\n`);
  if (mock) mock.kill();
  if (browser) await browser.close().catch(() => {});
  process.exit(1);
}
setTimeout(() => fail(new Error('the whole check took over two minutes')), 120000).unref();

// Starts the stand-in player and resolves with what it prints: {port, code, token}.
function startMock(port) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(here, 'mock_player.mjs'), '--port', String(port), '--code', code],
                        {stdio: ['ignore', 'pipe', 'inherit']});
    mock = child;
    child.once('error', reject);
    child.once('exit', (status) => reject(new Error(`the stand-in player ended (${status})`)));
    readline.createInterface({input: child.stdout}).once('line', (line) => resolve(JSON.parse(line)));
  });
}
function stopMock() {
  return new Promise((resolve) => {
    mock.removeAllListeners('exit');
    mock.once('exit', () => resolve());
    mock.kill('SIGTERM');
  });
}

const check = (ok, what) => {
  if (!ok) throw new Error(what);
};

try {
  step = 'start the stand-in player and chromium';
  const first = await startMock(0);
  const url = `http://127.0.0.1:${first.port}`;
  const args = ['--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'];
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({executablePath: chromium, headless: true, args, timeout: 30000});
  const page = await browser.newPage();
  page.setDefaultTimeout(10000);
  await page.setViewport({width: phoneWidth, height: 740, deviceScaleFactor: 1, isMobile: true, hasTouch: true});
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e.message || e)));
  page.on('console', (m) => {
    if (m.type() === 'error' && /Content Security Policy/i.test(m.text())) pageErrors.push(m.text());
  });

  step = 'a used or unknown pairing link says so and offers the code form';
  await page.goto(`${url}/pair?t=0123456789abcdef`);
  await page.waitForSelector('#used:not([hidden])');
  passed.push('used link');

  step = 'a wrong code or a short one is refused with a reason';
  for (const wrong of ['123', '000000']) {
    await page.$eval('#code', (i) => {
      i.value = '';
    });
    await page.type('#code', wrong);
    await page.click('#pair');
    await page.waitForFunction(() => document.getElementById('message').textContent !== '');
    check(await page.$('#code') !== null, `the code ${wrong} left the pairing form`);
    await page.$eval('#message', (m) => {
      m.textContent = '';
    });
  }
  passed.push('wrong code');

  step = 'the right code pairs';
  await page.$eval('#code', (i) => {
    i.value = '';
  });
  await page.type('#code', code);
  await Promise.all([page.waitForNavigation(), page.click('#pair')]);
  await page.waitForSelector('body[data-ready="1"]');
  passed.push('pairing');

  step = 'song texts are shown as text, never as markup';
  await page.type('#search', 'Bold');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#results li');
  const shown = await page.$eval('#results .song-title', (t) => ({text: t.textContent, elements: t.children.length}));
  check(shown.text === '<b>Bold</b> & "quoted" \'title\' <script>x</script>' && shown.elements === 0,
        `the title was shown as ${JSON.stringify(shown)}`);
  check(await page.$$eval('main b, main script', (found) => found.length) === 0, 'markup from a title reached the page');
  // Put next and played, it shows the same way as the song playing.
  await page.click('#results button[data-play-next]');
  await page.waitForFunction(() => document.querySelector('#list li').dataset.file.includes('<b>Bold</b>'));
  await page.click('#list li button[data-action="play-now"]');
  await page.waitForFunction(() => document.getElementById('title').textContent.startsWith('<b>Bold</b>'));
  check(await page.$eval('#title', (t) => t.children.length) === 0, 'the playing title holds elements');
  passed.push('escaping');

  step = 'a long unbroken title does not widen the page past a phone screen';
  await page.$eval('#search', (i) => {
    i.value = '';
  });
  await page.type('#search', 'Thelongestword');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('#results .song-title')?.textContent.startsWith('Thelongest'));
  await page.click('#results button[data-play-next]');
  await page.waitForFunction(() => document.querySelector('#list li').dataset.file.includes('Thelongest'));
  await page.click('#list li button[data-action="play-now"]');
  await page.waitForFunction(() => document.getElementById('title').textContent.startsWith('Thelongest'));
  // A phone widens its layout to fit what sticks out, so the page's width is
  // compared with the screen's, not with the window's.
  const wide = await page.evaluate(() => document.documentElement.scrollWidth);
  check(wide <= phoneWidth, `the page is ${wide} px wide on a ${phoneWidth} px screen`);
  passed.push('narrow screen');

  step = 'a refused action shows the player\'s reason';
  await page.select('#who', '1');
  await page.setRequestInterception(true);
  const staleRating = (request) => {
    // As if the song had changed on the way: the player answers 409.
    if (request.url().endsWith('/api/rate')) {
      const body = JSON.parse(request.postData());
      request.continue({postData: JSON.stringify({...body, file: '/music/not playing.mp3'})});
    } else {
      request.continue();
    }
  };
  page.on('request', staleRating);
  await page.click('button[data-rating="4"]');
  await page.waitForSelector('#notice:not([hidden])');
  const notice = await page.$eval('#notice', (n) => n.textContent);
  check(/no longer playing/.test(notice), `the notice read "${notice}"`);
  check(await page.$('#rating button[aria-pressed="true"]') === null, 'a refused rating is shown as given');
  page.off('request', staleRating);
  await page.setRequestInterception(false);
  passed.push('refused action');

  step = 'the phone remembers who uses it';
  await page.reload();
  await page.waitForSelector('body[data-ready="1"]');
  check(await page.$eval('#who', (w) => w.value) === '1', '"Who are you?" was forgotten on reload');
  check(await page.$('button[data-rating="4"]:not([disabled])') !== null, 'rating is not offered after a reload');
  passed.push('who remembered');

  step = 'pause freezes the progress bar and the button says Play';
  await page.click('button[data-action="play-pause"]');
  await page.waitForFunction(() => document.getElementById('play-pause-text').textContent === 'Play');
  const frozen = await page.$eval('#elapsed', (e) => e.textContent);
  await new Promise((r) => setTimeout(r, 1600));
  check(await page.$eval('#elapsed', (e) => e.textContent) === frozen, 'the position moved while paused');
  await page.click('button[data-action="play-pause"]');
  await page.waitForFunction(() => document.getElementById('play-pause-text').textContent === 'Pause');
  passed.push('pause');

  step = 'a song without a cover shows the placeholder';
  // The stand-in player gives no cover to its songs numbered 02, 06, 10, ...
  const bare = await page.$$eval('#list li', (items) => {
    const item = items.find((li) => (Number(/\/(\d\d) /.exec(li.dataset.file)[1]) - 1) % 4 === 1);
    return item ? item.dataset.row : null;
  });
  check(bare !== null, 'no song without a cover in the list');
  await page.click(`#list li[data-row="${bare}"] button[data-action="play-now"]`);
  await page.waitForSelector('#cover[hidden]');
  await page.waitForSelector('#no-cover:not([hidden])');
  passed.push('no cover');

  step = 'the player goes away: the banner shows';
  await stopMock();
  await page.waitForSelector('#banner:not([hidden])');
  passed.push('gone away');

  step = 'the player comes back without this phone\'s session: the pairing form shows';
  await startMock(first.port);
  await page.waitForSelector('#code', {timeout: 20000});
  passed.push('back, unpaired');

  check(pageErrors.length === 0, `errors in the page: ${JSON.stringify(pageErrors)}`);
  await browser.close();
  await stopMock();
  process.stdout.write(JSON.stringify({passed}) + '\n');
  process.exit(0);
} catch (e) {
  await fail(e);
}
