// The shell's status note at the bottom of a web page. It runs in the shell's
// script world and takes its text from the page process (ipc.on), so the page
// sees an element come and go but no user action, and its own changes to DOM
// functions do not reach this script.
(function () {
  'use strict';
  window.ipc.on('toast', function (text) {
    var d = document.createElement('div');
    d.setAttribute('role', 'status');
    d.textContent = String(text);
    d.style.cssText = 'position:fixed;bottom:22px;left:50%;transform:translate(-50%,8px);z-index:2147483647;' +
      'background:#111528;color:#e6ebf4;border:1px solid rgba(129,140,248,.45);padding:10px 18px;' +
      'border-radius:12px;font:13px -apple-system,BlinkMacSystemFont,Segoe UI,Roboto,Ubuntu,sans-serif;' +
      'box-shadow:0 12px 36px rgba(0,0,0,.55);opacity:0;transition:opacity .22s,transform .22s;' +
      'pointer-events:none';
    (document.body || document.documentElement).appendChild(d);
    requestAnimationFrame(function () {
      d.style.opacity = 1;
      d.style.transform = 'translate(-50%,0)';
    });
    setTimeout(function () {
      d.style.opacity = 0;
      setTimeout(function () { d.remove(); }, 300);
    }, 3800);
  });
})();
