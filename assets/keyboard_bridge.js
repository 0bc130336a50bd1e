// The browser's shortcuts, caught in every frame of every view of a window
// (a key pressed in a frame reaches that frame's document only) and posted to
// the shell as "key:<name>". It runs in the shell's script world: page scripts
// cannot see its listener or post through its channel, and the keys it acts
// on must come from the user (isTrusted), not from a page's dispatchEvent.
(function () {
  'use strict';
  var MAC = __MAC__;
  function post(m) { try { window.ipc.postMessage(m); } catch (e) {} }
  // A document this bridge does not run in hands its keys on to the window,
  // which names them by the same rules (src/shell/chrome/window_key_shortcuts.cpp).
  var modTable = {
    't': ['newtab', 'reopentab'], 'n': ['newwindow', 'privatewindow'], 'w': 'closetab', 'l': 'focusurl',
    'r': 'reload', 'f': 'find', 'd': 'bookmark', 'j': 'downloads', 'h': 'history', ',': 'settings',
    '/': 'shortcuts', '?': 'shortcuts', 'q': 'quit', '=': 'zoomin', '+': 'zoomin', '-': 'zoomout', '_': 'zoomout',
    '0': 'zoomreset'
  };
  function modName(e, key) {
    if (key === 'p') return e.shiftKey ? null : 'print';
    if (key >= '1' && key <= '9' && key.length === 1) return 'tab' + key;
    if (key === 'k') {
      var q = document.getElementById('q');
      if (q && (q.tagName === 'TEXTAREA' || q.tagName === 'INPUT')) { q.focus(); return ''; }
      return 'ask';
    }
    var row = Object.prototype.hasOwnProperty.call(modTable, key) ? modTable[key] : null;
    if (row === null) return null;
    if (typeof row === 'string') return row;
    return e.shiftKey ? row[1] : row[0];
  }
  // The name of a press: null leaves it to the page, '' takes it without a message.
  function nameOf(e) {
    var mod = (MAC ? e.metaKey : e.ctrlKey) && !(MAC ? e.ctrlKey : e.metaKey);
    var key = e.key || '';
    if (key.length === 1) key = key.toLowerCase();
    if (e.ctrlKey && !e.metaKey && !e.altKey && key === 'Tab') return e.shiftKey ? 'prevtab' : 'nexttab';
    if (mod && e.altKey && e.code === 'KeyI') return 'devconsole';
    if (mod && !e.altKey) return modName(e, key);
    if (key === 'Escape') return 'escape';
    if (key === 'F5') return 'reload';
    if (key === 'F12') return 'devconsole';
    if (key === 'F11') return 'fullscreen';
    if (e.altKey && !e.ctrlKey && key === 'ArrowLeft') return 'back';
    if (e.altKey && !e.ctrlKey && key === 'ArrowRight') return 'forward';
    return null;
  }
  if (window.__qevKh) window.removeEventListener('keydown', window.__qevKh, true);
  window.__qevKh = function (e) {
    if (!e.isTrusted) return;
    var name = nameOf(e);
    if (name === null) return;
    // Escape still reaches the page: it closes the page's own things too.
    if (name === 'escape') { post('key:escape'); return; }
    e.preventDefault();
    e.stopImmediatePropagation();
    if (name) post('key:' + name);
  };
  window.addEventListener('keydown', window.__qevKh, true);
})();
