// The host's dialogs that a page does in HTML (hosts/web/WebHost): alerts, the busy wheel, the
// name input, new tabs and the clipboard. The page (page/index.html) holds the elements.
mergeInto(LibraryManager.library, {
  lumetide_page_dialog_open: function() {
    return document.querySelector("dialog[open]") || !document.getElementById("busy").hidden ? 1 : 0;
  },

  // The name: the input method works in an HTML input; at most maxLength characters (counted
  // as the player sees them), a blank name refused; Cancel or Escape answers none.
  lumetide_name_dialog: function(defaultText, prompt, maxLength) {
    const dialog = document.getElementById("name-dialog");
    const input = document.getElementById("name-input");
    const ok = document.getElementById("name-ok");
    const cancel = document.getElementById("name-cancel");
    document.getElementById("name-prompt").textContent = UTF8ToString(prompt);
    const characters = (text) => Array.from(text);
    const cut = (text) => characters(text).slice(0, maxLength).join("");
    input.value = cut(UTF8ToString(defaultText));
    let composing = false;
    const check = () => {
      if (!composing && characters(input.value).length > maxLength) input.value = cut(input.value);
      ok.disabled = input.value.trim() === "";
    };
    const answer = (name) => {
      input.oninput = input.onkeydown = ok.onclick = cancel.onclick = dialog.oncancel = null;
      input.removeEventListener("compositionstart", onStart);
      input.removeEventListener("compositionend", onEnd);
      dialog.close();
      if (name === null) {
        _lumetide_name_entered(0, 1);
      } else {
        // Given once the wide font is there (startup.js), so that a name in kanji the game's
        // own texts never use draws whole; a font that does not come holds it 8 s at most.
        const give = () => {
          const text = lumetideNewUTF8(name);
          _lumetide_name_entered(text, 0);
          _free(text);
        };
        Promise.race([Module.lumetideWideFont || Promise.resolve(),
                      new Promise((resolve) => setTimeout(resolve, 8000))]).then(give, give);
      }
    };
    const onStart = () => { composing = true; };
    const onEnd = () => { composing = false; check(); };
    input.addEventListener("compositionstart", onStart);
    input.addEventListener("compositionend", onEnd);
    input.oninput = check;
    input.onkeydown = (event) => {
      if (event.key === "Enter" && !composing && !event.isComposing) {
        event.preventDefault();
        if (!ok.disabled) answer(input.value.trim());
      }
    };
    ok.onclick = (event) => { event.preventDefault(); if (input.value.trim() !== "") answer(input.value.trim()); };
    cancel.onclick = (event) => { event.preventDefault(); answer(null); };
    dialog.oncancel = (event) => { event.preventDefault(); answer(null); };
    check();
    dialog.showModal();
    input.focus();
    input.select();
  },

  // An alert: OK alone (notify) or Cancel and OK (confirm); Escape is Cancel where there is one,
  // else OK. The answer (0 cancel, 1 OK) reaches the game on its next frame.
  lumetide_alert_dialog: function(title, message, confirm) {
    const dialog = document.getElementById("alert-dialog");
    const cancel = document.getElementById("alert-cancel");
    const ok = document.getElementById("alert-ok");
    const heading = document.getElementById("alert-title");
    heading.textContent = title ? UTF8ToString(title) : "";
    heading.hidden = heading.textContent === "";
    document.getElementById("alert-message").textContent = message ? UTF8ToString(message) : "";
    cancel.hidden = !confirm;
    const answer = (result) => {
      ok.onclick = cancel.onclick = dialog.oncancel = null;
      dialog.close();
      _lumetide_alert_answered(result);
    };
    ok.onclick = (event) => { event.preventDefault(); answer(1); };
    cancel.onclick = (event) => { event.preventDefault(); answer(0); };
    dialog.oncancel = (event) => { event.preventDefault(); answer(confirm ? 0 : 1); };
    if (dialog.open) dialog.close();
    dialog.showModal();
    ok.focus();
  },

  // The busy wheel over the game, taking every touch while it turns.
  lumetide_busy: function(show, title, message) {
    const busy = document.getElementById("busy");
    if (show) {
      document.getElementById("busy-title").textContent = title ? UTF8ToString(title) : "";
      document.getElementById("busy-message").textContent = message ? UTF8ToString(message) : "";
    }
    busy.hidden = !show;
  },

  lumetide_open_tab: function(url) {
    const opened = window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    // With noopener the browser answers null even when it opened the tab.
    return 1;
  },

  lumetide_copy_text: function(text) {
    const value = UTF8ToString(text);
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(value).catch((error) => console.warn("lumetide: clipboard: " + error.message));
    }
  },
});
