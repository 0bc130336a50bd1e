// Closing the find bar leaves no found text selected in the page. The shell's
// word arrives through the page process (ipc.on) in the shell's script world,
// so the page gets no user gesture from it and cannot stand in for it.
(function () {
  'use strict';
  window.ipc.on('find-end', function () {
    var selection = window.getSelection && window.getSelection();
    if (selection) selection.removeAllRanges();
  });
})();
