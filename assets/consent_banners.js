// Answers a known consent platform's banner with "reject", through the
// platform's own interface or its own reject button, and reports which one.
// It never accepts anything and never clicks an element it does not know:
// every click target is a platform's own reject control, or a button inside
// a platform's own banner whose text says reject. It runs in the shell's
// script world when the shell asks, after the page has loaded: nothing it
// does is a user action, and the page's changes to DOM functions do not reach it.
(function () {
  if (window.__vlConsent) return;
  window.__vlConsent = true;
  var started = Date.now();
  var done = false;
  var observer = null;
  var timer = null;
  var scheduled = false;

  function visible(selector) {
    try {
      var el = document.querySelector(selector);
      return el && el.offsetParent !== null ? el : null;
    } catch (e) {
      return null;
    }
  }
  function click(selector) {
    var el = visible(selector);
    if (!el) return false;
    el.click();
    return true;
  }
  // A platform's own interface lives in the page's world, which this one
  // cannot see: the tab's page-world bridge makes the call when asked with a
  // cancelable event, and cancels it when the platform answered.
  function askPage(platform) {
    try {
      return !document.dispatchEvent(new CustomEvent('velmorin-consent-' + platform, {cancelable: true}));
    } catch (e) {
      return false;
    }
  }

  var rejectWords = ['reject', 'decline', 'deny', 'refuse', 'disagree', 'i do not agree',
    'i do not accept', 'do not agree', 'do not accept', 'only necessary', 'only essential',
    'only required', 'necessary only', 'essential only', 'reject all', 'decline all', 'deny all',
    'refuse all', 'alle ablehnen', 'ablehnen', 'nur notwendige', 'tout refuser', 'refuser',
    'rechazar', 'rechazar todo', 'rifiuta', 'rifiuta tutto', 'weigeren', 'alles weigeren',
    'afwijzen'];
  function saysReject(text) {
    var lower = text.toLowerCase();
    for (var i = 0; i < rejectWords.length; i++) {
      var word = rejectWords[i];
      if (lower.indexOf(word) !== 0) continue;
      var next = lower.charAt(word.length);
      if (next === '' || !/[\p{L}\p{N}_]/u.test(next)) return true;
    }
    return false;
  }
  function rejectInside(rootSelector) {
    var root = visible(rootSelector);
    if (!root) return false;
    var buttons = root.querySelectorAll('button, a[role=button], [role=button]');
    for (var i = 0; i < buttons.length; i++) {
      var b = buttons[i];
      var text = (b.innerText || b.textContent || '').trim();
      if (!text || text.length >= 40 || b.offsetParent === null) continue;
      if (saysReject(text)) {
        b.click();
        return true;
      }
    }
    return false;
  }

  var platforms = [
    ['OneTrust', function () {
      return click('#onetrust-reject-all-handler') || (!!visible('#onetrust-banner-sdk') && askPage('OneTrust'));
    }],
    ['Cookiebot', function () {
      return click('#CybotCookiebotDialogBodyButtonDecline') ||
        (!!visible('#CybotCookiebotDialog') && askPage('Cookiebot'));
    }],
    ['Didomi', function () {
      return click('#didomi-notice-disagree-button') || (!!visible('#didomi-host') && askPage('Didomi'));
    }],
    ['Usercentrics', function () {
      return !!document.querySelector('#usercentrics-root, #usercentrics-cmp-ui') && askPage('Usercentrics');
    }],
    ['consentmanager', function () { return !!visible('#cmpbox') && askPage('consentmanager'); }],
    ['Quantcast', function () { return rejectInside('.qc-cmp2-container'); }],
    ['Google', function () { return click('.fc-consent-root .fc-cta-do-not-consent'); }],
    ['TrustArc', function () { return click('#truste-consent-required'); }],
    ['Osano', function () { return click('.osano-cm-denyAll'); }],
    ['Complianz', function () { return click('.cmplz-cookiebanner .cmplz-deny'); }],
    ['CookieYes', function () { return click('.cky-btn-reject'); }],
    ['Termly', function () { return click('[data-tid="banner-decline"]'); }],
    ['iubenda', function () { return click('.iubenda-cs-reject-btn'); }],
    ['Klaro', function () { return click('.klaro .cm-btn-decline') || click('.klaro .cn-decline'); }],
    ['Borlabs', function () { return click('a._brlbs-refuse-btn') || click('[data-cookie-refuse]'); }],
    ['Cookie Notice', function () { return click('#cn-refuse-cookie'); }],
    ['CookieFirst', function () { return click('[data-cookiefirst-action="reject"]'); }],
    ['Axeptio', function () { return click('#axeptio_btn_dismiss'); }],
    ['Shopify', function () { return click('#shopify-pc__banner__btn-decline'); }]
  ];

  function stop() {
    done = true;
    if (observer) observer.disconnect();
    if (timer !== null) clearInterval(timer);
  }
  function pass() {
    scheduled = false;
    if (done) return;
    if (Date.now() - started > 15000) {
      stop();
      return;
    }
    for (var i = 0; i < platforms.length; i++) {
      var answered = false;
      try {
        answered = platforms[i][1]();
      } catch (e) {
        answered = false;
      }
      if (answered) {
        stop();
        try {
          window.ipc.postMessage('consent:' + platforms[i][0]);
        } catch (e) {}
        return;
      }
    }
  }

  pass();
  if (done) return;
  try {
    observer = new MutationObserver(function () {
      if (scheduled || done) return;
      scheduled = true;
      setTimeout(pass, 200);
    });
    observer.observe(document.documentElement, {childList: true, subtree: true});
  } catch (e) {}
  timer = setInterval(pass, 700);
})();
