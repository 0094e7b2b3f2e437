// The browser game as an installed app, in Debian's Chromium against the real coin server on
// loopback serving a copy of the build: Chromium finds it installable; after one visit it
// starts and plays with the server gone and the network off, the coins' requests ending in
// the game's own alert; back online they pass; a new build served while the game plays is
// fetched in the background, the game plays on, the next start runs it and the old build's
// cache is gone; a notched phone keeps the game inside its safe area; the back gesture is the
// back key; the saved game written out and brought into a fresh profile is the same game, and
// a damaged or foreign file brought in changes nothing.
//
//   node tests/web/app.mjs SITE_DIR COIN_SERVER [--shots DIR]
import {execFileSync, spawn} from "node:child_process";
import {appendFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {dirname, join} from "node:path";
import {createInterface} from "node:readline";
import {fileURLToPath} from "node:url";

import {launchChromium, sleep} from "./browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const [builtSite, serverBinary, ...rest] = process.argv.slice(2);
const shotsAt = rest.indexOf("--shots");
const shots = shotsAt >= 0 ? rest[shotsAt + 1] : undefined;
if (!builtSite || !serverBinary) {
  console.error("usage: app.mjs SITE_DIR COIN_SERVER [--shots DIR]");
  process.exit(2);
}
if (shots) mkdirSync(shots, {recursive: true});

const work = mkdtempSync(join(tmpdir(), "lumetide-app-"));
const site = join(work, "site");
cpSync(builtSite, site, {recursive: true});
const stamp = () => execFileSync("cmake", ["-DSITE=" + site, "-DTEMPLATE=" + join(here, "../../hosts/web/app/sw.js.in"),
                                           "-P", join(here, "../../hosts/web/app/Stamp.cmake")]);
const versionOf = () => /const VERSION = "([0-9a-f]+)"/.exec(readFileSync(join(site, "sw.js"), "utf8"))[1];

const failures = [];
function check(ok, what) {
  const line = (ok ? "ok   " : "FAIL ") + what;
  console.log(line);
  if (!ok) failures.push(line);
  return ok;
}
async function waitFor(predicate, timeoutMs, stepMs = 250) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    // A page that starts again (a new build taken) has no context for a moment.
    if (await predicate().catch(() => false)) return true;
    await sleep(stepMs);
  }
  return false;
}

// The coin server on loopback (a given port to come back on), its database kept across starts.
async function startServer(listen) {
  const server = spawn(serverBinary, ["--listen", listen, "--db", "sqlite:" + join(work, "coins.db"),
                                      "--development", "--web-root", site], {stdio: ["ignore", "pipe", "ignore"]});
  const lines = createInterface({input: server.stdout});
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the coin server did not start")), 20000);
    lines.on("line", (line) => {
      const found = /^listening on (\S+)/.exec(line);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    server.on("exit", (code) => reject(new Error("the coin server left with " + code)));
  });
  return {server, address};
}
async function stopServer(server) {
  const gone = new Promise((resolve) => server.once("exit", resolve));
  server.kill("SIGTERM");
  await gone;
}

// The phone's taps, in design units of the 639-wide design (y from the top).
const kNarrowWidth = 639;
const layout = (page) => page.evaluate(() => [0, 1, 2, 3, 4].map((i) => Module._lumetide_probe_layout(i)));
const probeInt = (page, key) => page.evaluate((k) => Module.ccall("lumetide_probe_int", "number", ["string"], [k]), key);
const probeText = (page, key) => page.evaluate((k) => Module.ccall("lumetide_probe_text", "string", ["string"], [k]), key);
const dialog = (page) => page.evaluate(() => Module.ccall("lumetide_probe_dialog", "string", [], []));
// The page's alert (an HTML dialog) when one is open, else the host's dialog in the canvas.
const alertText = (page) => page.evaluate(() => {
  const open = document.getElementById("alert-dialog");
  return open && open.open ? document.getElementById("alert-message").textContent : "";
}).then(async (text) => text || dialog(page));
async function answerOk(page) {
  if (await page.$("#alert-dialog[open]")) await page.click("#alert-ok");
  else await tap(page, {x: 195, y: 451});
}
async function at(page, x, y, edge = "centre") {
  const [width, , scale, left, top] = await layout(page);
  const dx = edge === "right" ? width - (kNarrowWidth - x) : edge === "centre" ? width / 2 + (x - kNarrowWidth / 2) : x;
  return {x: left + dx * scale, y: top + y * scale};
}
const tap = async (page, point) => page.touchscreen.tap(point.x, point.y);
async function swipe(page, from, to) {
  await page.touchscreen.touchStart(from.x, from.y);
  for (let i = 1; i <= 10; ++i) {
    await page.touchscreen.touchMove(from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10);
    await sleep(16);
  }
  await page.touchscreen.touchEnd();
}
const started = (page) => waitFor(() => page.evaluate(() => window.lumetideFirstFrameAt !== undefined), 60000);
const shot = async (page, name) => shots && page.screenshot({path: join(shots, "app-" + name + ".png")});

