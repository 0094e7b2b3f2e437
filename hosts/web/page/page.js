// The page around game.js: the loading screen and its progress bar, the stop screen, and the
// settings emscripten reads from Module before the game starts.
(function() {
  const loading = document.getElementById("loading");
  const fill = document.getElementById("loading-fill");
  const text = document.getElementById("loading-text");
  const stop = document.getElementById("stop");
  const showProgress = (share) => {
    const percent = Math.max(0, Math.min(100, Math.round(share * 100)));
    fill.style.width = percent + "%";
    loading.setAttribute("aria-valuenow", String(percent));
  };
  window.Module = {
    canvas: document.getElementById("canvas"),
    // The operator's settings (app.js) come before the game starts.
    preRun: [function() {
      if (!window.lumetideApp || !window.lumetideApp.settings) return;
      Module.addRunDependency("lumetide-settings");
      window.lumetideApp.settings.finally(() => Module.removeRunDependency("lumetide-settings"));
    }],
    // Emscripten reports the download of the game's files as "... (done/total)".
    setStatus: function(status) {
      const parts = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(status || "");
      if (parts && Number(parts[2]) > 0) showProgress(Number(parts[1]) / Number(parts[2]));
    },
    lumetideFirstFrame: function() {
      showProgress(1);
      loading.hidden = true;
      window.lumetideFirstFrameAt = performance.now();
    },
    lumetideShowStop: function(message) {
      document.getElementById("stop-text").textContent = message;
      loading.hidden = true;
      stop.hidden = false;
    },
    onAbort: function() {
      document.getElementById("stop-text").textContent = "ゲームが止まりました。ページを読み込み直してください。";
      loading.hidden = true;
      stop.hidden = false;
    },
  };
  // The game's large files are asked for once the loading screen is on the screen (the
  // browser's report of its first paint, which comes once the frame is shown, not merely
  // drawn), so that this paint, the page's largest, waits for none of them, and once the
  // installed app has settled which build serves them (app.js).
  const shown = new Promise((resolve) => {
    const drawn = () => requestAnimationFrame(() => setTimeout(resolve, 0));
    if (!window.PerformanceObserver || !(PerformanceObserver.supportedEntryTypes || []).includes("paint")) {
      drawn();
      return;
    }
    // A page that is not shown (a background tab) is never painted.
    const late = setTimeout(drawn, 1000);
    new PerformanceObserver((list, observer) => {
      if (list.getEntriesByName("first-contentful-paint").length === 0) return;
      observer.disconnect();
      clearTimeout(late);
      resolve();
    }).observe({type: "paint", buffered: true});
  });
  shown.then(() => {
    Promise.resolve(window.lumetideApp && window.lumetideApp.beforeGame).then(() => {
      // The WebAssembly, the larger part of the first download, is asked for beside game.js
      // rather than once game.js has come and run.
      const wasm = fetch("game.wasm", {credentials: "same-origin"});
      Module.instantiateWasm = function(imports, receive) {
        const instantiated = (result) => receive(result.instance, result.module);
        WebAssembly.instantiateStreaming(wasm, imports).then(instantiated, (error) => {
          // A host that sends it with another type: compiled from its bytes instead.
          console.warn("lumetide: game.wasm could not be compiled as it came: " + error);
          fetch("game.wasm", {credentials: "same-origin"})
            .then((response) => response.arrayBuffer())
            .then((bytes) => WebAssembly.instantiate(bytes, imports))
            .then(instantiated, (failure) => Module.onAbort(failure));
        });
        return {};
      };
      const game = document.createElement("script");
      game.src = "game.js";
      document.body.appendChild(game);
    });
  });
  window.addEventListener("error", function(event) {
    if (event.target && event.target.tagName === "SCRIPT") {
      text.textContent = "ゲームを読み込めませんでした。通信を確かめて、読み込み直してください。";
    }
  }, true);
})();
