// The browser game played in Debian's Chromium (headless, WebGL on SwiftShader) against the
// real coin server on loopback, which serves the build: for each viewport of the table, the
// title, the opening skipped, a name typed, the help closed, a food eaten (the EXP moves), the
// page reloaded with everything still there, and a second tab refused.
//
//   node tests/web/play.mjs SITE_DIR COIN_SERVER [--shots DIR] [--only NAME]
import {mkdirSync, openSync, writeSync} from "node:fs";
import {join} from "node:path";
import {pathToFileURL} from "node:url";

import {launchChromium, sleep, startCoinServer} from "./browser.mjs";

export const viewports = [
  {name: "phone-390x844@3", width: 390, height: 844, scale: 3, touch: true},
  {name: "phone-412x915@2.6", width: 412, height: 915, scale: 2.6, touch: true},
  {name: "tablet-768x1024", width: 768, height: 1024, scale: 1, touch: true},
  {name: "desktop-1280x800", width: 1280, height: 800, scale: 1, touch: false},
];

// Where the phone's host test taps, in design units of the 639-wide design (y from the top):
// buttons at the right edge keep their distance from it, the rest keep theirs from the centre.
const kNarrowWidth = 639;
export const at = {
  skip: {x: 569, y: 50, edge: "right"},
  helpClose: {x: 589, y: 133, edge: "centre"},
  storyNext: {x: 499, y: 663, edge: "centre"},
  storyClose: {x: 578, y: 448, edge: "centre"},
  diaryClose: {x: 588, y: 132, edge: "centre"},
  // The desktop advertising stand-in's notice over the title: its 閉じる button.
  noticeClose: {x: 319.5, y: 687, edge: "centre"},
};

let shots;
const failures = [];
function check(ok, what, viewport) {
  const line = (ok ? "ok   " : "FAIL ") + viewport.name + ": " + what;
  console.log(line);
  if (!ok) failures.push(line);
  return ok;
}

export const probe = {
  layout: (page) => page.evaluate(() => [0, 1, 2, 3, 4].map((i) => Module._lumetide_probe_layout(i))),
  int: (page, key) => page.evaluate((k) => Module.ccall("lumetide_probe_int", "number", ["string"], [k]), key),
  text: (page, key) => page.evaluate((k) => Module.ccall("lumetide_probe_text", "string", ["string"], [k]), key),
  saving: (page) => page.evaluate(() => Module._lumetide_probe_saving()),
};

// A point in design units (y from the top of the design area) on the page, in CSS pixels.
export async function pagePoint(page, spot) {
  const [width, , scale, left, top] = await probe.layout(page);
  let x = spot.x;
  if (spot.edge === "right") x = width - (kNarrowWidth - spot.x);
  else if (spot.edge === "centre") x = width / 2 + (spot.x - kNarrowWidth / 2);
  return {x: left + x * scale, y: top + spot.y * scale};
}

export async function tap(page, viewport, point) {
  if (viewport.touch) {
    await page.touchscreen.tap(point.x, point.y);
  } else {
    await page.mouse.click(point.x, point.y);
}
}

export async function swipe(page, viewport, from, to) {
  if (viewport.touch) {
    await page.touchscreen.touchStart(from.x, from.y);
    for (let i = 1; i <= 10; ++i) {
      await page.touchscreen.touchMove(from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10);
      await sleep(16);
    }
    await page.touchscreen.touchEnd();
  } else {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (let i = 1; i <= 10; ++i) {
      await page.mouse.move(from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10);
      await sleep(16);
    }
    await page.mouse.up();
}
}

export async function waitFor(predicate, timeoutMs, stepMs = 250) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await predicate()) return true;
    await sleep(stepMs);
}
  return false;
}

export async function openGame(context, viewport, url) {
  const page = await context.newPage();
  page.on("pageerror", (error) => console.log("  page error: " + error.message));
  // The game's log (the browser's console) beside the screenshots.
  if (shots) {
    const log = openSync(join(shots, viewport.name + "-console.log"), "a");
    page.on("console", (message) => writeSync(log, message.text() + "\n"));
}
  await page.setViewport({width: viewport.width, height: viewport.height,
                          deviceScaleFactor: viewport.scale, isMobile: viewport.touch,
                          hasTouch: viewport.touch});
  await page.goto(url);
  const shown = await waitFor(() => page.evaluate(
    () => window.lumetideFirstFrameAt !== undefined || !document.getElementById("stop").hidden), 60000);
  return {page, shown};
}

async function shot(page, viewport, name) {
  if (shots) await page.screenshot({path: join(shots, viewport.name + "-" + name + ".png")});
}

