// The browser game played in Debian's Chromium (headless, WebGL on SwiftShader) against the
// real coin server on loopback, which serves the build: for each viewport of the table, the
// title, the opening skipped, a name typed, the help closed, a food eaten (the EXP moves), the
// shop showing the server's balance, a pack bought with the development store, a second tab
// refused, the page reloaded with everything still there (stage, EXP, name, coins), and the
// title and main screen of that save beside the desktop game's frames of it. Once, a server
// that does not take the development store's receipts: the packs say they are not sold.
//
//   node tests/web/play.mjs SITE_DIR COIN_SERVER [--shots DIR] [--only NAME]
//        [--desktop GAME --main-reference PROGRAM --data DIR]
// (GAME: the desktop's lumetide; PROGRAM: phone_main_reference of the test build, the desktop's
// main screen of a save; DIR: the shipped data/. Without them no frames are compared.)
import {execFileSync, spawnSync} from "node:child_process";
import {generateKeyPairSync} from "node:crypto";
import {mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync, writeSync} from "node:fs";
import {tmpdir} from "node:os";
import {dirname, join} from "node:path";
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
  // The main screen's shop button, and in the shop the first pack's 買う and the close button.
  shop: {x: 399.5, y: 936, edge: "centre"},
  firstPack: {x: 494.5, y: 261, edge: "centre"},
  shopClose: {x: 609.5, y: 112, edge: "centre"},
};
// The first pack's coins (the coin server's default configuration).
const kFirstPackCoins = 100;

let shots;
export function setShots(folder) {
  shots = folder;
}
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
  // The texts shown in the running scene and the host's dialogs and notices over it.
  screen: (page) => page.evaluate(() => Module.ccall("lumetide_probe_screen", "string", [], [])),
  dialog: (page) => page.evaluate(() => Module.ccall("lumetide_probe_dialog", "string", [], [])),
  // Where the host's button with this caption is shown (a spot for pagePoint), or null.
  button: async (page, caption) => {
    const where = await page.evaluate(
      (c) => Module.ccall("lumetide_probe_button", "string", ["string"], [c]), caption);
    if (!where) return null;
    const [x, y] = where.split(" ").map(Number);
    return {x, y};
  },
  // Where the game's own shown button of this tag is on top in the running scene, or null.
  item: async (page, tag) => {
    const where = await page.evaluate((t) => Module.ccall("lumetide_probe_item", "string", ["number"], [t]), tag);
    if (!where) return null;
    const [x, y] = where.split(" ").map(Number);
    return {x, y};
  },
  deviceId: (page) => page.evaluate(
    () => new TextDecoder().decode(Module.FS.readFile("/save/device-id")).trim()),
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

