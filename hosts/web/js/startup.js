// Runs inside game.js before main(): the saved game's folder on IndexedDB (IDBFS), read back
// before the game opens its store, and the tab's hold on it. A second tab of the game finds the
// hold taken and leaves the folder alone; its store then reports the save held by another game.
Module.preRun = Module.preRun || [];
Module.preRun.push(function() {
  FS.mkdir("/save");
  FS.mount(IDBFS, {}, "/save");
  addRunDependency("lumetide-save");
  const held = new Promise((resolve) => {
    if (!navigator.locks) {
      // A browser without Web Locks: one tab is all it can tell.
      resolve(true);
      return;
    }
    navigator.locks.request("lumetide-save", {ifAvailable: true}, (lock) => {
      resolve(lock !== null);
      // Held until the tab closes.
      return lock === null ? undefined : new Promise(() => {});
    });
  });
  held.then((holds) => {
    Module.lumetideHoldsSave = holds;
    if (!holds) {
      removeRunDependency("lumetide-save");
      return;
    }
    FS.syncfs(true, (error) => {
      if (error) console.warn("lumetide: the saved game could not be read back: " + error);
      removeRunDependency("lumetide-save");
    });
    // The browser may keep the game's storage through a clean-up of sites' data.
    if (navigator.storage && navigator.storage.persist) {
      navigator.storage.persist().then((granted) => {
        Module.lumetidePersistent = granted;
      }, () => {});
    }
  });
});

// Each durable commit of the store sends the folder to IndexedDB: one IDBFS sync is one
// IndexedDB transaction, so a closed tab keeps the state before or after it, whole. The sync
// starts once the commit's own call has returned (a commit's files are whole then, and the game
// runs nothing between two frames); commits that come while a sync runs go together in the next.
// A sync that meets a file the store removed meanwhile is simply made again.
(function() {
  let scheduled = false;
  let running = false;
  let again = false;
  let retries = 0;
  Module.lumetideSaveSyncs = 0;
  const run = () => {
    scheduled = false;
    running = true;
    again = false;
    FS.syncfs(false, (error) => {
      running = false;
      if (error) {
        if (retries++ < 5) again = true;
        else console.warn("lumetide: the saved game could not be written: " + error);
      } else {
        retries = 0;
        Module.lumetideSaveSyncs++;
      }
      if (again) Module.lumetideSyncSave();
    });
  };
  Module.lumetideSyncSave = function() {
    if (!Module.lumetideHoldsSave) return;
    if (running) {
      again = true;
      return;
    }
    if (scheduled) return;
    scheduled = true;
    setTimeout(run, 0);
  };
})();

// A copy of a JavaScript string in the game's memory, for C++ to read and free().
function lumetideNewUTF8(text) {
  const size = lengthBytesUTF8(text) + 1;
  const bytes = _malloc(size);
  stringToUTF8(text, bytes, size);
  return bytes;
}

// The wide font: the kana and kanji a typed name may use beyond the game's own characters,
// fetched once the game runs (not before the first frame) and written where the game's fonts
// look for what they lack; until then such characters draw blank. Retried a few times.
Module.lumetideWideFont = new Promise((resolve) => {
  Module.postRun = Module.postRun || [];
  Module.postRun.push(function() {
    const file = "/data/Images/fonts/HanaMinA-wide.ttf";
    const attempt = (tries) => {
      fetch("fonts/HanaMinA-wide.ttf").then((response) => {
        if (!response.ok) throw new Error("HTTP " + response.status);
        return response.arrayBuffer();
      }).then((bytes) => {
        // Whole or not at all: the game never reads a part of it.
        FS.writeFile(file + ".part", new Uint8Array(bytes));
        FS.rename(file + ".part", file);
        resolve(true);
      }).catch((error) => {
        if (tries < 3) {
          setTimeout(() => attempt(tries + 1), 5000 * (tries + 1));
        } else {
          console.warn("lumetide: the wide font could not be fetched: " + error);
          resolve(false);
        }
      });
    };
    // Once the main screen's first pictures are in (late-files.js): beside them it would halve
    // what a player waiting for them gets of the connection, and it is done no later after them.
    Promise.resolve(Module.lumetideFirstPictures).then(() => attempt(0));
  });
});
