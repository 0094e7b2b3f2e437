// The page's own ways of sharing and reminding, in Debian's Chromium against the coin server on
// loopback: the game's share popup handing its text and the stage's postcard to the Web Share
// API where the browser has one (a stand-in put in the page records the call), and the desktop's
// sheet whose text is copied where it has none; the browser's notifications asked for only when
// the game sets the EXP-up's reminder, after the page's own sentence (never at load), a reminder
// due while the page is hidden shown as one once allowed, and in the canvas otherwise (in
// front, refused, never asked).
//
//   node tests/web/features.mjs SITE_DIR COIN_SERVER [--shots DIR] [--only VIEWPORT] [--part NAME]
import {mkdirSync} from "node:fs";
import {join} from "node:path";

import {launchChromium, sleep, startCoinServer} from "./browser.mjs";
import {openGame, pagePoint, probe, setShots, shows, tap, toMainScreen, viewports, waitFor} from "./play.mjs";

const [site, serverBinary, ...rest] = process.argv.slice(2);
if (!site || !serverBinary) {
  console.error("usage: features.mjs SITE_DIR COIN_SERVER [--shots DIR]");
  process.exit(2);
}
const shotsAt = rest.indexOf("--shots");
const shots = shotsAt >= 0 ? rest[shotsAt + 1] : undefined;
const option = (name) => (rest.indexOf(name) >= 0 ? rest[rest.indexOf(name) + 1] : undefined);
const only = option("--only");
const part = option("--part");
if (shots) {
  mkdirSync(shots, {recursive: true});
  setShots(shots);
}

// The two shapes the page's new elements are looked at in: a tall phone and a 3:4 tablet.
const shapes = [viewports.find((v) => v.name === "phone-390x844@3"),
                viewports.find((v) => v.name === "tablet-768x1024")];

const at = {
  // The main screen's EXP-up charge.
  expUp: {x: 79.5, y: 936, edge: "centre"},
};
// Reminders of the game's own words (the page's font has their characters), one for each case.
const kTexts = ["潮だまりで、ごはんが行列をつくって待っています。", "あの子のおなかが、ぐうぐう鳴っています…！",
                "団長より：日報が二日ぶん、たまっておるぞ。", "カモメ便っス！島からお手紙が届いてるっス！"];
// The share button shows 10 s of every minute; the tags of it and of the popup's Twitter.
const kShareButtonMs = 75000;
const kShareTag = 14;
const kTwitterTag = 2;

const failures = [];
function check(ok, what, viewport) {
  const line = (ok ? "ok   " : "FAIL ") + viewport.name + ": " + what;
  console.log(line);
  if (!ok) failures.push(line);
  return ok;
}
async function shot(page, viewport, name) {
  if (shots) await page.screenshot({path: join(shots, viewport.name + "-" + name + ".png")});
}

// Stand-ins of the browser's interfaces that record what the page asks of them, installed
// before the page loads: the Web Share API (`share`: a sheet that shares), the permission
// question and the notifications (passed on to the browser's own), and the page's visibility.
function recorder({share}) {
  return (page) => page.evaluateOnNewDocument((withShare) => {
    window.recorded = {shares: [], asked: 0, notifications: []};
    if (withShare) {
      navigator.share = (data) => {
        window.recorded.shares.push({text: data.text, files: (data.files || []).map(
          (f) => ({name: f.name, type: f.type, size: f.size}))});
        return Promise.resolve();
      };
      navigator.canShare = () => true;
    } else {
      delete Navigator.prototype.share;
      delete Navigator.prototype.canShare;
    }
    window.hiddenForTest = false;
    Object.defineProperty(document, "visibilityState",
                          {get: () => (window.hiddenForTest ? "hidden" : "visible"), configurable: true});
    if (typeof Notification === "function") {
      const ask = Notification.requestPermission.bind(Notification);
      Notification.requestPermission = (...args) => {
        window.recorded.asked++;
        return ask(...args);
      };
      if (typeof ServiceWorkerRegistration === "function") {
        const shown = ServiceWorkerRegistration.prototype.showNotification;
        ServiceWorkerRegistration.prototype.showNotification = function(title, options) {
          window.recorded.notifications.push({title, body: options && options.body});
          return shown.call(this, title, options);
        };
      }
      const Native = Notification;
      window.Notification = new Proxy(Native, {
        construct(target, args) {
          window.recorded.notifications.push({title: args[0], body: args[1] && args[1].body});
          return new target(...args);
        },
      });
    }
  }, share);
}
const recorded = (page) => page.evaluate(() => window.recorded);

