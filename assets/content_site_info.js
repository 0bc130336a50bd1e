// The site-information panel over a tab's page. It runs in the shell's
// script world and takes the panel from the page process (ipc.on): the page
// gets no user action from it, cannot reach the panel's closed shadow root,
// and cannot post the panel's messages, which only this world may send.
(function () {
  'use strict';
  var ID = '__velmorin_site_info';
  var current = null;

  function close() {
    if (!current) return;
    current.host.remove();
    document.removeEventListener('keydown', current.onKey, true);
    document.removeEventListener('mousedown', current.onPress, true);
    current = null;
  }

  window.ipc.on('site-info', function (data) {
    var panel;
    try { panel = JSON.parse(String(data)); } catch (e) { return; }
    if (current || document.getElementById(ID)) {
      if (current) close(); else document.getElementById(ID).remove();
      return;
    }
    var host = document.createElement('div');
    host.id = ID;
    host.style.cssText = 'all:initial;position:fixed;top:6px;left:' + Number(panel.left) + 'px;z-index:2147483647';
    var light = panel.theme === 'light' ||
        (panel.theme === 'system' && window.matchMedia('(prefers-color-scheme: light)').matches);
    var root = host.attachShadow({ mode: 'closed' });
    var frame = document.createElement('div');
    if (light) frame.setAttribute('data-light', '');
    frame.innerHTML = String(panel.html);  // the shell's markup; every outside text in it is escaped
    root.appendChild(frame);
    (document.body || document.documentElement).appendChild(host);

    var state = { host: host };
    state.onKey = function (e) {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      close();
    };
    state.onPress = function (e) {
      if (e.target !== host) close();
    };
    current = state;
    document.addEventListener('keydown', state.onKey, true);
    setTimeout(function () {
      if (current === state) document.addEventListener('mousedown', state.onPress, true);
    }, 0);
    root.querySelectorAll('button[data-act]').forEach(function (b) {
      b.addEventListener('click', function () {
        var act = b.getAttribute('data-act');
        if (act !== 'close') {
          try { window.ipc.postMessage('site-act:' + act); } catch (err) { /* the shell is gone */ }
        }
        close();
      });
    });
    var first = root.querySelector('button');
    if (first) first.focus();
  });
})();
