// A local file may not talk to the browser: every message channel becomes a
// function that does nothing. (The shell drops file: messages as well.)
try { if (window.chrome && window.chrome.webview) window.chrome.webview.postMessage = function () {}; } catch (e) {}
try {
  if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc)
    window.webkit.messageHandlers.ipc.postMessage = function () {};
} catch (e) {}
try { if (window.ipc) window.ipc.postMessage = function () {}; } catch (e) {}