// The share popup opened from the main screen once its button shows (a while every minute),
// and its Twitter chosen.
async function shareFromPopup(page, viewport) {
  let button = null;
  await waitFor(async () => (button = await probe.item(page, kShareTag)) !== null, kShareButtonMs, 500);
  if (!button) return false;
  await tap(page, viewport, await pagePoint(page, button));
  let twitter = null;
  await waitFor(async () => (twitter = await probe.item(page, kTwitterTag)) !== null, 5000);
  await sleep(800);
  await shot(page, viewport, "share-popup");
  if (!twitter) return false;
  await tap(page, viewport, await pagePoint(page, twitter));
  return true;
}

async function shareWithSheet(browser, viewport, url) {
  const context = await browser.createBrowserContext();
  try {
    const {page} = await openGame(context, viewport, url, recorder({share: true}));
    if (!(await toMainScreen(page, viewport, check, async () => {}))) return;
    check(await shareFromPopup(page, viewport), "the main screen's share button opens the share popup", viewport);
    const shared = await waitFor(async () => (await recorded(page)).shares.length > 0, 10000);
    const calls = (await recorded(page)).shares;
    const call = calls[0] || {text: "", files: []};
    check(shared && calls.length === 1, "the share popup opens the browser's share sheet once", viewport);
    check(call.text.length > 10 && !/\[name\]/.test(call.text),
          `the sheet has the popup's text (${JSON.stringify(call.text)})`, viewport);
    check(call.files.length === 1 && call.files[0].type === "image/jpeg" && call.files[0].size > 1000,
          `and the stage's postcard (${JSON.stringify(call.files)})`, viewport);
    await sleep(1000);
    check(await probe.button(page, "コピー") === null, "the desktop's sheet is not shown as well", viewport);
    await shot(page, viewport, "shared");
  } finally {
    await context.close();
  }
}

async function shareWithoutSheet(browser, viewport, url) {
  const context = await browser.createBrowserContext();
  await context.overridePermissions(new URL(url).origin, ["clipboard-read", "clipboard-sanitized-write"]);
  try {
    const {page} = await openGame(context, viewport, url, recorder({share: false}));
    if (!(await toMainScreen(page, viewport, check, async () => {}))) return;
    check(await shareFromPopup(page, viewport), "the main screen's share button opens the share popup", viewport);
    const copy = await waitFor(async () => (await probe.button(page, "コピー")) !== null, 10000);
    check(copy && /に投稿/.test(await probe.dialog(page)),
          "without the Web Share API the popup opens the sheet that copies the text", viewport);
    await shot(page, viewport, "share-fallback");
    if (!copy) return;
    const texts = (await probe.dialog(page)).split("\n");
    await tap(page, viewport, await pagePoint(page, await probe.button(page, "コピー")));
    await sleep(500);
    const clipboard = await page.evaluate(() => navigator.clipboard.readText().catch((e) => "(" + e.message + ")"));
    check(clipboard.length > 10 && texts.some((line) => line.length > 10 && clipboard.includes(line)),
          `its コピー puts the text on the clipboard (${JSON.stringify(clipboard)})`, viewport);
    await tap(page, viewport, await pagePoint(page, await probe.button(page, "投稿する")));
    check(await shows(page, "へのシェアを受けつけました", 3000) ||
            (await probe.screen(page)).includes("シェアを受けつけました"),
          "its 投稿する says the share was taken", viewport);
    await shot(page, viewport, "share-fallback-posted");
  } finally {
    await context.close();
  }
}

// The EXP-up used: the game sets its reminder, the moment the page asks.
async function useExpUp(page, viewport) {
  await tap(page, viewport, await pagePoint(page, at.expUp));
}

// A reminder due in 2 s while the page is hidden, then shown again: true when the browser's
// notification showed it, and whether the canvas did.
async function hiddenReminder(page, text, id) {
  await page.evaluate(() => { window.hiddenForTest = true; });
  await page.evaluate((t, i) => Module.ccall("lumetide_probe_reminder", null, ["string", "number", "number"], [t, 2, i]), text, id);
  await sleep(3500);
  const notified = (await recorded(page)).notifications.some((n) => n.body === text);
  await page.evaluate(() => { window.hiddenForTest = false; });
  await sleep(1000);
  const inPage = (await probe.screen(page)).includes(text);
  return {notified, inPage};
}

