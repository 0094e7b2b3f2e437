// The page as an installed app: the service worker that keeps the game for offline starts (a
// new build taken only when the game starts, never while it plays), the operator's settings
// beside the page, the back gesture as the game's back key, and the screen kept on.

// A build that arrived while the game last played waits for the next start. The page asks for
// it before any of the game's files are fetched (page.js holds game.js until app.beforeGame
// settles): handed the game, it serves this page's next load, and the page starts again on it
// at once; kept (another page of the game is open) or silent, the game starts on the build
// that served the page. The worker never changes a game in play.
// The worker that decodes the title's pictures off the main thread (WebGame), started while
// the game downloads so that it is ready when they come.
(function() {
  const app = window.lumetideApp = window.lumetideApp || {};
  if (typeof Worker === "undefined" || typeof OffscreenCanvas === "undefined") return;
  try {
    app.pictureWorker = new Worker("picture-worker.js");
    app.pictureWorker.postMessage({warm: true});
  } catch (error) {}
})();

(function() {
  const app = window.lumetideApp = window.lumetideApp || {};
  if (!("serviceWorker" in navigator) || !window.isSecureContext) {
    app.beforeGame = Promise.resolve();
    return;
  }
  const kAnswerWaitMs = 3000;
  app.startedAt = performance.now();
  app.controlled = Boolean(navigator.serviceWorker.controller);
  // The first visit: the worker, once active, keeps this build; nothing to start again. A later
  // change of worker is the handed-over build taking over the files this page already runs.
  navigator.serviceWorker.addEventListener("controllerchange", () => { app.controlled = true; });

  const takeWaiting = (registration) => new Promise((resolve) => {
    const waiting = registration && registration.waiting;
    if (!waiting || !app.controlled) {
      resolve();
      return;
    }
    const timer = setTimeout(() => {
      console.warn("lumetide: the new build did not answer; it waits for the next start");
      resolve();
    }, kAnswerWaitMs);
    navigator.serviceWorker.addEventListener("message", (event) => {
      const type = event.data && event.data.type;
      if (type === "lumetide-new-build-taken") {
        clearTimeout(timer);
        location.reload();
      } else if (type === "lumetide-new-build-running" || type === "lumetide-keeping-build") {
        clearTimeout(timer);
        resolve();
      }
    });
    navigator.serviceWorker.startMessages();
    waiting.postMessage({type: "lumetide-take-new-build"});
  });

  // The registration as it stands, without asking the server for the worker first.
  app.beforeGame = navigator.serviceWorker.getRegistration().then(takeWaiting, () => {});

  // Registered once the title is on screen: on a first visit the worker then fetches the build
  // (revalidated, its bytes from the HTTP cache) without competing with the game's own start.
  const titleShown = () => new Promise((resolve) => {
    const look = () => (window.lumetideFirstFrameAt !== undefined ? resolve() : setTimeout(look, 200));
    look();
  });
  app.registered = app.beforeGame.then(titleShown).then(() => navigator.serviceWorker.register("sw.js")).then((registration) => {
    // Looks for a new build while the game is in front, now and then, and when it comes back.
    const look = () => registration.update().catch(() => {});
    setInterval(look, 30 * 60 * 1000);
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "visible") look();
    });
    app.registration = registration;
    return registration;
  }, (error) => {
    console.warn("lumetide: the game cannot be kept for offline starts: " + error);
  });
})();

// lumetide-config.json: {"coinServer": "https://coins.example.org"}, or "" (or no file) for
// the server that serves the page. The game waits for it before it starts (page.js); it is
// asked for once the build is settled, from the worker that will serve the game.
(function() {
  const app = window.lumetideApp = window.lumetideApp || {};
  app.settings = app.beforeGame
    .then(() => fetch("lumetide-config.json", {cache: "no-cache"}))
    .then((response) => response.ok ? response.json() : {})
    .catch(() => ({}))
    .then((settings) => {
      const server = settings && typeof settings.coinServer === "string" ? settings.coinServer.trim() : "";
      if (server) window.lumetideCoinServer = server.replace(/\/+$/, "");
      return settings;
    });
})();

// The phone's back gesture and the browser's back button are the game's back key: a guard
// entry in the history catches them, each one goes to the game as Escape does and the guard is
// set again. Leaving therefore goes through the game's own exit dialog; once the game has
// ended, back leaves the page.
(function() {
  const stopped = () => !document.getElementById("stop").hidden;
  let guarded = history.state && history.state.lumetide === "guard";
  const guard = () => {
    if (guarded || stopped()) return;
    history.pushState({lumetide: "guard"}, "");
    guarded = true;
  };
  // Chromium skips history entries a page made without the player's touch, so the guard is
  // set at the first touch or key.
  for (const type of ["pointerdown", "keydown"]) window.addEventListener(type, guard, true);
  window.addEventListener("popstate", () => {
    guarded = false;
    if (stopped() || window.lumetideFirstFrameAt === undefined) return;
    for (const type of ["keydown", "keyup"]) {
      window.dispatchEvent(new KeyboardEvent(type, {key: "Escape", code: "Escape", keyCode: 27, bubbles: true}));
    }
    guard();
  });
})();