// A new game up to the main scene: the opening skipped, a name given, the help, the first
// story and the diary closed.
async function newGame(page) {
  await sleep(2500);
  await tap(page, {x: 195, y: 500});
  const named = await waitFor(async () => {
    if (await page.$("#name-dialog[open]")) return true;
    await tap(page, await at(page, 569, 50, "right"));
    return false;
  }, 20000, 700);
  if (!named) return false;
  await page.type("#name-input", "ルメ");
  await page.click("#name-ok");
  await sleep(1200);
  for (let i = 0; i < 3; ++i) {
    await swipe(page, await at(page, 532, 568), await at(page, 118, 568));
    await sleep(700);
  }
  await tap(page, await at(page, 589, 133));
  await sleep(1500);
  await tap(page, await at(page, 319.5, 687));
  await sleep(1500);
  for (let i = 0; i < 8; ++i) {
    await tap(page, await at(page, 499, 663));
    await sleep(500);
  }
  await tap(page, await at(page, 578, 448));
  await sleep(1000);
  await tap(page, await at(page, 588, 132));
  await sleep(1000);
  return true;
}
// Taps over the field until a food is eaten: true when the EXP moved.
async function feed(page) {
  const before = await probeInt(page, "OUIK");
  const [width] = await layout(page);
  return waitFor(async () => {
    for (let yUp = 370; yUp <= 770; yUp += 60) {
      for (let x = 100; x <= 540; x += 55) await tap(page, await at(page, x * width / kNarrowWidth, 1136 - yUp));
      if ((await probeInt(page, "OUIK")) > before) return true;
    }
    return false;
  }, 40000, 500);
}
const cacheNames = (page) => page.evaluate(() => caches.keys());
// The music a build's cache holds (cached as it is first played).
const cachedMusic = (page, name) => page.evaluate(async (cacheName) =>
  (await (await caches.open(cacheName)).keys()).map((request) => new URL(request.url).pathname)
    .filter((path) => path.includes("/Sounds/bgm/")), name);

