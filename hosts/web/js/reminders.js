// The game's reminders in the page (hosts/web/WebHost). Once the player has allowed the
// browser's notifications, a reminder due while the page is hidden is one of them; one due
// while the page is in front, or before the player allowed them, is the game's notice in the
// canvas (the host keeps every reminder for that, and for the next start when the tab closes
// first). The browser's question is asked only after a sentence of ours says why, when the game
// sets the reminder that follows the player's own action: never at load, and once (the browser
// keeps the player's answer, the page a "not now").
mergeInto(LibraryManager.library, {
  // The page's one set of pending reminders, made at the first use.
  $lumetideReminders: function() {
    if (Module.lumetideReminderState) return Module.lumetideReminderState;
    const R = {
      cancel: function(id) {
        const reminder = R.pending.get(id);
        if (reminder) clearTimeout(reminder.timer);
        R.pending.delete(id);
      },
      pending: new Map(),
      askedKey: "lumetide-notifications-asked",
      // setTimeout's longest wait; a longer one is waited for in steps.
      longestWait: 2147483647,

      supported: function() {
        return typeof Notification === "function";
      },
      granted: function() {
        return R.supported() && Notification.permission === "granted";
      },
      askable: function() {
        if (!R.supported() || Notification.permission !== "default") return false;
        try {
          return localStorage.getItem(R.askedKey) === null;
        } catch (error) {
          return false;  // storage refused: better never asked than asked at every reminder
        }
      },
      remember: function(answer) {
        try {
          localStorage.setItem(R.askedKey, answer);
        } catch (error) {}
      },

      arm: function(id) {
        const reminder = R.pending.get(id);
        if (!reminder) return;
        clearTimeout(reminder.timer);
        const wait = Math.max(0, reminder.due - Date.now());
        reminder.timer = setTimeout(() => {
          if (Date.now() < reminder.due) {
            R.arm(id);
            return;
          }
          R.pending.delete(id);
          R.fire(id, reminder.text);
        }, Math.min(wait, R.longestWait));
      },

      fire: function(id, text) {
        if (document.visibilityState === "visible" || !R.granted()) {
          _lumetide_reminder_due_in_page(id);
          return;
        }
        const options = {body: text, tag: "lumetide-reminder-" + id, lang: "ja",
                         icon: "icons/icon-192.png"};
        // A phone's browser shows notifications through the service worker only.
        const registration = navigator.serviceWorker ? navigator.serviceWorker.getRegistration()
                                                     : Promise.resolve(undefined);
        registration.then((worker) => {
          if (worker) return worker.showNotification("ルメタイド", options);
          new Notification("ルメタイド", options);
        }).then(() => _lumetide_reminder_delivered(id), (error) => {
          console.warn("lumetide: notification: " + error.message);
          _lumetide_reminder_due_in_page(id);
        });
      },

      // Our sentence first; the browser's question only from the player's tap on 受け取る.
      ask: function() {
        if (document.querySelector("dialog[open]")) {
          // After the dialog in front (an alert of the game) has been answered.
          setTimeout(R.ask, 500);
          return;
        }
        if (!R.askable()) return;
        let dialog = document.getElementById("notify-dialog");
        if (!dialog) {
          dialog = document.createElement("dialog");
          dialog.id = "notify-dialog";
          dialog.innerHTML =
            '<form method="dialog">' +
            '<p class="title">お知らせの通知</p>' +
            '<p id="notify-why">EXPアップが回復したときや、しばらく会えないときに、ブラウザの通知でお知らせできます。</p>' +
            '<p>通知を受け取りますか？</p>' +
            '<div class="buttons">' +
            '<button id="notify-later" type="button">いまはしない</button>' +
            '<button id="notify-allow" type="submit">受け取る</button>' +
            '</div></form>';
          document.body.appendChild(dialog);
        }
        const later = dialog.querySelector("#notify-later");
        const allow = dialog.querySelector("#notify-allow");
        const close = () => {
          later.onclick = allow.onclick = dialog.oncancel = null;
          dialog.close();
        };
        later.onclick = (event) => {
          event.preventDefault();
          R.remember("later");
          close();
        };
        dialog.oncancel = later.onclick;
        allow.onclick = (event) => {
          event.preventDefault();
          R.remember("asked");
          close();
          Notification.requestPermission().then((answer) => {
            if (answer !== "granted") return;
            for (const id of R.pending.keys()) {
              R.arm(id);
              _lumetide_reminder_taken(id);
            }
          }, (error) => console.warn("lumetide: notification permission: " + error.message));
        };
        dialog.showModal();
        allow.focus();
      },
    };
    Module.lumetideReminderState = R;
    return R;
  },

  // 1 when the browser's notification will show it (the player allowed them), else 0.
  lumetide_reminder_set__deps: ["$lumetideReminders"],
  lumetide_reminder_set: function(id, text, seconds, ask) {
    const R = lumetideReminders();
    R.cancel(id);
    R.pending.set(id, {text: UTF8ToString(text), due: Date.now() + seconds * 1000, timer: undefined});
    if (R.granted()) {
      R.arm(id);
      return 1;
    }
    if (ask && R.askable()) R.ask();
    return 0;
  },

  lumetide_reminder_cancel__deps: ["$lumetideReminders"],
  lumetide_reminder_cancel: function(id) {
    lumetideReminders().cancel(id);
  },
});
