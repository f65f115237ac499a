// Drives the household remote's page in a real headless chromium, the way a
// listener would on a phone: pairs with the six-digit code, skips a song,
// rates the song playing as a chosen user, searches and puts a song next, and
// takes a screenshot at phone width.
//
// Usage:
//   node browser_check.mjs --url http://127.0.0.1:PORT --code 123456 --screenshot out.png
//        [--user Two] [--search text] [--wide-screenshot wide.png] [--check-reconnect]
//
// --user defaults to "Two"; --search defaults to the artist of the song playing.
// --wide-screenshot also takes one at 1280 px. --check-reconnect finally takes
// the browser offline and back and waits for the page's "gone away" banner to
// show and to go.
//
// Prints one JSON line on stdout and exits 0 when every step worked:
//   {"paired":true,"pairStatus":401,"titleBefore":..,"titleAfter":..,"user":"Two","rated":7,
//    "search":..,"playNextFile":..,"screenshot":..,"reconnected":true|null,"consoleErrors":[..]}
// On a failure it prints {"failedStep":..,"error":..} and exits 1. It exits 77
// when chromium or puppeteer-core is missing, so that a caller can skip.
// Every wait gives up after 10 seconds (the reconnection after 20, as the page
// waits longer between its later tries), and the whole run after two minutes.

import fs from 'node:fs';
import path from 'node:path';

const stepTimeout = 10000;
const chromium = process.env.PLINKA_CHROMIUM || '/usr/bin/chromium';

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const flag = (name) => process.argv.includes(name);

const url = option('--url');
const code = option('--code');
const screenshot = option('--screenshot');
const wideScreenshot = option('--wide-screenshot');
const userName = option('--user', 'Two');
let searchText = option('--search');

if (!url || !code || !screenshot) {
  process.stderr.write('usage: node browser_check.mjs --url http://HOST:PORT --code 123456 --screenshot out.png ' +
                       '[--user Two] [--search text] [--wide-screenshot wide.png] [--check-reconnect]\n');
  process.exit(2);
}

function skip(why) {
  process.stderr.write(`browser check skipped: ${why}\n`);
  process.exit(77);
}

if (!fs.existsSync(chromium)) skip(`no browser at ${chromium} (install the chromium package)`);
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch (e) {
  skip('puppeteer-core is not installed (run: npm ci --prefix tests/remote)');
}

const result = {paired: false};
let step = 'start';
let browser = null;

async function fail(error) {
  process.stdout.write(JSON.stringify({failedStep: step, error: String(error && error.message || error)}) + '\n');
  process.stderr.write(`browser check failed at "${step}": ${error && error.stack || error}\n`);
  if (browser) await browser.close().catch(() => {});
  process.exit(1);
}

// The last line of defence against a hang: no run takes two minutes.
setTimeout(() => fail(new Error('the whole check took over two minutes')), 120000).unref();

