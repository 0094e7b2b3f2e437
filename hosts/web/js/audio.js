// Sound for the game (hosts/web/WebAudioEngine): Web Audio, with each MP3 fetched and decoded by
// the browser the first time it is played. Music loops from a buffer source; effects overlap,
// each its own source. Volumes are two gain nodes. The context is made and resumed on the
// player's first touch, as browsers require; what was asked before that starts then.
mergeInto(LibraryManager.library, {
  $lumetideAudio: {
    context: null,
    musicGain: null,
    effectsGain: null,
    // (Plain objects: a library's values are written into game.js as text.)
    buffers: {},          // url -> Promise of AudioBuffer
    music: null,          // {url, loop, source, startedAt, offset, paused}
    effects: {},          // id -> source
    volumes: [1, 1],
    hidden: false,
    ensure: function() {
      if (lumetideAudio.context) return lumetideAudio.context;
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return null;
      const context = new Context();
      lumetideAudio.context = context;
      lumetideAudio.musicGain = context.createGain();
      lumetideAudio.effectsGain = context.createGain();
      lumetideAudio.musicGain.connect(context.destination);
      lumetideAudio.effectsGain.connect(context.destination);
      lumetideAudio.applyVolumes();
      return context;
    },
    applyVolumes: function() {
      if (!lumetideAudio.context) return;
      lumetideAudio.musicGain.gain.value = lumetideAudio.volumes[0];
      lumetideAudio.effectsGain.gain.value = lumetideAudio.volumes[1];
    },
    load: function(url) {
      let buffer = lumetideAudio.buffers[url];
      if (!buffer) {
        const context = lumetideAudio.ensure();
        if (!context) return Promise.reject(new Error("no Web Audio"));
        buffer = fetch(url)
          .then((response) => {
            if (!response.ok) throw new Error("HTTP status " + response.status);
            return response.arrayBuffer();
          })
          .then((bytes) => new Promise((resolve, reject) => context.decodeAudioData(bytes, resolve, reject)));
        // A failed load may be tried again at the next play.
        buffer.catch(() => { delete lumetideAudio.buffers[url]; });
        lumetideAudio.buffers[url] = buffer;
      }
      return buffer;
    },
    startMusic: function() {
      const music = lumetideAudio.music;
      if (!music || music.paused || music.source || lumetideAudio.hidden) return;
      // Made at the first touch (unlock), not while the game starts: making one costs the first
      // frame tens of milliseconds, and most browsers keep it silent until a touch anyway.
      if (!lumetideAudio.context) return;
      const token = music;
      lumetideAudio.load(music.url).then((buffer) => {
        // Another track, a pause or a hidden page came while it loaded.
        if (lumetideAudio.music !== token || token.paused || token.source || lumetideAudio.hidden) return;
        const context = lumetideAudio.context;
        const source = context.createBufferSource();
        source.buffer = buffer;
        source.loop = token.loop;
        source.connect(lumetideAudio.musicGain);
        const offset = token.loop ? token.offset % buffer.duration : Math.min(token.offset, buffer.duration);
        source.start(0, offset);
        token.source = source;
        token.startedAt = context.currentTime - offset;
        source.onended = () => { if (token.source === source && !token.loop) token.source = null; };
      }, (error) => console.warn("lumetide: music " + token.url + ": " + error.message));
    },
    haltMusic: function(keepPlace) {
      const music = lumetideAudio.music;
      if (!music || !music.source) return;
      if (keepPlace) music.offset = lumetideAudio.context.currentTime - music.startedAt;
      music.source.onended = null;
      try { music.source.stop(); } catch (e) {}
      music.source = null;
    },
  },

  lumetide_audio_unlock__deps: ['$lumetideAudio'],
  lumetide_audio_unlock: function() {
    const context = lumetideAudio.ensure();
    if (context && context.state === "suspended" && !lumetideAudio.hidden) context.resume();
    lumetideAudio.startMusic();
  },

  lumetide_audio_set_hidden__deps: ['$lumetideAudio'],
  lumetide_audio_set_hidden: function(hidden) {
    lumetideAudio.hidden = !!hidden;
    const context = lumetideAudio.context;
    if (!context) return;
    if (hidden) {
      lumetideAudio.haltMusic(true);
      context.suspend();
    } else {
      context.resume();
      lumetideAudio.startMusic();
    }
  },

  lumetide_audio_music_play__deps: ['$lumetideAudio'],
  lumetide_audio_music_play: function(url, loop) {
    lumetideAudio.haltMusic(false);
    lumetideAudio.music = {url: UTF8ToString(url), loop: !!loop, source: null, startedAt: 0, offset: 0, paused: false};
    lumetideAudio.startMusic();
  },

  lumetide_audio_music_pause__deps: ['$lumetideAudio'],
  lumetide_audio_music_pause: function() {
    if (!lumetideAudio.music) return;
    lumetideAudio.haltMusic(true);
    lumetideAudio.music.paused = true;
  },

  lumetide_audio_music_resume__deps: ['$lumetideAudio'],
  lumetide_audio_music_resume: function() {
    if (!lumetideAudio.music) return;
    lumetideAudio.music.paused = false;
    lumetideAudio.startMusic();
  },

  lumetide_audio_music_stop__deps: ['$lumetideAudio'],
  lumetide_audio_music_stop: function() {
    lumetideAudio.haltMusic(false);
    lumetideAudio.music = null;
  },

  lumetide_audio_effect_play__deps: ['$lumetideAudio'],
  lumetide_audio_effect_play: function(id, url) {
    const address = UTF8ToString(url);
    // A light touch on a bite, unless the player turned the effects off.
    if (/\/se_(paku|gabu|mogu|puku)\.mp3$/.test(address) && lumetideAudio.volumes[1] > 0 &&
        navigator.vibrate && navigator.userActivation && navigator.userActivation.hasBeenActive) {
      navigator.vibrate(15);
    }
    // Effects are moments: one that cannot sound now (no touch yet, a hidden page) is skipped.
    const context = lumetideAudio.context;
    if (!context || lumetideAudio.hidden) return;
    lumetideAudio.load(address).then((buffer) => {
      if (context.state !== "running") return;
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.connect(lumetideAudio.effectsGain);
      source.onended = () => { delete lumetideAudio.effects[id]; };
      lumetideAudio.effects[id] = source;
      source.start();
    }, (error) => console.warn("lumetide: effect " + address + ": " + error.message));
  },

  lumetide_audio_effect_stop__deps: ['$lumetideAudio'],
  lumetide_audio_effect_stop: function(id) {
    const source = lumetideAudio.effects[id];
    if (!source) return;
    delete lumetideAudio.effects[id];
    try { source.stop(); } catch (e) {}
  },

  lumetide_audio_effects_stop__deps: ['$lumetideAudio'],
  lumetide_audio_effects_stop: function() {
    for (const source of Object.values(lumetideAudio.effects)) {
      try { source.stop(); } catch (e) {}
    }
    lumetideAudio.effects = {};
  },

  lumetide_audio_effect_unload__deps: ['$lumetideAudio'],
  lumetide_audio_effect_unload: function(url) {
    delete lumetideAudio.buffers[UTF8ToString(url)];
  },

  lumetide_audio_volumes__deps: ['$lumetideAudio'],
  lumetide_audio_volumes: function(music, effects) {
    lumetideAudio.volumes = [music, effects];
    lumetideAudio.applyVolumes();
  },
});
