// The browser game's benchmark, printed beside its baselines from the same run:
//   sizes       the files of the title's first frame, raw and gzip-compressed (the build's copy,
//               which the coin server sends to a browser that takes gzip), and the late packages
//               fetched after it
//   first frame page load to the title's first frame over a throttled connection (10 Mbit/s,
//               40 ms), beside the desktop game's start to its first frame (headless); the bytes
//               the page received before it (raw and as served, from the page's resource timing),
//               and the time until the late pictures are all in
//   frame CPU   the main screen's frames in Chromium (SwiftShader's GL) beside a bare WebGL page
//               drawing the game's own last frame's draw calls (the same pictures at the same
//               sizes): each to its GL work done (the page's thread and the GL process's drawing,
//               waited for with a pixel read back) and to its last GL call made (the page's
//               thread alone)
//   memory      WebAssembly memory and JS heap after some play (LUMETIDE_WEB_BENCH_PLAY_SECONDS,
//               60 by default; the goal is set for 10 minutes of play)
//
//   node tests/web/bench.mjs SITE_DIR COIN_SERVER DATA_DIR [DESKTOP_GAME]
// (DATA_DIR: the shipped data/Images, whose pictures the bare page draws.)
import {spawnSync} from "node:child_process";
import {existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {gzipSync} from "node:zlib";

import {launchChromium, sleep, startCoinServer} from "./browser.mjs";
import {at, openGame, pagePoint, probe, tap, toMainScreen, viewports} from "./play.mjs";

const [site, serverBinary, dataDir, desktopGame] = process.argv.slice(2);
if (!site || !serverBinary || !dataDir) {
  console.error("usage: bench.mjs SITE_DIR COIN_SERVER DATA_DIR [DESKTOP_GAME]");
  process.exit(2);
}
const playSeconds = Number(process.env.LUMETIDE_WEB_BENCH_PLAY_SECONDS || 60);
const mb = (bytes) => (bytes / 1e6).toFixed(2) + " MB";

// --- sizes
const files = ["index.html", "page.js", "page.css", "app.js", "app.css", "game.js", "game.wasm",
               "game.data"];
let raw = 0;
let packed = 0;
let wasmPacked = 0;
console.log("-- sizes (before the title's first frame: every file below)");
for (const file of files) {
  const bytes = readFileSync(join(site, file));
  // As served: the build's gzip copy, which the coin server sends to a browser that takes gzip.
  const copy = join(site, file + ".gz");
  const gz = existsSync(copy) ? statSync(copy).size : gzipSync(bytes).length;
  raw += bytes.length;
  packed += gz;
  if (file === "game.wasm") wasmPacked = gz;
  console.log(`   ${file.padEnd(10)} ${mb(bytes.length).padStart(9)} raw ${mb(gz).padStart(9)} gzip`);
}
console.log(`   total      ${mb(raw).padStart(9)} raw ${mb(packed).padStart(9)} gzip   (goal: <= 4 MB compressed)`);
console.log(`   WebAssembly ${mb(wasmPacked)} gzip   (goal: <= 3 MB compressed)`);
const latePackages = readdirSync(site).filter((name) => /^late-.*\.data$/.test(name)).sort();
let lateRaw = 0;
let latePacked = 0;
for (const file of latePackages) {
  lateRaw += statSync(join(site, file)).size;
  const copy = join(site, file + ".gz");
  latePacked += existsSync(copy) ? statSync(copy).size : gzipSync(readFileSync(join(site, file))).length;
}
console.log(`   after the first frame: ${latePackages.length} packages of pictures, ` +
            `${mb(lateRaw)} raw ${mb(latePacked)} gzip`);

const {server, url} = await startCoinServer(serverBinary, site);
const browser = await launchChromium();
const phone = viewports[0];
try {
  // --- first frame over a throttled connection
  {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", {cacheDisabled: true});
    // The service worker's own fetches are not throttled: once it has claimed the page it would
    // answer the late packages from what it fetched at full speed.
    await cdp.send("Network.setBypassServiceWorker", {bypass: true});
    await cdp.send("Network.emulateNetworkConditions", {offline: false, latency: 40,
      downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8});
    await page.setViewport({width: phone.width, height: phone.height, deviceScaleFactor: phone.scale,
                            isMobile: true, hasTouch: true});
    await page.goto(url);
    await page.waitForFunction(() => window.lumetideFirstFrameAt !== undefined, {timeout: 120000});
    const webMs = await page.evaluate(() => window.lumetideFirstFrameAt);
    // What had come over the network by the first frame: the page and every resource finished
    // by then (the late packages start after it).
    const before = await page.evaluate((at) => {
      const entries = performance.getEntriesByType("navigation")
        .concat(performance.getEntriesByType("resource"))
        .filter((entry) => entry.responseEnd <= at);
      return {
        count: entries.length,
        raw: entries.reduce((sum, entry) => sum + entry.decodedBodySize, 0),
        served: entries.reduce((sum, entry) => sum + entry.encodedBodySize, 0),
      };
    }, webMs);
    await page.waitForFunction(() => window.Module && Module.lumetideLate &&
                               Module.lumetideLate.doneAt !== undefined, {timeout: 300000});
    const late = await page.evaluate(() => ({
      doneAt: Module.lumetideLate.doneAt,
      // What a player of stage 1 waits for: the main screen's pictures.
      firstStageAt: Math.max(Module.lumetideLate.takenAt["late-common.data"] || NaN,
                             Module.lumetideLate.takenAt["late-stage-01.data"] || NaN),
      all: Module._lumetide_late_all_arrived(),
      served: performance.getEntriesByType("resource").filter((e) => /\/late-[^/]*\.data$/.test(e.name))
        .reduce((sum, entry) => sum + entry.encodedBodySize, 0),
    }));
    let desktop = "not measured (no desktop game given)";
    if (desktopGame) {
      const save = mkdtempSync(join(tmpdir(), "lumetide-bench-save-"));
      const started = process.hrtime.bigint();
      spawnSync(desktopGame, ["--headless", "--frames", "1", "--save-dir", save], {stdio: "ignore"});
      desktop = (Number(process.hrtime.bigint() - started) / 1e6).toFixed(0) +
                " ms (desktop, headless: start to exit after its first frame)";
      rmSync(save, {recursive: true, force: true});
    }
    console.log("-- first frame of the title, 10 Mbit/s and 40 ms, cache and service worker off");
    console.log(`   downloaded before the first frame: ${mb(before.raw)} raw, ${mb(before.served)} as served, ` +
                `${before.count} files (goal: <= 4 MB compressed)`);
    console.log(`   page load to first frame ${webMs.toFixed(0)} ms (goal: <= 3000 ms)   beside ${desktop}`);
    console.log(`   stage 1's main screen pictures in ${(late.firstStageAt - webMs).toFixed(0)} ms after the first frame`);
    console.log(`   late pictures all in ${late.doneAt.toFixed(0)} ms after page load, ` +
                `${(late.doneAt - webMs).toFixed(0)} ms after the first frame (${mb(late.served)} as served` +
                `${late.all ? "" : ", NOT all delivered"})`);
    await context.close();
  }

  // --- the main screen's frames beside a bare WebGL page
  const context = await browser.createBrowserContext();
  const {page} = await openGame(context, phone, url);
  const noShot = async () => {};
  const quiet = (ok, what) => {
    if (!ok) console.log("   (could not reach the main screen: " + what + ")");
    return ok;
  };
  if (await toMainScreen(page, phone, quiet, noShot)) {
    await sleep(3000);
    await page.evaluate(() => Module._lumetide_probe_measure(1));
    await sleep(5000);
    const [gameMs, gameFrames, commands, drawCalls, gameIssueMs] = await page.evaluate(
      () => [0, 1, 2, 3, 4].map((i) => Module._lumetide_probe_measured(i)));
    const draws = await page.evaluate(() => UTF8ToString(Module._lumetide_probe_draws()));
    if (process.env.LUMETIDE_WEB_BENCH_DRAWS) writeFileSync(process.env.LUMETIDE_WEB_BENCH_DRAWS, draws);
    await page.evaluate(() => Module._lumetide_probe_measure(0));

    const bare = await context.newPage();
    await bare.setViewport({width: phone.width, height: phone.height, deviceScaleFactor: phone.scale,
                            isMobile: true, hasTouch: true});
    await bare.setRequestInterception(true);
    bare.on("pageerror", (error) => console.log("   (bare page: " + error.message + ")"));
    // The bare page and its pictures, as if the coin server had them under /bench/.
    bare.on("request", (request) => {
      const path = new URL(request.url()).pathname;
      if (path === "/bench/bare.html") {
        request.respond({contentType: "text/html", body: readFileSync(new URL("./bare.html", import.meta.url))});
      } else if (path === "/bench/draws.json") {
        request.respond({contentType: "application/json", body: draws});
      } else if (path.startsWith("/bench/Images/") && !path.includes("..")) {
        const file = join(dataDir, decodeURIComponent(path.slice("/bench/Images/".length)));
        if (existsSync(file)) {
          request.respond({contentType: file.endsWith(".png") ? "image/png" : "image/jpeg",
                           body: readFileSync(file)});
        } else {
          request.respond({status: 404, body: ""});
        }
      } else {
        request.continue();
      }
    });
    await bare.goto(`${url}bench/bare.html?frames=300`);
    await bare.waitForFunction(() => window.bareResult !== undefined, {timeout: 120000});
    const baseline = await bare.evaluate(() => window.bareResult);
    await bare.close();
    console.log(`-- main screen frame CPU at ${phone.width}x${phone.height} DPR ${phone.scale} (SwiftShader)`);
    console.log(`   game ${gameMs.toFixed(2)} ms/frame to its GL work done, ${gameIssueMs.toFixed(2)} ms to its last GL call, ` +
                `over ${gameFrames} frames (${commands} draw commands, ${drawCalls} draw calls)`);
    console.log(`   bare WebGL ${baseline.meanMs.toFixed(2)} ms/frame to its GL work done, ${baseline.issueMs.toFixed(2)} ms to ` +
                `its last GL call, over ${baseline.frames} frames (${baseline.quads} quads, ${baseline.draws} draw calls, ` +
                `${baseline.width}x${baseline.height})`);
    console.log(`   ratio ${(gameMs / baseline.meanMs).toFixed(2)} to the work done (goal: <= 1.5), ` +
                `${(gameIssueMs / baseline.issueMs).toFixed(2)} on the page's thread`);

    // --- memory after play: the foods tapped where they walk, as a player does, and whatever
    // comes over the field (the break, a story, the diary, an evolution's narration) closed.
    const end = Date.now() + playSeconds * 1000;
    const [width] = await probe.layout(page);
    const startStage = await probe.int(page, "O7ES");
    let exp = await probe.int(page, "OUIK");
    let feeds = 0;
    while (Date.now() < end) {
      const screen = await probe.screen(page);
      if (/\d+\/\d+/.test(screen) && !screen.includes("ひとやすみ")) {
        // The main screen: one sweep over the field where the foods walk.
        for (let yUp = 370; yUp <= 770 && Date.now() < end; yUp += 60) {
          for (let x = 100; x <= 540; x += 55) {
            await tap(page, phone, await pagePoint(page, {x: x * width / 639, y: 1136 - yUp}));
          }
        }
        const now = await probe.int(page, "OUIK");
        if (now !== exp) ++feeds;
        exp = now;
        continue;
      }
      const close = (await probe.button(page, "閉じる")) || (await probe.button(page, "OK"));
      if (close) {
        await tap(page, phone, await pagePoint(page, close));
      } else {
        for (const spot of [at.storyNext, at.storyClose, at.diaryClose]) {
          await tap(page, phone, await pagePoint(page, spot));
          await sleep(300);
        }
      }
      await sleep(500);
    }
    const cdp = await page.createCDPSession();
    const heap = await cdp.send("Runtime.getHeapUsage");
    const wasm = await page.evaluate(() => Module.HEAP8.length);
    console.log(`-- memory after ${playSeconds} s of play: ${feeds} sweeps that fed, stage ${startStage} to ` +
                `${await probe.int(page, "O7ES")}, EXP ${await probe.int(page, "OUIK")}`);
    console.log(`   WebAssembly ${mb(wasm)} + JS heap ${mb(heap.usedSize)} = ${mb(wasm + heap.usedSize)} (goal: <= 200 MB after 10 minutes)`);
  }
  await context.close();
} finally {
  await browser.close();
  server.kill("SIGTERM");
}