// `prepare(page)`, if given, runs before the page loads (to put stand-ins of the browser's own
// interfaces in place).
export async function openGame(context, viewport, url, prepare) {
  const page = await context.newPage();
  if (prepare) await prepare(page);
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

// How long after the first frame the title is shot (the launch's server steps done), and after
// the title's tap the main screen: as many frames as the desktop's references draw.
const kTitleSettleMs = 2500;
const kReferenceFrames = 90;
const kMainSettleMs = Math.round(kReferenceFrames * 1000 / 60);

// The coin server's own account of a device (its admin command on the test's database).
let coins;
function coinLedger(serverBinary, db, config) {
  return {
    balance(device) {
      const args = ["admin", "--db", db, "--device", device];
      if (config) args.push("--config", config);
      const out = execFileSync(serverBinary, args, {encoding: "utf8"});
      const found = /^balance (-?\d+)$/m.exec(out);
      return found ? Number(found[1]) : NaN;
    },
  };
}

// Texts shown on the screen (the scene and the host's dialogs), waited for a while.
export async function shows(page, text, timeoutMs = 8000) {
  return waitFor(async () => (await probe.screen(page)).split("\n").includes(text), timeoutMs);
}

async function waitForButton(page, caption, timeoutMs = 8000) {
  let found = null;
  await waitFor(async () => (found = await probe.button(page, caption)) !== null, timeoutMs);
  return found;
}

// The shop opened from the main screen; true once its rows show.
export async function openShop(page, viewport) {
  await tap(page, viewport, await pagePoint(page, at.shop));
  return shows(page, "お問い合わせはこちら...");
}

// The page's saved game (its IndexedDB folder, as the game sees it) copied to a folder here.
async function copySave(page) {
  const files = await page.evaluate(() => {
    const out = {};
    const walk = (folder) => {
      for (const name of Module.FS.readdir(folder)) {
        if (name === "." || name === "..") continue;
        const path = folder + "/" + name;
        const stat = Module.FS.stat(path);
        if (Module.FS.isDir(stat.mode)) {
          walk(path);
        } else {
          let text = "";
          const bytes = Module.FS.readFile(path);
          for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
          out[path.slice("/save/".length)] = btoa(text);
        }
      }
    };
    walk("/save");
    return out;
  });
  const folder = mkdtempSync(join(tmpdir(), "lumetide-web-save-"));
  for (const [name, data] of Object.entries(files)) {
    mkdirSync(dirname(join(folder, name)), {recursive: true});
    writeFileSync(join(folder, name), Buffer.from(data, "base64"));
  }
  return folder;
}

// Mean difference per channel of two PNGs (the first sampled at the second's size) over the
// rows [0, rows) of the second, and the share of pixels off by more than 48 in a channel:
// decoded by the browser itself.
async function compareImages(browser, webPng, desktopPng, rows) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(async (a, b, rowLimit) => {
      const decode = async (base64) => {
        const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64," + base64)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext("2d");
        context.drawImage(bitmap, 0, 0);
        return context.getImageData(0, 0, bitmap.width, bitmap.height);
      };
      const web = await decode(a);
      const desk = await decode(b);
      const h = Math.min(desk.height, rowLimit || desk.height);
      let total = 0;
      let off = 0;
      for (let y = 0; y < h; ++y) {
        for (let x = 0; x < desk.width; ++x) {
          const sx = Math.min(web.width - 1, Math.floor((x + 0.5) * web.width / desk.width));
          const sy = Math.min(web.height - 1, Math.floor((y + 0.5) * web.height / desk.height));
          const i = (sy * web.width + sx) * 4;
          const j = (y * desk.width + x) * 4;
          let worst = 0;
          for (let k = 0; k < 3; ++k) {
            const d = Math.abs(web.data[i + k] - desk.data[j + k]);
            total += d;
            worst = Math.max(worst, d);
          }
          if (worst > 48) ++off;
        }
      }
      return {mean: total / (3 * desk.width * h), off: off / (desk.width * h),
              web: [web.width, web.height], desktop: [desk.width, desk.height]};
    }, webPng, desktopPng, rows);
  } finally {
    await page.close();
}
}

