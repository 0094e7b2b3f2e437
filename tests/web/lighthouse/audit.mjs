// Lighthouse's mobile audit (its default: a mid-range phone, simulated slow 4G and CPU) of the
// browser game served by the real coin server on loopback, in Debian's Chromium; then the
// second start, from the service worker's cache, to the title's first frame. Prints the scores
// and figures beside their goals, for reading ("below" marks a goal not met); it fails only when
// the page does not start or its second start does not come from the service worker.
//
//   node tests/web/lighthouse/audit.mjs SITE_DIR COIN_SERVER
import {spawn} from "node:child_process";
import {createInterface} from "node:readline";

import lighthouse from "lighthouse";

import {launchChromium, sleep} from "../browser.mjs";

const [site, serverBinary] = process.argv.slice(2);
if (!site || !serverBinary) {
  console.error("usage: audit.mjs SITE_DIR COIN_SERVER");
  process.exit(2);
}

const server = spawn(serverBinary, ["--listen", "127.0.0.1:0", "--db", "memory:", "--development",
                                    "--web-root", site], {stdio: ["ignore", "pipe", "ignore"]});
const address = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error("the coin server did not start")), 20000);
  createInterface({input: server.stdout}).on("line", (line) => {
    const found = /^listening on (\S+)/.exec(line);
    if (found) {
      clearTimeout(timer);
      resolve(found[1]);
    }
  });
  server.on("exit", (code) => reject(new Error("the coin server left with " + code)));
});
const url = "http://" + address + "/";

let failed = false;
const line = (what, value, goal, ok) => console.log(`${ok ? "     " : "below"} ${what}: ${value} (goal ${goal})`);

const browser = await launchChromium(["--remote-debugging-port=0"]);
try {
  // Lighthouse on a fresh page of its own (no service worker yet: a first visit).
  const port = Number(new URL(browser.wsEndpoint()).port);
  const result = await lighthouse(url, {port, output: "json", logLevel: "error",
                                        onlyCategories: ["performance", "accessibility"]});
  const {categories, audits} = result.lhr;
  const performance = Math.round(categories.performance.score * 100);
  const accessibility = Math.round(categories.accessibility.score * 100);
  const lcp = audits["largest-contentful-paint"].numericValue;
  const tbt = audits["total-blocking-time"].numericValue;
  console.log(`workload: ${url} first visit, Lighthouse ${result.lhr.lighthouseVersion} mobile preset ` +
              `(${result.lhr.configSettings.formFactor}, ${result.lhr.configSettings.throttlingMethod} throttling)`);
  line("performance score", performance, "≥ 90", performance >= 90);
  line("accessibility score", accessibility, "≥ 90", accessibility >= 90);
  line("largest contentful paint", (lcp / 1000).toFixed(2) + " s", "≤ 2.5 s", lcp <= 2500);
  line("total blocking time", Math.round(tbt) + " ms", "≤ 200 ms", tbt <= 200);
  const lcpElement = audits["largest-contentful-paint-element"]?.details?.items?.[0]?.items?.[0]?.node;
  if (lcpElement) console.log(`     the largest paint: ${lcpElement.snippet} (${lcpElement.nodeLabel})`);
  for (const id of Object.keys(audits)) {
    const audit = audits[id];
    if (audit.score !== null && audit.score < 0.9 && audit.scoreDisplayMode !== "informative" &&
        ["performance", "accessibility"].some((c) => categories[c].auditRefs.some((r) => r.id === id && r.weight > 0))) {
      console.log(`     below 0.9: ${id} (${audit.displayValue || audit.score})`);
    }
  }

  // The second start: a visit that installs the service worker, then a start from its cache.
  const page = await browser.newPage();
  await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  const firstFrame = async () => {
    const end = Date.now() + 60000;
    while (Date.now() < end) {
      const at = await page.evaluate(() => window.lumetideFirstFrameAt).catch(() => undefined);
      if (at !== undefined) return at;
      await sleep(50);
    }
    throw new Error("no first frame");
  };
  await page.goto(url);
  const first = await firstFrame();
  await page.evaluate(() => navigator.serviceWorker.ready);
  while (!(await page.evaluate(() => navigator.serviceWorker.controller !== null))) await sleep(100);
  await sleep(1000);
  await page.reload();
  const second = await firstFrame();
  const fromCache = await page.evaluate(() => performance.getEntriesByType("resource")
    .filter((e) => /game\.(wasm|data|js)$/.test(e.name)).every((e) => e.workerStart > 0));
  console.log(`workload: the same page at 390x844 DPR 3, no throttling; the start before it ${Math.round(first)} ms to the title's first frame`);
  line("second start from the service worker's cache to the title's first frame",
       Math.round(second) + " ms", "≤ 1000 ms", second <= 1000);
  if (!fromCache) {
    console.log("FAIL the game's files did not come through the service worker");
    failed = true;
  }
} finally {
  await browser.close();
  server.kill("SIGTERM");
}
process.exit(failed ? 1 : 0);