// The screen stays on while the game is in front, where the browser can keep it so.
(function() {
  if (!("wakeLock" in navigator)) return;
  let lock = null;
  const hold = () => {
    if (lock || document.visibilityState !== "visible") return;
    navigator.wakeLock.request("screen").then((held) => {
      lock = held;
      held.addEventListener("release", () => { lock = null; });
    }, () => {});
  };
  document.addEventListener("visibilitychange", hold);
  window.addEventListener("pointerdown", hold, true);
  hold();
})();

// The saved game taken to another device: written out to a file and brought in from one,
// offered on the page shown once the game has ended (the exit dialog's 終了する). A file
// brought in is checked as the store checks its own file at start; only a whole saved game
// of this game replaces the one here, and the game then starts again with it.
(function() {
  const app = window.lumetideApp = window.lumetideApp || {};
  const kScratch = "/tmp/lumetide-transfer";
  const kFile = "settings.sqlite3";
  const ready = () => typeof Module !== "undefined" && Module.calledRun && Module.lumetideHoldsSave;

  // The saved game's bytes (one SQLite file), or null when there is none to write.
  app.exportSave = function() {
    if (!ready()) return null;
    FS.mkdirTree(kScratch);
    const file = kScratch + "/export.sqlite3";
    try { FS.unlink(file); } catch (e) {}
    if (!Module.ccall("lumetide_save_export", "number", ["string"], [file])) return null;
    const bytes = FS.readFile(file);
    FS.unlink(file);
    return bytes;
  };

  // Brings `bytes` in: false (nothing changed) unless they are a whole saved game of this
  // game; true once it is the saved game here, on its way to IndexedDB, the page starting again.
  app.importSave = function(bytes) {
    if (!ready()) return Promise.resolve(false);
    const folder = kScratch + "/import";
    FS.mkdirTree(folder);
    for (const name of FS.readdir(folder)) if (name !== "." && name !== "..") FS.unlink(folder + "/" + name);
    FS.writeFile(folder + "/" + kFile, new Uint8Array(bytes));
    if (!Module.ccall("lumetide_save_check", "number", ["string"], [folder])) return Promise.resolve(false);
    // The game stops drawing (and so writing) before its file is replaced.
    if (Module.pauseMainLoop) Module.pauseMainLoop();
    const checked = FS.readFile(folder + "/" + kFile);
    // Removed first, so that the game's open connection keeps only the old file's node.
    for (const suffix of ["", "-wal", "-shm", "-journal"]) {
      try { FS.unlink("/save/" + kFile + suffix); } catch (e) {}
    }
    FS.writeFile("/save/" + kFile, checked);
    return new Promise((resolve) => FS.syncfs(false, (error) => {
      if (error) console.warn("lumetide: the saved game brought in could not be written: " + error);
      resolve(!error);
      if (!error && !app.keepPageOnImport) location.reload();
    }));
  };

  function offer() {
    const stop = document.getElementById("stop");
    if (!stop || document.getElementById("save-transfer") || !ready()) return;
    const box = document.createElement("div");
    box.id = "save-transfer";
    const note = document.createElement("p");
    note.id = "save-transfer-note";
    note.setAttribute("role", "status");
    const out = document.createElement("button");
    out.type = "button";
    out.textContent = "セーブデータを書き出す";
    const inButton = document.createElement("button");
    inButton.type = "button";
    inButton.textContent = "セーブデータを読み込む";
    const picker = document.createElement("input");
    picker.type = "file";
    picker.hidden = true;
    picker.id = "save-transfer-file";
    out.addEventListener("click", () => {
      const bytes = app.exportSave();
      if (!bytes) {
        note.textContent = "書き出せるセーブデータがありません。";
        return;
      }
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
      link.download = "lumetide-save.sqlite3";
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
      note.textContent = "セーブデータを書き出しました。ほかの端末で読み込めます。";
    });
    inButton.addEventListener("click", () => picker.click());
    picker.addEventListener("change", () => {
      const file = picker.files && picker.files[0];
      picker.value = "";
      if (!file) return;
      if (!window.confirm("いまのセーブデータは、読み込むデータに置き換わります。よろしいですか？")) return;
      file.arrayBuffer().then((bytes) => app.importSave(bytes)).then((done) => {
        note.textContent = done ? "読み込みました。ゲームを始めます…"
                                : "このファイルはルメタイドのセーブデータとして読めません。";
      }, () => { note.textContent = "ファイルを読めませんでした。"; });
    });
    box.append(out, inButton, picker, note);
    stop.appendChild(box);
  }
  // Offered once the stop page shows with the game's save held by this tab.
  const watch = new MutationObserver(() => {
    if (!document.getElementById("stop").hidden) offer();
  });
  const start = () => watch.observe(document.getElementById("stop"), {attributes: true, attributeFilter: ["hidden"]});
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
