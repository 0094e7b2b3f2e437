// The saved game in the browser survives a tab closed in the middle of a commit: the page makes a
// commit of many values, the tab is closed at a moment of the table (as the commit goes to
// IndexedDB, while it is written there, after), the game is opened again in the same profile,
// and the store holds either the commit before or this one, whole, never damaged.
//
//   node tests/web/durability.mjs SITE_DIR COIN_SERVER
import {launchChromium, sleep, startCoinServer} from "./browser.mjs";

const [site, serverBinary] = process.argv.slice(2);
if (!site || !serverBinary) {
  console.error("usage: durability.mjs SITE_DIR COIN_SERVER");
  process.exit(2);
}

// When the tab goes, in ms after the commit's call returned (0: before its IndexedDB
// transaction has started).
const moments = [0, 1, 3, 8, 20, 60, 250];
const kValues = 300;

const {server, url} = await startCoinServer(serverBinary, site);
const browser = await launchChromium();
const failures = [];
const check = (ok, what) => {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures.push(what);
};

// The game opened again. A tab just closed lets go of its hold on the save a moment later (its
// process ends first): until then the new one is a second tab, which a player reloads.
async function open(context) {
  for (let attempt = 0; ; ++attempt) {
    const page = await context.newPage();
    const log = [];
    page.on("console", (message) => log.push(message.text()));
    await page.setViewport({width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true});
    await page.goto(url);
    await page.waitForFunction(
      () => window.lumetideFirstFrameAt !== undefined || !document.getElementById("stop").hidden,
      {timeout: 60000});
    if (await page.evaluate(() => Module.lumetideHoldsSave === true) || attempt >= 10) {
      return {page, log};
    }
    await page.close();
    await sleep(500);
  }
}

const read = (page) => page.evaluate((count) => {
  const values = [];
  for (let i = 0; i < count; ++i) {
    values.push(Module.ccall("lumetide_probe_int", "number", ["string"], ["webprobe_" + i]));
  }
  return values;
}, kValues);

try {
  const context = await browser.createBrowserContext();
  let {page} = await open(context);
  // The first commit, waited for until IndexedDB has it.
  await page.evaluate((count) => {
    Module._lumetide_probe_commit(count, 1);
  }, kValues);
  await page.waitForFunction(() => Module.lumetideSaveSyncs > 0, {timeout: 10000});
  let committed = 1;
  for (const moment of moments) {
    const next = committed + 1;
    // The commit, then the tab closed (no unload handlers run) after `moment` ms.
    const closing = page.evaluate((count, value) => {
      Module._lumetide_probe_commit(count, value);
    }, kValues, next).then(() => sleep(moment)).then(() => page.close({runBeforeUnload: false}));
    await closing.catch(() => {});
    const again = await open(context);
    page = again.page;
    await sleep(300);
    const values = await read(page);
    const whole = values.every((v) => v === values[0]);
    const known = values[0] === committed || values[0] === next;
    const damaged = again.log.some((line) => /damaged|moved aside|salvag/i.test(line));
    check(whole && known && !damaged,
          `tab closed ${moment} ms after a commit of ${kValues} values: reopened with ` +
          `${whole ? "every value " + values[0] : "mixed values"} (before ${committed}, after ${next})` +
          (damaged ? ", the store found damage" : ""));
    // The next round starts from what was read back, which IndexedDB holds.
    if (whole && known) committed = values[0];
  }
  await context.close();
} finally {
  await browser.close();
  server.kill("SIGTERM");
}
console.log(failures.length === 0 ? "web durability: all passed" : `web durability: ${failures.length} failure(s)`);
process.exit(failures.length === 0 ? 0 : 1);
