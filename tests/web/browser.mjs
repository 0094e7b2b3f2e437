// Debian's Chromium for the browser tests, started headless with WebGL on SwiftShader: the
// machine's own browser (found on PATH or in LUMETIDE_CHROMIUM), never one a tool downloads.
import {execFileSync} from "node:child_process";
import {mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";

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
