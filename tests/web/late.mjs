// The pictures that come after the title's first frame, over a slow connection: a returning
// player taps through the title before the main screen's pictures are in; the game waits with
// the busy wheel and a progress line over the title (never a black or half-drawn screen), then
// shows the main screen of the saved game, which plays on as before. A stage-8 save waits for the
// main screen's pictures and stage 8's only, fetched first. A package damaged on its
// way stops the game with the message of missing content, naming the file.
//
//   node tests/web/late.mjs SITE_DIR COIN_SERVER [--shots DIR] [--viewport NAME]
import {mkdirSync, readFileSync} from "node:fs";
import {join} from "node:path";

import {launchChromium, sleep, startCoinServer} from "./browser.mjs";
import {openGame, pagePoint, probe, tap, toMainScreen, viewports, waitFor} from "./play.mjs";

const [site, serverBinary, ...rest] = process.argv.slice(2);
if (!site || !serverBinary) {
  console.error("usage: late.mjs SITE_DIR COIN_SERVER [--shots DIR]");
  process.exit(2);
}
const shotsAt = rest.indexOf("--shots");
const shots = shotsAt >= 0 ? rest[shotsAt + 1] : undefined;
if (shots) mkdirSync(shots, {recursive: true});
// Slow enough that the main screen's pictures take seconds after the first frame.
const kSlow = {offline: false, latency: 40, downloadThroughput: 4e6 / 8, uploadThroughput: 4e6 / 8};

const viewportAt = rest.indexOf("--viewport");
const viewport = viewports.find((v) => viewportAt >= 0 && v.name === rest[viewportAt + 1]) || viewports[0];
const failures = [];
const check = (ok, what) => {
  const line = (ok ? "ok   " : "FAIL ") + "late pictures: " + what;
  console.log(line);
  if (!ok) failures.push(line);
  return ok;
};

// The screenshot's share of near-black pixels, measured by the browser itself.
async function blackShare(page, name) {
  const png = await page.screenshot({encoding: "base64"});
  if (shots) await page.screenshot({path: join(shots, "late-" + name + ".png")});
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = "data:image/png;base64," + data;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    let black = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] < 16 && pixels[i + 1] < 16 && pixels[i + 2] < 16) ++black;
    }
    return black / (pixels.length / 4);
  }, png);
}

const busyLine = (page) => page.evaluate(() => {
  const busy = document.getElementById("busy");
  return busy.hidden ? "" : document.getElementById("busy-message").textContent;
});

const {server, url} = await startCoinServer(serverBinary, site,
                                            shots ? join(shots, "late-coin-server.log") : undefined);