// From a new game's title to the main screen, checking each step; false when a step failed.
export async function toMainScreen(page, viewport, check, shot) {
  // The launch's server steps, then the title.
  await sleep(2500);
  await shot(page, viewport, "title");
  const [, , scale] = await probe.layout(page);
  check(Math.abs(await page.evaluate(() => document.getElementById("canvas").width / document.getElementById("canvas").getBoundingClientRect().width) - viewport.scale) < 0.02,
        "the canvas is its CSS size times the device pixel ratio", viewport);

  // The title tapped, the opening's narration skipped until the page asks for a name.
  await tap(page, viewport, {x: viewport.width / 2, y: viewport.height * 0.6});
  const named = await waitFor(async () => {
    if (await page.$("#name-dialog[open]")) return true;
    await tap(page, viewport, await pagePoint(page, at.skip));
    return false;
  }, 20000, 700);
  check(named, "the skip button ends the opening and the page's name input opens", viewport);
  if (!named) return false;
  await shot(page, viewport, "name");
  // A blank name is refused; then a name is typed and given.
  await page.$eval("#name-input", (input) => { input.value = "   "; input.dispatchEvent(new Event("input")); });
  check(await page.$eval("#name-ok", (ok) => ok.disabled), "a blank name cannot be given", viewport);
  await page.$eval("#name-input", (input) => { input.value = ""; });
  await page.type("#name-input", "ルメタイドのしずくはとてもながいなまえですね");
  check(Array.from(await page.$eval("#name-input", (input) => input.value)).length <= 20,
        "the name input keeps at most 20 characters", viewport);
  await page.$eval("#name-input", (input) => { input.value = ""; });
  await page.type("#name-input", "ルメ");
  await page.click("#name-ok");
  check(await waitFor(async () => (await probe.text(page, "CHARANAME")) === "ルメ", 5000),
        "the typed name is the creature's", viewport);

  // The help's pages swiped through and closed, the first story's pages turned and closed,
  // the diary's page closed: the main screen.
  await sleep(1200);
  for (let i = 0; i < 3; ++i) {
    await swipe(page, viewport, await pagePoint(page, {x: 532, y: 568, edge: "centre"}),
                await pagePoint(page, {x: 118, y: 568, edge: "centre"}));
    await sleep(700);
}
  await tap(page, viewport, await pagePoint(page, at.helpClose));
  // Back on the title, the advertising stand-in's notice: closed, the main screen follows.
  await sleep(1500);
  await tap(page, viewport, await pagePoint(page, at.noticeClose));
  await sleep(1500);
  await shot(page, viewport, "story");
  for (let i = 0; i < 8; ++i) {
    await tap(page, viewport, await pagePoint(page, at.storyNext));
    await sleep(500);
}
  await tap(page, viewport, await pagePoint(page, at.storyClose));
  await sleep(1000);
  await tap(page, viewport, await pagePoint(page, at.diaryClose));
  await sleep(1000);
  await shot(page, viewport, "main");
  return true;
}

async function play(browser, viewport, url) {
  const context = await browser.createBrowserContext();
  const {page, shown} = await openGame(context, viewport, url);
  if (!check(shown, "the title's first frame is drawn", viewport)) return context.close();
  if (!(await toMainScreen(page, viewport, check, shot))) return context.close();

  // Foods walk out; taps over the field until one is eaten.
  const expBefore = await probe.int(page, "OUIK");
  const [width] = await probe.layout(page);
  const fed = await waitFor(async () => {
    for (let yUp = 370; yUp <= 770; yUp += 60) {
      for (let x = 100; x <= 540; x += 55) {
        await tap(page, viewport, await pagePoint(page, {x: x * width / kNarrowWidth, y: 1136 - yUp}));
      }
      if ((await probe.int(page, "OUIK")) > expBefore) return true;
    }
    return false;
  }, 40000, 500);
  check(fed, "a food tapped is eaten and the EXP moves", viewport);
  await sleep(1500);
  await shot(page, viewport, "fed");
  const saved = {stage: await probe.int(page, "O7ES"), exp: await probe.int(page, "OUIK"),
                 name: await probe.text(page, "CHARANAME")};

  // A second tab of the game is refused while this one plays.
  const second = await openGame(context, viewport, url);
  const refused = await waitFor(() => second.page.evaluate(
    () => !document.getElementById("stop").hidden && /別のタブ/.test(document.getElementById("stop-text").textContent)), 20000);
  check(refused, "a second tab says the game is already open", viewport);
  await shot(second.page, viewport, "second-tab");
  await second.page.close();

  // The page reloaded (the save went to IndexedDB with its commit): everything is still there.
  await sleep(1000);
  await page.reload();
  await waitFor(() => page.evaluate(() => window.lumetideFirstFrameAt !== undefined), 60000);
  await sleep(1500);
  const again = {stage: await probe.int(page, "O7ES"), exp: await probe.int(page, "OUIK"),
                 name: await probe.text(page, "CHARANAME")};
  check(again.stage === saved.stage && again.exp === saved.exp && again.name === saved.name &&
          again.exp > 0,
        `the reloaded page has the same stage, EXP and name (${JSON.stringify(again)})`, viewport);
  await context.close();
}

async function main() {
  const [site, serverBinary, ...rest] = process.argv.slice(2);
  const option = (name) => {
    const i = rest.indexOf(name);
    return i >= 0 ? rest[i + 1] : undefined;
  };
  shots = option("--shots");
  const only = option("--only");
  if (!site || !serverBinary) {
    console.error("usage: play.mjs SITE_DIR COIN_SERVER [--shots DIR] [--only NAME]");
    process.exit(2);
}
  if (shots) mkdirSync(shots, {recursive: true});

  const {server, url} = await startCoinServer(serverBinary, site,
                                              shots ? join(shots, "coin-server.log") : undefined);
  const browser = await launchChromium();
  try {
    for (const viewport of viewports) {
      if (only && viewport.name !== only) continue;
      await play(browser, viewport, url);
    }
  } finally {
    await browser.close();
    server.kill("SIGTERM");
}
  console.log(failures.length === 0 ? "web play: all passed" : `web play: ${failures.length} failure(s)`);
  process.exit(failures.length === 0 ? 0 : 1);
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) await main();
