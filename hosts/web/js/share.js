// The share through the system's share sheet (the Web Share API), for a browser that has one
// (hosts/web/WebHost): the text the game's share popup wrote and the stage's postcard. Without
// the API the game shows the desktop's sheet, whose text can be copied.
mergeInto(LibraryManager.library, {
  lumetide_share_available: function() {
    return typeof navigator.share === "function" ? 1 : 0;
  },

  // The outcome reaches the game through _lumetide_share_finished: 1 shared, 0 the player
  // closed the sheet, -1 the browser would not open it.
  lumetide_share: function(text, picture, length) {
    const data = {text: UTF8ToString(text)};
    if (length > 0 && typeof File === "function") {
      const file = new File([HEAPU8.slice(picture, picture + length)], "lumetide.jpg",
                            {type: "image/jpeg"});
      // A browser that cannot share pictures still shares the text.
      if (typeof navigator.canShare !== "function" || navigator.canShare({files: [file]})) {
        data.files = [file];
      }
    }
    let answered = false;
    const answer = (outcome) => {
      if (answered) return;
      answered = true;
      _lumetide_share_finished(outcome);
    };
    try {
      navigator.share(data).then(() => answer(1), (error) => {
        // AbortError: the player closed the sheet. Anything else (no user gesture left, a
        // refused file): the sheet never opened.
        if (!error || error.name !== "AbortError") {
          console.warn("lumetide: share: " + (error ? error.name + " " + error.message : "refused"));
        }
        answer(error && error.name === "AbortError" ? 0 : -1);
      });
    } catch (error) {
      console.warn("lumetide: share: " + error.message);
      answer(-1);
    }
  },
});