let {server, address} = await startServer("127.0.0.1:0");
const url = "http://" + address + "/";
const browser = await launchChromium();
try {
  // Installed apps live in an ordinary profile (an incognito one cannot install).
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.log("  page error: " + error.message));
  await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  const cdp = await page.createCDPSession();
  await page.goto(url);
  check(await started(page), "the first visit draws the title");
  const v1 = versionOf();
  check(await waitFor(() => page.evaluate(() => navigator.serviceWorker.controller !== null), 30000) &&
          (await cacheNames(page)).includes("lumetide-" + v1),
        "the service worker keeps the build (lumetide-" + v1 + ") and serves the page");
  let errors = [];
  await waitFor(async () => {
    errors = (await cdp.send("Page.getInstallabilityErrors")).installabilityErrors;
    return errors.length === 0;
  }, 20000, 1000);
  check(errors.length === 0, "Chromium finds the app installable " + JSON.stringify(errors));
  const manifest = await cdp.send("Page.getAppManifest");
  check(manifest.errors.length === 0, "the manifest parses without errors " + JSON.stringify(manifest.errors));
  check(await newGame(page), "a new game reaches the main scene");
  check(await feed(page), "a food is eaten online");
  const saved = {stage: await probeInt(page, "O7ES"), exp: await probeInt(page, "OUIK")};

  // Offline: the server gone and the network off, the game starts from the worker's cache.
  await stopServer(server);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", {offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
  await page.reload();
  check(await started(page), "offline, the page starts again and draws the title");
  check((await probeInt(page, "OUIK")) === saved.exp, "offline, the saved game is there");
  let alert = "";
  await waitFor(async () => /接続できません/.test(alert = await alertText(page)), 20000, 500);
  check(/接続できません/.test(alert), "offline, the coins' request ends in the game's alert: " + JSON.stringify(alert));
  await shot(page, "offline-alert");
  // The game asks again, as the phone does, until the server answers.
  await answerOk(page);
  await sleep(1500);
  check(/接続できません/.test(await alertText(page)), "offline, its OK asks the coin server again and is refused again");

  // Back online: the next request passes, the alert goes and the game plays on.
  await cdp.send("Network.emulateNetworkConditions", {offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
  ({server} = await startServer(address));
  await answerOk(page);
  check(await waitFor(async () => !/接続できません/.test(await alertText(page)), 15000),
        "back online, the next request passes and the alert goes");
  await sleep(1500);
  // The advertising stand-in's notice over the title, if it came, is closed; then the title.
  if ((await alertText(page)) !== "") await tap(page, await at(page, 319.5, 687));
  await sleep(1000);
  await tap(page, {x: 195, y: 600});
  await sleep(2500);
  check(await feed(page), "back online, the main scene plays (a food is eaten)");

  // A new build served while the game plays (its music the same).
  const music = await cachedMusic(page, "lumetide-" + versionOf());
  appendFileSync(join(site, "page.js"), "\nwindow.lumetideTestBuild = 2;\n");
  stamp();
  const v2 = versionOf();
  await page.evaluate(() => window.lumetideApp.registration.update());
  check(await waitFor(() => page.evaluate(() => window.lumetideApp.registration.waiting !== null), 60000),
        "the new build (lumetide-" + v2 + ") is fetched whole in the background");
  const carried = await cachedMusic(page, "lumetide-" + v2);
  check(music.length > 0 && music.every((path) => carried.includes(path)),
        "the music the old build cached is in the new build's cache before it runs " +
          JSON.stringify({old: music, now: carried}));
  check(await page.evaluate(() => window.lumetideTestBuild === undefined) && await feed(page),
        "the game plays on in the old build meanwhile");
  // Another page of the game opened now starts on the old build too: the game in play keeps it.
  const second = await browser.newPage();
  await second.goto(url);
  await second.evaluate(() => window.lumetideApp.beforeGame);
  await sleep(1000);
  check(await second.evaluate(() => window.lumetideTestBuild === undefined) &&
          await page.evaluate(() => window.lumetideTestBuild === undefined),
        "a second page opened meanwhile keeps the old build");
  await second.close();
  await sleep(500);
  await page.reload();
  check(await started(page), "the next start draws the title");
  check(await waitFor(() => page.evaluate(() => window.lumetideTestBuild === 2 && window.lumetideFirstFrameAt !== undefined), 30000),
        "the next start runs the new build");
  // The new worker takes over once the old one is idle (Chromium: up to half a minute after
  // the game's last request to it), with the game under way: the page is not started again.
  const firstFrame = await page.evaluate(() => window.lumetideFirstFrameAt);
  let names = [];
  await waitFor(async () => {
    names = await cacheNames(page);
    return names.length === 1 && names[0] === "lumetide-" + v2;
  }, 60000, 1000);
  check(names.length === 1 && names[0] === "lumetide-" + v2, "the old build's cache is gone " + JSON.stringify(names));
  check(await page.evaluate(() => window.lumetideApp.registration.waiting === null &&
                                  navigator.serviceWorker.controller !== null) &&
          (await page.evaluate(() => window.lumetideFirstFrameAt)) === firstFrame,
        "the new worker took over without starting the game again");
  await page.close();

  // A phone with a notch and a home indicator (insets emulated): the canvas, and so every
  // button, inside the safe area; the page's own background around it to the screen's edges.
  const notched = await browser.newPage();
  await notched.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  const notchedCdp = await notched.createCDPSession();
  const insets = {top: 47, bottom: 34, left: 0, right: 0};
  await notchedCdp.send("Emulation.setSafeAreaInsetsOverride", {insets});
  await notched.goto(url);
  check(await started(notched), "the notched phone draws the title");
  await sleep(2000);
  const box = await notched.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    const page = document.scrollingElement;
    return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, canvasWidth: document.getElementById("canvas").width,
            scrolls: page.scrollHeight > innerHeight || page.scrollWidth > innerWidth,
            background: getComputedStyle(document.documentElement).backgroundColor};
  });
  check(box.top >= insets.top && box.bottom <= 844 - insets.bottom && box.left >= 0 && box.right <= 390 &&
          box.bottom - box.top >= 844 - insets.top - insets.bottom - 1 && box.canvasWidth === 1170,
        "the game (all its buttons) lies inside the safe area, at the full pixel size " + JSON.stringify(box));
  check(!box.scrolls && box.background === "rgb(0, 0, 0)",
        "the page does not scroll and its background (the game's bands) reaches the edges");
  await shot(notched, "notched-title");

  // Back: in the main scene it opens the exit dialog; in the dialog it does what the phone's
  // back does there (closes it); the game plays on.
  await tap(notched, {x: 195, y: 600});
  await sleep(2500);
  // The advertising stand-in's card at the main scene's start: back closes it, as it does a popup.
  for (let i = 0; i < 3 && (await dialog(notched)) !== ""; ++i) {
    await notched.evaluate(() => history.back());
    await sleep(1200);
  }
  check((await dialog(notched)) === "", "back closes the card over the main scene");
  await notched.evaluate(() => history.back());
  let exit = "";
  await waitFor(async () => /終了しますか/.test(exit = await dialog(notched)), 5000);
  check(/終了しますか/.test(exit), "back in the main scene opens the exit dialog " + JSON.stringify(exit));
  await shot(notched, "notched-exit");
  await notched.evaluate(() => history.back());
  check(await waitFor(async () => (await dialog(notched)) === "", 5000) &&
          await notched.evaluate(() => document.getElementById("stop").hidden),
        "back in the exit dialog closes it and the game stays");
  await shot(notched, "notched-main");
  check(await feed(notched), "the main scene plays on after back was pressed");

  // The saved game written out here and brought into a fresh profile (another device).
  const diaryKeys = ["O7ES", "OUIK", "OTYR_1", "OR12_1"];
  const gameOf = async (p) => ({name: await probeText(p, "CHARANAME"),
                               values: await Promise.all(diaryKeys.map((k) => probeInt(p, k)))});
  await sleep(1000);
  const here = await gameOf(notched);
  const bytes = await notched.evaluate(() => Array.from(window.lumetideApp.exportSave() || []));
  check(bytes.length > 0 && here.name === "ルメ", `the saved game is written out (${bytes.length} bytes)`);
  const other = await launchChromium();
  try {
    const fresh = await other.newPage();
    await fresh.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
    await fresh.goto(url);
    check(await started(fresh), "a fresh profile draws the title");
    const damaged = bytes.slice();
    for (let i = 100; i < damaged.length; i += 2) damaged[i] = 0x5a;
    const refused = [];
    for (const [what, file] of [["a damaged copy", damaged], ["half of it", bytes.slice(0, bytes.length >> 1)],
                                ["a file of another kind", Array.from({length: 4096}, (_, i) => (i * 7) & 255)]]) {
      if (!(await fresh.evaluate((b) => window.lumetideApp.importSave(b), file))) refused.push(what);
    }
    check(refused.length === 3 && (await probeText(fresh, "CHARANAME")) === "",
          "a damaged, cut or foreign file is refused and changes nothing (" + refused.join(", ") + ")");
    await fresh.evaluate((b) => { window.lumetideApp.importSave(b); }, bytes);
    await sleep(1500);
    check(await started(fresh), "the game starts again with the saved game brought in");
    await sleep(1500);
    const there = await gameOf(fresh);
    check(JSON.stringify(there) === JSON.stringify(here),
          "the fresh profile has the same stage, EXP, name and diary " + JSON.stringify(there));
  } finally {
    await other.close();
  }
} finally {
  await browser.close();
  server.kill("SIGTERM");
  rmSync(work, {recursive: true, force: true});
}
console.log(failures.length === 0 ? "web app: all passed" : `web app: ${failures.length} failure(s)`);
process.exit(failures.length === 0 ? 0 : 1);