const browser = await launchChromium();
try {
  // A player who has played before: the opening done on a fast connection.
  const context = await browser.createBrowserContext();
  const {page, shown} = await openGame(context, viewport, url);
  const log = [];
  page.on("console", (message) => log.push(message.text()));
  const quiet = (ok, what) => ok || check(false, what);
  if (check(shown, "the first visit's title is drawn") &&
      (await toMainScreen(page, viewport, quiet, async () => {}))) {
    await waitFor(() => page.evaluate(() => Module._lumetide_late_all_arrived() === 1), 60000);
    const saved = {stage: await probe.int(page, "O7ES"), builds: await probe.int(page, "NNNA"),
                   name: await probe.text(page, "CHARANAME")};

    // Back on a slow connection with nothing kept: no HTTP cache, no service worker.
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", {cacheDisabled: true});
    await cdp.send("Network.setBypassServiceWorker", {bypass: true});
    await cdp.send("Network.emulateNetworkConditions", kSlow);
    await page.reload();
    await waitFor(() => page.evaluate(() => window.lumetideFirstFrameAt !== undefined), 120000);
    check(await page.evaluate(() => Module._lumetide_late_all_arrived() === 0),
          "the title shows before the late pictures are in");

    // The title tapped as soon as it takes a tap (the launch's server step has its own wheel).
    let line = "";
    const held = await waitFor(async () => {
      line = await busyLine(page);
      if (/%/.test(line)) return true;
      if (line === "") await tap(page, viewport, {x: viewport.width / 2, y: viewport.height * 0.6});
      return (await probe.int(page, "NNNA")) > saved.builds;
    }, 30000, 150);
    check(held && /（\d+%）/.test(line), `the game waits with the busy wheel and a progress line ("${line}")`);
    check((await probe.int(page, "NNNA")) === saved.builds, "the main screen waits for its pictures");
    const titleBlack = await blackShare(page, "waiting");
    check(titleBlack < 0.2, `the title stays drawn under the wheel (${(titleBlack * 100).toFixed(1)}% black)`);
    // The line moves as the pictures come.
    await sleep(1500);
    const later = await busyLine(page);
    const share = (text) => Number((/（(\d+)%）/.exec(text) || [0, -1])[1]);
    check(later === "" || share(later) >= share(line), `the progress line moves on ("${later}")`);

    const entered = await waitFor(async () => (await probe.int(page, "NNNA")) > saved.builds, 60000);
    if (!check(entered, "the main screen follows once its pictures are in")) {
      console.log("   the page's log:\n   " + log.slice(-20).join("\n   "));
    }
    // (past the entry's advertising stand-in, which closes by itself)
    await sleep(5000);
    check((await busyLine(page)) === "", "the wheel is gone");
    const mainBlack = await blackShare(page, "main");
    check(mainBlack < 0.2, `the main screen is drawn whole (${(mainBlack * 100).toFixed(1)}% black)`);
    check((await probe.int(page, "O7ES")) === saved.stage &&
            (await probe.text(page, "CHARANAME")) === saved.name,
          "the saved game is the one left (stage, name)");
    check(await waitFor(() => page.evaluate(() => Module._lumetide_late_all_arrived() === 1), 120000),
          "every late picture comes in the end");
  }
  await context.close();

  // A returning player at stage 8, back with nothing kept: the common package and stage 8's come
  // first, and the main screen shows with only those in, the stages before it still to come.
  {
    const context = await browser.createBrowserContext();
    const {page, shown} = await openGame(context, viewport, url);
    const quiet = (ok, what) => ok || check(false, "stage 8: " + what);
    if (quiet(shown, "the first visit's title is drawn") &&
        (await toMainScreen(page, viewport, quiet, async () => {}))) {
      await waitFor(() => page.evaluate(() => Module._lumetide_late_all_arrived() === 1), 60000);
      // (stage 8's story already begun: its main screen, not its opening narration)
      await page.evaluate(() => {
        const set = (key, value) => Module.ccall("lumetide_probe_set_int", "number", ["string", "number"], [key, value]);
        set("OR12_8", 1);
        set("O7ES", 8);
      });
      await sleep(1000);
      const builds = await probe.int(page, "NNNA");
      const cdp = await page.createCDPSession();
      await cdp.send("Network.enable");
      await cdp.send("Network.setCacheDisabled", {cacheDisabled: true});
      await cdp.send("Network.setBypassServiceWorker", {bypass: true});
      await cdp.send("Network.emulateNetworkConditions", kSlow);
      await page.reload();
      await waitFor(() => page.evaluate(() => window.lumetideFirstFrameAt !== undefined), 120000);
      // What had come when the main screen first counted itself, read in the same step.
      let atEntry;
      const entered = await waitFor(async () => {
        const now = await page.evaluate(() => ({
          builds: Module.ccall("lumetide_probe_int", "number", ["string"], ["NNNA"]),
          taken: Object.keys(Module.lumetideLate.takenAt).sort(),
          order: Module.lumetideLate.order || [],
          busy: !document.getElementById("busy").hidden,
        }));
        if (now.builds > builds) {
          atEntry = now;
          return true;
        }
        if (!now.busy) await tap(page, viewport, {x: viewport.width / 2, y: viewport.height * 0.6});
        return false;
      }, 90000, 100);
      check(entered, "a stage-8 save reaches its main screen over the slow connection");
      if (atEntry) {
        check(JSON.stringify(atEntry.order.slice(0, 3)) ===
                JSON.stringify(["late-common.data", "late-stage-08.data", "late-stage-09.data"]),
              `a stage-8 save asks for the common package, then stage 8's and the next (${atEntry.order.join(" ")})`);
        check(JSON.stringify(atEntry.taken) === JSON.stringify(["late-common.data", "late-stage-08.data"]),
              `a stage-8 save's main screen shows with only those in (${atEntry.taken.join(" ")})`);
      }
      check((await probe.int(page, "O7ES")) === 8, "the stage-8 save is the one shown");
      // The advertising stand-in's break over the main screen closed, as a player closes it.
      await waitFor(async () => {
        const screen = await probe.screen(page);
        const close = screen.includes("ひとやすみ") ? await probe.button(page, "閉じる") : null;
        if (close) await tap(page, viewport, await pagePoint(page, close));
        return /\d+\/\d+/.test(screen) && !screen.includes("ひとやすみ");
      }, 20000, 500);
      await sleep(1500);
      const mainBlack = await blackShare(page, "stage8-main");
      check(mainBlack < 0.2, `stage 8's main screen is drawn whole (${(mainBlack * 100).toFixed(1)}% black)`);
      check(await waitFor(() => page.evaluate(() => Module._lumetide_late_all_arrived() === 1), 120000),
            "the earlier stages' pictures come in the end");
    }
    await context.close();
  }

  // A package whose bytes were changed on the way (a broken proxy, a cut-off copy on a host).
  {
    const damaged = await browser.createBrowserContext();
    const page = await damaged.newPage();
    // (the page's own request, not the service worker's copy)
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setBypassServiceWorker", {bypass: true});
    await page.setRequestInterception(true);
    page.on("request", (request) => {
      if (!request.url().endsWith("/late-stage-05.data")) return request.continue();
      const bytes = readFileSync(join(site, "late-stage-05.data"));
      bytes[100] ^= 0xff;  // inside its first file, the stage's background
      return request.respond({status: 200, contentType: "application/octet-stream", body: bytes});
    });
    // The game says it in the canvas (the content's problem screen under the host's message box,
    // as for content missing at launch) and in its log.
    const log = [];
    page.on("console", (message) => log.push(message.text()));
    await page.setViewport({width: viewport.width, height: viewport.height,
                            deviceScaleFactor: viewport.scale, isMobile: true, hasTouch: true});
    await page.goto(url);
    const told = await waitFor(async () => log.some((line) => /content cannot be read/.test(line)), 60000);
    const named = log.find((line) => /^background\/haikei5\.jpg: is damaged/m.test(line)) || "";
    check(told && named !== "", `a damaged package stops the game, naming its file ("${named}")`);
    await sleep(1500);
    if (shots) await page.screenshot({path: join(shots, "late-damaged.png")});
    await damaged.close();
  }
} finally {
  await browser.close();
  server.kill("SIGTERM");
}
if (failures.length > 0) {
  console.log(`web late pictures: ${failures.length} failed`);
  process.exit(1);
}
console.log("web late pictures: all passed");
