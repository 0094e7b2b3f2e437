// The page as an installed app: the operator's settings beside the page, the service worker
// that keeps the game for offline starts (a new build taken only when the game starts, never
// while it plays), the back gesture as the game's back key, and the screen kept on.

// lumetide-config.json: {"coinServer": "https://coins.example.org"}, or "" (or no file) for
// the server that serves the page. The game waits for it before it starts (page.js).
(function() {
  const app = window.lumetideApp = window.lumetideApp || {};
  app.settings = fetch("lumetide-config.json", {cache: "no-cache"})
    .then((response) => response.ok ? response.json() : {})
    .catch(() => ({}))
    .then((settings) => {
      const server = settings && typeof settings.coinServer === "string" ? settings.coinServer.trim() : "";
      if (server) window.lumetideCoinServer = server.replace(/\/+$/, "");
      return settings;
    });
})();

(function() {
  if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
  const app = window.lumetideApp = window.lumetideApp || {};
  const started = performance.now();

  // A build that arrived while the game last played waits for this start. It is taken only
  // while the page still loads; once the title shows, it waits for the next start.
  let restarting = false;
  navigator.serviceWorker.addEventListener("controllerchange", () => {
    if (restarting) return;
    if (!app.controlled) {
      // The first visit: the worker now keeps this build; nothing to start again.
      app.controlled = true;
      return;
    }
    if (window.lumetideFirstFrameAt) return;
    restarting = true;
    location.reload();
  });
  app.controlled = Boolean(navigator.serviceWorker.controller);

  const takeWaiting = (registration) => {
    if (registration.waiting && app.controlled && !window.lumetideFirstFrameAt) {
      registration.waiting.postMessage({type: "lumetide-take-new-build"});
    }
  };

  app.registered = navigator.serviceWorker.register("sw.js").then((registration) => {
    takeWaiting(registration);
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
  app.startedAt = started;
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