try {
  step = 'launch chromium';
  const args = ['--disable-gpu', '--disable-dev-shm-usage', '--no-first-run', '--no-default-browser-check'];
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({executablePath: chromium, headless: true, args, timeout: 30000});
  const page = await browser.newPage();
  page.setDefaultTimeout(stepTimeout);
  page.setDefaultNavigationTimeout(stepTimeout);
  await page.setViewport({width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true});

  // Uncaught errors in the page, and refusals by its security policy, fail
  // the check; other console errors (such as the 401 of the pairing page) are
  // reported.
  const pageErrors = [];
  const consoleErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e.message || e)));
  page.on('console', (m) => {
    if (m.type() === 'error') consoleErrors.push(m.text());
  });
  const checkPage = () => {
    const refused = consoleErrors.filter((t) => /Content Security Policy/i.test(t));
    if (pageErrors.length > 0 || refused.length > 0)
      throw new Error(`errors in the page: ${JSON.stringify(pageErrors.concat(refused))}`);
  };

  step = 'open the pairing form';
  const first = await page.goto(url, {waitUntil: 'domcontentloaded'});
  result.pairStatus = first ? first.status() : null;
  await page.waitForSelector('#code');
  await page.waitForSelector('#pair');

  step = 'pair with the code';
  await page.type('#code', code);
  try {
    await Promise.all([page.waitForNavigation({waitUntil: 'domcontentloaded'}), page.click('#pair')]);
  } catch (e) {
    const said = await page.$eval('#message', (m) => m.textContent).catch(() => '');
    throw new Error(said ? `the pairing form said: ${said}` : e.message);
  }
  await page.waitForSelector('body[data-ready="1"]');
  result.paired = true;
  checkPage();

  const nowPlaying = () => page.$eval('#title', (t) => ({title: t.textContent, file: t.dataset.file || ''}));

  step = 'skip';
  const before = await nowPlaying();
  result.titleBefore = before.title;
  await page.click('button[data-action="skip"]');
  await page.waitForFunction((file) => document.getElementById('title').dataset.file !== file, {}, before.file);
  const after = await nowPlaying();
  result.titleAfter = after.title;
  result.fileAfter = after.file;

  step = `choose the user "${userName}"`;
  const value = await page.$$eval('#who option', (options, name) => {
    const o = options.find((x) => x.value !== '' && x.textContent === name);
    return o ? o.value : null;
  }, userName);
  if (value === null) throw new Error(`"Who are you?" offers no user named "${userName}"`);
  await page.select('#who', value);
  result.user = userName;

  step = 'rate 7';
  await page.waitForSelector('button[data-rating="7"]:not([disabled])');
  await page.click('button[data-rating="7"]');
  await page.waitForSelector('button[data-rating="7"][aria-pressed="true"]');
  const highlighted = await page.$$eval('#rating button[aria-pressed="true"]', (bs) => bs.map((b) => b.dataset.rating));
  if (highlighted.length !== 1) throw new Error(`ratings highlighted: ${JSON.stringify(highlighted)}`);
  result.rated = Number(highlighted[0]);

  step = 'search';
  if (searchText === undefined) {
    searchText = await page.$eval('#artist', (a) => a.textContent);
    if (searchText === '') searchText = result.titleAfter;
  }
  result.search = searchText;
  await page.type('#search', searchText);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#results button[data-play-next]');

  step = 'play next';
  const file = await page.$eval('#results button[data-play-next]', (b) => b.dataset.playNext);
  await page.click('#results button[data-play-next]');
  await page.waitForFunction((f) => {
    const first = document.querySelector('#list li');
    return first !== null && first.dataset.file === f;
  }, {}, file);
  result.playNextFile = file;
  checkPage();

  step = 'screenshot at phone width';
  fs.mkdirSync(path.dirname(path.resolve(screenshot)), {recursive: true});
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({path: screenshot, fullPage: true});
  result.screenshot = path.resolve(screenshot);

  if (wideScreenshot) {
    step = 'screenshot at 1280 px';
    // A second tab, since switching the first one out of phone mode reloads it.
    const wide = await browser.newPage();
    wide.setDefaultTimeout(stepTimeout);
    await wide.setViewport({width: 1280, height: 900, deviceScaleFactor: 1});
    await wide.goto(url, {waitUntil: 'domcontentloaded'});
    await wide.waitForSelector('body[data-ready="1"]');
    fs.mkdirSync(path.dirname(path.resolve(wideScreenshot)), {recursive: true});
    await wide.screenshot({path: wideScreenshot, fullPage: true});
    await wide.close();
    result.wideScreenshot = path.resolve(wideScreenshot);
  }

  result.reconnected = null;
  if (flag('--check-reconnect')) {
    // The page's live socket is closed under it, as when the player goes
    // away; the page must say so and come back by itself. (Going offline
    // with the browser's network emulation instead can hold back the
    // socket's closing handshake, and then its close, for good.)
    step = 'lose the player and see the banner';
    // The banner may come and go quickly when the player answers at once:
    // every showing is noted as it happens.
    await page.evaluate(() => {
      const banner = document.getElementById('banner');
      window.bannerShown = !banner.hidden;
      new MutationObserver(() => {
        if (!banner.hidden) window.bannerShown = true;
      }).observe(banner, {attributes: true});
    });
    const sockets = await page.queryObjects(await page.evaluateHandle(() => WebSocket.prototype));
    const closed = await page.evaluate((all) => {
      const open = all.filter((ws) => ws.readyState === WebSocket.OPEN);
      for (const ws of open) ws.close();
      return open.length;
    }, sockets);
    if (closed === 0) throw new Error('the page has no live socket');
    await page.waitForFunction(() => window.bannerShown === true);
    step = 'come back and see the banner go';
    // The page retries with a growing pause; the first tries come within seconds.
    await page.waitForSelector('#banner[hidden]', {timeout: 20000});
    result.reconnected = true;
  }

  checkPage();
  result.consoleErrors = consoleErrors;
  await browser.close();
  process.stdout.write(JSON.stringify(result) + '\n');
  process.exit(0);
} catch (e) {
  await fail(e);
}
