// Debian's Chromium for the browser tests, started headless with WebGL on SwiftShader: the
// machine's own browser (found on PATH or in LUMETIDE_CHROMIUM), never one a tool downloads.
import {execFileSync, spawn} from "node:child_process";
import {mkdtempSync, openSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";

import {createInterface} from "node:readline";

import puppeteer from "puppeteer-core";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function chromiumPath() {
  if (process.env.LUMETIDE_CHROMIUM) return process.env.LUMETIDE_CHROMIUM;
  return execFileSync("sh", ["-c", "command -v chromium"], {encoding: "utf8"}).trim();
}

export async function launchChromium(extraArgs = []) {
  const args = [
    "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    // The machine's network is closed: no background requests to be refused.
    "--no-first-run", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--disable-default-apps",
    ...extraArgs,
  ];
  // Chromium's sandbox will not start as root (the CI runs as root); users never need this.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const profile = mkdtempSync(join(tmpdir(), "lumetide-chromium-"));
  const browser = await puppeteer.launch({executablePath: chromiumPath(), headless: true, args,
                                          userDataDir: profile, protocolTimeout: 120000});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// The coin server on a free loopback port, serving the build at `site`; it says where once it
// listens. Its log (a line per request) goes to `logFile`, if given. Options: `db` (the
// server's --db, "memory:" by default) and `config` (a configuration file of the test's own;
// the default one holds the development store key, so the server runs with --development).
export async function startCoinServer(binary, site, logFile, options = {}) {
  const log = logFile ? openSync(logFile, "w") : "ignore";
  const args = ["--listen", "127.0.0.1:0", "--db", options.db || "memory:", "--web-root", site];
  if (options.config) args.push("--config", options.config);
  else args.push("--development");
  const server = spawn(binary, args, {stdio: ["ignore", "pipe", log]});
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
  return {server, url: "http://" + address + "/"};
}