async function remindersAsked(browser, viewport, url) {
  const context = await browser.createBrowserContext();
  const origin = new URL(url).origin;
  try {
    const {page} = await openGame(context, viewport, url, recorder({share: false}));
    if (!(await toMainScreen(page, viewport, check, async () => {}))) return;
    check((await recorded(page)).asked === 0 && !(await page.$("#notify-dialog[open]")),
          "nothing asks for notifications at load or when the main screen sets its reminder", viewport);
    await useExpUp(page, viewport);
    const sheet = await waitFor(async () => (await page.$("#notify-dialog[open]")) !== null, 8000);
    const why = sheet ? await page.$eval("#notify-dialog", (d) => d.textContent) : "";
    check(sheet && /EXPアップが回復したとき/.test(why) && (await recorded(page)).asked === 0,
          "the EXP-up's reminder brings the page's sentence first, not the browser's question", viewport);
    await shot(page, viewport, "notify-sentence");
    if (!sheet) return;
    // The player agrees; the browser's question is then answered yes.
    await context.overridePermissions(origin, ["notifications"]);
    await page.click("#notify-allow");
    check(await waitFor(async () => (await recorded(page)).asked === 1, 3000) &&
            !(await page.$("#notify-dialog[open]")),
          "受け取る asks the browser, once", viewport);
    const text = kTexts[0];
    const hidden = await hiddenReminder(page, text, 7);
    check(hidden.notified && !hidden.inPage,
          "allowed: a reminder due while the page is hidden is the browser's notification, not the canvas's", viewport);
    const front = kTexts[1];
    await page.evaluate((t) => Module.ccall("lumetide_probe_reminder", null, ["string", "number", "number"], [t, 2, 8]), front);
    const shownInPage = await shows(page, front, 6000);
    await shot(page, viewport, "reminder-in-page");
    check(shownInPage && !(await recorded(page)).notifications.some((n) => n.body === front),
          "a reminder due while the page is in front is the canvas's notice", viewport);
    // Reloaded: never asked again.
    await page.reload();
    await waitFor(() => page.evaluate(() => window.lumetideFirstFrameAt !== undefined), 60000);
    await sleep(2000);
    check((await recorded(page)).asked === 0 && !(await page.$("#notify-dialog[open]")),
          "the reloaded page does not ask again", viewport);
  } finally {
    await context.close();
  }
}

async function remindersNotNow(browser, viewport, url) {
  const context = await browser.createBrowserContext();
  try {
    const {page} = await openGame(context, viewport, url, recorder({share: false}));
    if (!(await toMainScreen(page, viewport, check, async () => {}))) return;
    await useExpUp(page, viewport);
    const sheet = await waitFor(async () => (await page.$("#notify-dialog[open]")) !== null, 8000);
    if (sheet) await page.click("#notify-later");
    const text = kTexts[2];
    const result = await hiddenReminder(page, text, 7);
    check(sheet && (await recorded(page)).asked === 0 && !result.notified && result.inPage,
          "いまはしない: the browser is never asked and the reminder is the canvas's", viewport);
  } finally {
    await context.close();
  }
}

async function remindersRefused(browser, viewport, url) {
  const context = await browser.createBrowserContext();
  // Every permission not named is refused: the player said no to this site before.
  await context.overridePermissions(new URL(url).origin, []);
  try {
    const {page} = await openGame(context, viewport, url, recorder({share: false}));
    if (!(await toMainScreen(page, viewport, check, async () => {}))) return;
    await useExpUp(page, viewport);
    await sleep(2000);
    const text = kTexts[3];
    const result = await hiddenReminder(page, text, 7);
    check(!(await page.$("#notify-dialog[open]")) && (await recorded(page)).asked === 0 &&
            !result.notified && result.inPage,
          "refused before: no sentence, no question, the reminder is the canvas's", viewport);
  } finally {
    await context.close();
  }
}

const {server, url} = await startCoinServer(serverBinary, site,
                                            shots ? join(shots, "coin-server-features.log") : undefined);
const browser = await launchChromium();
try {
  const parts = [["share", shareWithSheet], ["share-fallback", shareWithoutSheet],
                 ["reminders", remindersAsked]];
  for (const viewport of shapes) {
    if (only && viewport.name !== only) continue;
    for (const [name, run] of parts) {
      if (!part || part === name) await run(browser, viewport, url);
    }
  }
  if (!only || only === shapes[0].name) {
    if (!part || part === "reminders-not-now") await remindersNotNow(browser, shapes[0], url);
    if (!part || part === "reminders-refused") await remindersRefused(browser, shapes[0], url);
  }
} finally {
  await browser.close();
  server.kill("SIGTERM");
}
console.log(failures.length === 0 ? "web features: all passed" : `web features: ${failures.length} failure(s)`);
process.exit(failures.length === 0 ? 0 : 1);
