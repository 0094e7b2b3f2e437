// Runs inside game.js before main(): the pictures that are not in game.data, fetched once the
// title's first frame is on screen (WebLateFiles), one package after another in the order the
// saved game needs them, each handed whole to the game, which checks it and writes its files.
// (For the tests and the benchmark: how far it has come, and when each package was taken in.)
Module.lumetideLate = {done: 0, total: 0, startedAt: undefined, doneAt: undefined, takenAt: {}};
// Resolved once the main screen's first pictures (the first two packages: the common one and the
// saved stage's) are in, or could not come: the wide font waits for them (startup.js).
let lumetideFirstPicturesIn;
Module.lumetideFirstPictures = new Promise((resolve) => { lumetideFirstPicturesIn = resolve; });
Module.lumetideFetchLate = function(list) {
  const late = Module.lumetideLate;
  const packages = list.split("\n").filter((line) => line).map((line) => {
    const [name, bytes] = line.split(" ");
    return {name: name, bytes: Number(bytes)};
  });
  late.total = packages.length;
  late.order = packages.map((p) => p.name);
  late.startedAt = performance.now();
  const receive = async (name) => {
    const response = await fetch(name);
    if (!response.ok) throw new Error(name + ": HTTP " + response.status);
    if (!response.body || !response.body.getReader) return new Uint8Array(await response.arrayBuffer());
    // Read as it comes, so that a waiting scene's progress line moves.
    const reader = response.body.getReader();
    const chunks = [];
    let size = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      chunks.push(value);
      size += value.length;
      Module._lumetide_late_receiving(size);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  };
  const hand = (index, bytes) => {
    const memory = _malloc(Math.max(1, bytes.length));
    HEAPU8.set(bytes, memory);
    try {
      Module._lumetide_late_package(index, memory, bytes.length);
    } finally {
      _free(memory);
    }
  };
  // Asked for a few times before the game hears the package could not come.
  const download = async (index) => {
    const name = packages[index].name;
    for (let tries = 0; ; ++tries) {
      try {
        return await receive(name);
      } catch (error) {
        console.warn("lumetide: " + name + ": " + error);
        if (tries >= 3) return null;
        await new Promise((resolve) => setTimeout(resolve, 2000 * (tries + 1)));
      }
    }
  };
  // The next package is asked for as soon as one has come, before the game takes the one in,
  // so that the connection never waits on it.
  const next = async (index, coming) => {
    // The game notes when the last one's files are written (doneAt).
    if (index >= packages.length) return;
    const bytes = await coming;
    const following = index + 1 < packages.length ? download(index + 1) : null;
    if (bytes) {
      try {
        hand(index, bytes);
      } catch (error) {
        console.warn("lumetide: " + packages[index].name + " could not be taken in: " + error);
      }
    } else {
      console.warn("lumetide: " + packages[index].name + " could not be fetched");
      Module._lumetide_late_package_failed(index);
    }
    late.done = index + 1;
    late.takenAt[packages[index].name] = performance.now();
    if (index + 1 === Math.min(2, packages.length)) {
      lumetideFirstPicturesIn();
    }
    next(index + 1, following);
  };
  if (packages.length > 0) next(0, download(0));
  else lumetideFirstPicturesIn();
};
