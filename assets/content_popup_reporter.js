// Tells the browser about window.open calls made without a user gesture, so
// that it can offer the blocked pop-up. Changes and stops nothing.
(function () {
  try {
    if (window.top !== window) return;
    var previous = window.open;
    if (!previous || previous.__vl) return;
    var wrapper = function (url) {
      var result = previous.apply(window, arguments);
      try {
        var activation = navigator.userActivation;
        if (activation && !activation.isActive && url !== undefined && url !== null && String(url) !== '') {
          var absolute = new URL(String(url), location.href).href;
          window.ipc.postMessage('popup-blocked:' + absolute);
        }
      } catch (e) {}
      return result;
    };
    wrapper.__vl = true;
    window.open = wrapper;
  } catch (e) {}
})();
