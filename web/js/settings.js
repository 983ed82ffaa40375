'use strict';
// Remembers the server address, card and refresh rate in this browser; a link
// may preset them with ?server=...&card=...&rate=...
(function (lab) {
  const KEY = 'k8055-lab-connection';

  function loadSettings() {
    let saved = {};
    try {
      saved = JSON.parse(window.localStorage.getItem(KEY) || '{}') || {};
    } catch (_) {
      saved = {}; // storage may be off, e.g. for pages opened from a file
    }
    const query = new URLSearchParams(window.location.search);
    const pick = (name) => query.get(name) ?? (typeof saved[name] === 'string' ? saved[name] : null);
    return { server: pick('server'), card: pick('card'), rate: pick('rate') };
  }

  function saveSettings(settings) {
    try {
      window.localStorage.setItem(KEY, JSON.stringify(settings));
    } catch (_) {
      // Not remembered; the page works all the same.
    }
  }

  lab.loadSettings = loadSettings;
  lab.saveSettings = saveSettings;
})(window.DorixLab = window.DorixLab || {});