// The desktop game's frames of the same save at the canvas's size: its title after as many
// frames, and its main screen (phone_main_reference: the title tapped, the main scene drawn),
// beside the page's. Food and the creature walk at random below the sky: the main screen is
// compared down to the sky's foot, with the EXP bar, as the phone's test does.
let desktop;
async function compareWithDesktop(page, viewport, save, titleShot, mainShot, url) {
  const [canvasWidth, canvasHeight] = await page.evaluate(
    () => [document.getElementById("canvas").width, document.getElementById("canvas").height]);
  const out = mkdtempSync(join(tmpdir(), "lumetide-desktop-frames-"));
  try {
    const titleSave = join(out, "title-save");
    execFileSync("cp", ["-r", save, titleSave]);
    const titlePng = join(out, "title.png");
    spawnSync(desktop.game, ["--headless", "--mute", "--frames", String(Math.round(kTitleSettleMs * 60 / 1000)),
                             "--window", `${canvasWidth}x${canvasHeight}`, "--server", url.replace(/\/$/, ""),
                             "--data-dir", desktop.data, "--save-dir", titleSave, "--screenshot", titlePng],
              {stdio: "ignore", env: {...process.env, SDL_VIDEODRIVER: "dummy", SDL_AUDIODRIVER: "dummy"}});
    const mainPng = join(out, "main.png");
    spawnSync(desktop.mainReference, [desktop.data, save, String(kReferenceFrames), String(canvasWidth),
                                      String(canvasHeight), mainPng],
              {stdio: "ignore", env: {...process.env, SDL_VIDEODRIVER: "dummy", SDL_AUDIODRIVER: "dummy"}});
    let titleFrame;
    let mainFrame;
    try {
      titleFrame = readFileSync(titlePng).toString("base64");
      mainFrame = readFileSync(mainPng).toString("base64");
    } catch (error) {
      check(false, "the desktop draws its frames of the page's save (" + error.message + ")", viewport);
      return;
    }
    if (shots) {
      writeFileSync(join(shots, viewport.name + "-desktop-title.png"), Buffer.from(titleFrame, "base64"));
      writeFileSync(join(shots, viewport.name + "-desktop-main.png"), Buffer.from(mainFrame, "base64"));
    }
    const browser = page.browser();
    const title = await compareImages(browser, titleShot, titleFrame);
    check(title.mean < kMeanLimit && title.off < kOffLimit,
          `the title shows what the desktop shows of the same save (mean ${title.mean.toFixed(3)}, off ${title.off.toFixed(5)})`,
          viewport);
    // Down to the sky's foot, 236 design units below the design area's top.
    const scale = Math.min(canvasWidth / 640, canvasHeight / 1136);
    const skyFoot = Math.round((canvasHeight - 1136 * scale) / 2 + 236 * scale);
    const main = await compareImages(browser, mainShot, mainFrame, skyFoot);
    check(main.mean < kMeanLimit && main.off < kOffLimit,
          `the main screen's sky and EXP bar show what the desktop shows (mean ${main.mean.toFixed(3)}, off ${main.off.toFixed(5)})`,
          viewport);
  } finally {
    rmSync(out, {recursive: true, force: true});
}
}
// Small, as the phone's test asks of its frames (2.0 and 1%), with room for where the two
// renderers part most: at the tablet's 768×1024 the pictures are drawn below their size, and
// WebGL's filtering there differs from the desktop renderer's (a mean of about 2.3, against
// about 0.3 at the phones' sizes).
const kMeanLimit = 3.0;
const kOffLimit = 0.03;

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
  // The shop shows the coins the server holds for this browser's own device; a pack bought
  // with the development store adds its coins there.
  const device = await probe.deviceId(page);
  check(/^lumetide-desktop-[0-9a-f]{32}$/.test(device), `the page has a device id of its own (${device})`, viewport);
  const before = coins.balance(device);
  const shopOpen = await openShop(page, viewport);
  check(shopOpen && await shows(page, `${before}coin所持`),
        `the shop shows the server's balance (${before} coins)`, viewport);
  await shot(page, viewport, "shop");
  let bought = false;
  if (shopOpen) {
    await tap(page, viewport, await pagePoint(page, at.firstPack));
    const buy = await waitForButton(page, "購入する");
    check(buy !== null && /購入の確認/.test(await probe.dialog(page)),
          "a pack's 買う opens the development store's confirmation", viewport);
    await shot(page, viewport, "store");
    if (buy) {
      await tap(page, viewport, await pagePoint(page, buy));
      const done = await waitFor(async () => await page.$("#alert-dialog[open]") !== null, 15000);
      const told = done && /購入処理が完了しました/.test(await page.$eval("#alert-message", (m) => m.textContent));
      if (done) await page.click("#alert-ok");
      bought = coins.balance(device) === before + kFirstPackCoins;
      check(told && bought && await shows(page, `${before + kFirstPackCoins}coin所持`),
            `the pack is bought: the page says so, the server holds ${before + kFirstPackCoins} coins and the shop shows them`,
            viewport);
    }
    await tap(page, viewport, await pagePoint(page, at.shopClose));
    await sleep(1000);
}
  const saved = {stage: await probe.int(page, "O7ES"), exp: await probe.int(page, "OUIK"),
                 name: await probe.text(page, "CHARANAME"), coins: coins.balance(device)};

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
  // The title at the moment the desktop's frame of it is taken (its launch steps done).
  await sleep(kTitleSettleMs);
  const again = {stage: await probe.int(page, "O7ES"), exp: await probe.int(page, "OUIK"),
                 name: await probe.text(page, "CHARANAME")};
  check(again.stage === saved.stage && again.exp === saved.exp && again.name === saved.name &&
          again.exp > 0,
        `the reloaded page has the same stage, EXP and name (${JSON.stringify(again)})`, viewport);
  const titleShot = await page.screenshot({encoding: "base64"});
  const save = await copySave(page);
  await shot(page, viewport, "title-again");

  // Into the main screen again; the shop shows the same coins.
  await tap(page, viewport, {x: viewport.width / 2, y: viewport.height / 2});
  // The advertising stand-in's break ("ひとやすみ") comes first on the page, never on the
  // desktop's reference (which runs without a host): the main screen is shot once it has gone.
  check(await waitFor(async () => {
    const screen = await probe.screen(page);
    const close = screen.includes("ひとやすみ") ? await probe.button(page, "閉じる") : null;
    if (close) await tap(page, viewport, await pagePoint(page, close));
    return /\d+\/\d+/.test(screen) && !screen.includes("ひとやすみ");
  }, 20000, 500), "a tap on the title opens the main screen again", viewport);
  await sleep(kMainSettleMs);
  const mainShot = await page.screenshot({encoding: "base64"});
  await shot(page, viewport, "main-again");
  check(await openShop(page, viewport) && await shows(page, `${saved.coins}coin所持`),
        `after the reload the shop shows the same ${saved.coins} coins`, viewport);
  await shot(page, viewport, "shop-again");

  if (desktop) await compareWithDesktop(page, viewport, save, titleShot, mainShot, url);
  rmSync(save, {recursive: true, force: true});
  await context.close();
}

