// The page-world half of the cookie-banner answer. A consent platform's own
// interface lives in the page's world, which the shell's script cannot reach:
// that script asks with a cancelable event named after the platform, the call
// is made here (with no user action behind it) and the event is cancelled
// when the platform answered. A page that bends these interfaces decides
// only about its own banner.
(function () {
  function isFunction(owner, name) {
    return !!owner && typeof owner[name] === 'function';
  }
  // An interface call answers unless it says no or throws.
  function call(fn) {
    try {
      return fn() !== false;
    } catch (e) {
      return false;
    }
  }
  var calls = {
    OneTrust: function () {
      return isFunction(window.OneTrust, 'RejectAll') && call(function () { return window.OneTrust.RejectAll(); });
    },
    Cookiebot: function () {
      return isFunction(window.Cookiebot, 'submitCustomConsent') &&
        call(function () { return window.Cookiebot.submitCustomConsent(false, false, false); });
    },
    Didomi: function () {
      return isFunction(window.Didomi, 'setUserDisagreeToAll') &&
        call(function () { return window.Didomi.setUserDisagreeToAll(); });
    },
    Usercentrics: function () {
      var ui = window.UC_UI;
      if (!isFunction(ui, 'denyAllConsents') || !isFunction(ui, 'isConsentRequired')) return false;
      if (!call(function () { return ui.isConsentRequired() === true; })) return false;
      var answered = call(function () { return ui.denyAllConsents(); });
      if (answered && isFunction(ui, 'closeCMP')) call(function () { return ui.closeCMP(); });
      return answered;
    },
    consentmanager: function () {
      return typeof window.__cmp === 'function' && call(function () { return window.__cmp('setConsent', 0); });
    }
  };
  Object.keys(calls).forEach(function (platform) {
    document.addEventListener('velmorin-consent-' + platform, function (event) {
      if (calls[platform]()) event.preventDefault();
    });
  });
})();