// A coin server of the maker's own store key (not the development key, so no --development):
// the development store's receipts would be refused there, and the packs say they are not sold.
async function notSold(browser, viewport, serverBinary, site, work) {
  const config = JSON.parse(readFileSync(new URL("../../coin-server/config/lumetide-coin-server.json", import.meta.url)));
  config.store_public_key_pem = generateKeyPairSync("ed25519").publicKey.export({type: "spki", format: "pem"});
  const configFile = join(work, "own-store.json");
  writeFileSync(configFile, JSON.stringify(config));
  const db = "sqlite:" + join(work, "own-store-coins.db");
  const own = await startCoinServer(serverBinary, site,
                                    shots ? join(shots, "coin-server-own-store.log") : undefined,
                                    {db, config: configFile});
  const ledger = coinLedger(serverBinary, db, configFile);
  const context = await browser.createBrowserContext();
  try {
    const {page, shown} = await openGame(context, viewport, own.url);
    if (!check(shown, "the title's first frame is drawn (a server of the store's own key)", viewport)) return;
    if (!(await toMainScreen(page, viewport, check, async () => {}))) return;
    const device = await probe.deviceId(page);
    const before = ledger.balance(device);
    check(await openShop(page, viewport) && await shows(page, "販売なし"),
          "against a server of the store's own key the packs say they are not sold on the web", viewport);
    await shot(page, viewport, "shop-not-sold");
    await tap(page, viewport, await pagePoint(page, at.firstPack));
    const alerted = await waitFor(async () => await page.$("#alert-dialog[open]") !== null, 8000);
    const message = alerted ? await page.$eval("#alert-message", (m) => m.textContent) : "";
    await shot(page, viewport, "pack-not-sold");
    check(/Web版では販売していません/.test(message) && await probe.button(page, "購入する") === null,
          `a pack's 買う says so and opens no store (${JSON.stringify(message)})`, viewport);
    if (alerted) await page.click("#alert-ok");
    await sleep(1000);
    check(ledger.balance(device) === before, "and the server's balance is as it was", viewport);
  } finally {
    await context.close();
    own.server.kill("SIGTERM");
}
}

async function main() {
  const [site, serverBinary, ...rest] = process.argv.slice(2);
  const option = (name) => {
    const i = rest.indexOf(name);
    return i >= 0 ? rest[i + 1] : undefined;
  };
  shots = option("--shots");
  const only = option("--only");
  if (option("--desktop")) {
    desktop = {game: option("--desktop"), mainReference: option("--main-reference"), data: option("--data")};
    if (!desktop.mainReference || !desktop.data) {
      console.error("play.mjs: --desktop wants --main-reference and --data too");
      process.exit(2);
    }
}
  if (!site || !serverBinary) {
    console.error("usage: play.mjs SITE_DIR COIN_SERVER [--shots DIR] [--only NAME]");
    process.exit(2);
}
  if (shots) mkdirSync(shots, {recursive: true});

  const work = mkdtempSync(join(tmpdir(), "lumetide-web-play-"));
  const db = "sqlite:" + join(work, "coins.db");
  const {server, url} = await startCoinServer(serverBinary, site,
                                              shots ? join(shots, "coin-server.log") : undefined, {db});
  coins = coinLedger(serverBinary, db);
  const browser = await launchChromium();
  try {
    for (const viewport of viewports) {
      if (only && viewport.name !== only) continue;
      await play(browser, viewport, url);
    }
    await notSold(browser, viewports.find((v) => !only || v.name === only), serverBinary, site, work);
  } finally {
    await browser.close();
    server.kill("SIGTERM");
    rmSync(work, {recursive: true, force: true});
}
  console.log(failures.length === 0 ? "web play: all passed" : `web play: ${failures.length} failure(s)`);
  process.exit(failures.length === 0 ? 0 : 1);
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) await main();
