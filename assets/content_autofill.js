// Autofill from Lockwen in https pages. It runs in the shell's script world,
// so the page can neither call it nor post its messages, and it takes the
// shell's replies from the page process (ipc.on), which gives the page no
// user gesture. It describes sign-in fields (never their values), shows the
// sign-ins to pick from in a closed shadow root, and writes the picked values.
(function () {
  'use strict';
  try {
    if (window.top !== window || location.protocol !== 'https:' || window.__velmorinLkw) return;
  } catch (e) { return; }
  var ipc = window.ipc;
  if (!ipc || typeof ipc.postMessage !== 'function' || typeof ipc.on !== 'function') return;

  // Private references, taken before any page script runs.
  var stringify = JSON.stringify, parse = JSON.parse, now = Date.now, later = setTimeout;
  var post = ipc.postMessage, listen = EventTarget.prototype.addEventListener;
  var dispatch = EventTarget.prototype.dispatchEvent, EventCtor = Event;
  var createElement = Document.prototype.createElement, attachShadow = Element.prototype.attachShadow;
  var appendChild = Node.prototype.appendChild, rectOf = Element.prototype.getBoundingClientRect;
  var setAttribute = Element.prototype.setAttribute, getAttribute = Element.prototype.getAttribute;
  var textSetter = Object.getOwnPropertyDescriptor(Node.prototype, 'textContent').set;
  var valueSetter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  if (typeof attachShadow !== 'function') return;

  var KINDS = { '': 1, text: 1, email: 1, password: 1, tel: 1, number: 1 };
  var MAX_FIELDS = 80;
  // A frame's security origin: an about:blank frame the page filled has the
  // page's origin, though its address says otherwise.
  function originOf(w) { return typeof w.origin === 'string' ? w.origin : w.location.origin; }
  var topOrigin = originOf(window);
  var reqN = 0, cur = null, filling = false, lastInput = 0;
  var watched = typeof WeakSet === 'function' ? new WeakSet() : null;

  var CSS = ':host{all:initial}' +
    '.b{font:13px/1.35 -apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,Ubuntu,sans-serif;background:#111528;' +
    'color:#e6ebf4;border:1px solid rgba(129,140,248,.45);border-radius:10px;box-shadow:0 12px 36px rgba(0,0,0,.45);overflow:hidden}' +
    '.h{font-size:11px;color:#9aa4c7;padding:7px 12px 3px;letter-spacing:.03em}' +
    '.r{display:block;box-sizing:border-box;width:100%;text-align:left;border:0;background:none;color:inherit;font:inherit;' +
    'padding:7px 12px;cursor:pointer}.r:hover,.r.on{background:#1e2545}' +
    '.t{font-weight:600;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}' +
    '.u{color:#9aa4c7;font-size:12px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}' +
    '.n{padding:8px 12px;color:#c8cfe6}.k{display:flex;gap:6px;padding:2px 8px 8px}' +
    '.c{border:1px solid rgba(129,140,248,.55);background:#1e2545;color:#e6ebf4;font:inherit;border-radius:8px;' +
    'padding:5px 10px;cursor:pointer}.c.q{background:none;border-color:transparent;color:#9aa4c7}';

  function send(msg) {
    try { post.call(ipc, 'lkw:' + stringify(msg)); } catch (e) {}
  }
  function on(target, type, fn) { listen.call(target, type, fn, true); }
  function make(doc, tag, cls, text) {
    var el = createElement.call(doc, tag);
    if (cls) setAttribute.call(el, 'class', cls);
    if (text !== undefined) textSetter.call(el, text);
    return el;
  }

  function clip(text) {
    return String(text == null ? '' : text).replace(/\s+/g, ' ').trim().slice(0, 200);
  }
  function isField(el) {
    return !!el && el.tagName === 'INPUT' && !el.disabled && KINDS.hasOwnProperty(String(el.type).toLowerCase());
  }
  function labelOf(el) {
    try {
      if (el.labels && el.labels.length) return clip(el.labels[0].textContent);
      var aria = getAttribute.call(el, 'aria-label');
      if (aria) return clip(aria);
      var by = clip(getAttribute.call(el, 'aria-labelledby')).split(' ')[0];
      var named = by && el.ownerDocument.getElementById(by);
      return named ? clip(named.textContent) : '';
    } catch (e) { return ''; }
  }
  function describe(el) {
    var style = el.ownerDocument.defaultView.getComputedStyle(el);
    return {
      type: clip(String(el.type).toLowerCase()), ac: clip(getAttribute.call(el, 'autocomplete')),
      name: clip(el.name), id: clip(el.id), ph: clip(getAttribute.call(el, 'placeholder')),
      label: labelOf(el), im: clip(getAttribute.call(el, 'inputmode')),
      ml: typeof el.maxLength === 'number' ? el.maxLength : -1,
      vis: el.offsetWidth > 0 && el.offsetHeight > 0 && style.visibility !== 'hidden'
    };
  }

  function close() {
    if (cur && cur.host && cur.host.parentNode) cur.host.parentNode.removeChild(cur.host);
    cur = null;
  }

  function consider(el, chain) {
    if (filling || !isField(el) || (cur && cur.el === el)) return;
    close();
    var scope = el.form ? el.form.elements : el.ownerDocument.getElementsByTagName('input');
    var els = [], fields = [], at = -1;
    for (var i = 0; i < scope.length && els.length < MAX_FIELDS; i++) {
      if (!isField(scope[i])) continue;
      if (scope[i] === el) at = els.length;
      els.push(scope[i]);
      fields.push(describe(scope[i]));
    }
    if (at < 0) return;
    cur = { req: ++reqN, el: el, els: els, chain: chain, host: null, box: null, rows: 0, active: -1, token: null };
    send({ op: 'focus', req: cur.req, fields: fields, focused: at });
  }

  function place() {
    if (!cur || !cur.host) return;
    var r = rectOf.call(cur.el), x = r.left, y = r.bottom;
    for (var i = cur.chain.length - 1; i >= 0; i--) {
      var f = cur.chain[i], fr = rectOf.call(f);
      x += fr.left + f.clientLeft;
      y += fr.top + f.clientTop;
    }
    var width = Math.min(380, Math.max(260, r.width));
    var left = Math.max(4, Math.min(x, window.innerWidth - width - 4));
    setAttribute.call(cur.host, 'style', 'all:initial;position:fixed;z-index:2147483647;left:' + left +
      'px;top:' + (y + 4) + 'px;width:' + width + 'px');
  }

  function render(build) {
    if (cur.host && cur.host.parentNode) cur.host.parentNode.removeChild(cur.host);
    var doc = document;
    var host = createElement.call(doc, 'velmorin-lockwen');
    var root = attachShadow.call(host, { mode: 'closed' });
    appendChild.call(root, make(doc, 'style', '', CSS));
    var box = make(doc, 'div', 'b');
    setAttribute.call(box, 'role', 'listbox');
    appendChild.call(box, make(doc, 'div', 'h', 'Lockwen'));
    appendChild.call(root, box);
    on(box, 'mousedown', function (e) { e.preventDefault(); });
    cur.host = host;
    cur.box = box;
    build(box);
    appendChild.call(doc.documentElement, host);
    place();
  }

  function row(box, title, second, action) {
    var b = make(document, 'button', 'r');
    setAttribute.call(b, 'type', 'button');
    setAttribute.call(b, 'role', 'option');
    appendChild.call(b, make(document, 'div', 't', title));
    if (second) appendChild.call(b, make(document, 'div', 'u', second));
    on(b, 'click', function (e) { if (e.isTrusted) action(); });
    appendChild.call(box, b);
    return b;
  }

  function note(box, text, req) {
    appendChild.call(box, make(document, 'div', 'n', text));
    if (req) later(function () { if (cur && cur.host && cur.req === req) close(); }, 4000);
  }

  function highlight(index) {
    cur.active = index;
    var rows = cur.box.querySelectorAll('button.r');
    for (var i = 0; i < rows.length; i++) setAttribute.call(rows[i], 'class', i === index ? 'r on' : 'r');
  }

  function pick(index) {
    if (!cur || !cur.token) return;
    var token = cur.token;
    cur.token = null;
    send({ op: 'fill', req: cur.req, token: token, pick: index });
  }

  function show(reply) {
    var state = reply && reply.state;
    if (state === 'list' && reply.rows && reply.rows.length) {
      cur.token = String(reply.token);
      cur.rows = reply.rows.length;
      cur.active = -1;
      render(function (box) {
        reply.rows.forEach(function (r, i) {
          var title = r.title || r.username || 'Sign-in';
          row(box, title, r.title ? r.username : '', function () { pick(i); });
        });
      });
    } else if (state === 'locked') {
      render(function (box) {
        var el = cur.el, chain = cur.chain;
        row(box, reply.text || 'Unlock Lockwen to fill', 'Then click here', function () {
          close();
          consider(el, chain);
        });
      });
    } else if (state === 'connect') {
      var token = String(reply.token);
      render(function (box) {
        note(box, 'Fill sign-ins from Lockwen, your password manager.');
        var k = make(document, 'div', 'k');
        var yes = make(document, 'button', 'c', 'Connect Lockwen');
        var no = make(document, 'button', 'c q', 'Not now');
        on(yes, 'click', function (e) { if (e.isTrusted) { send({ op: 'connect', token: token }); close(); } });
        on(no, 'click', function (e) { if (e.isTrusted) { send({ op: 'dismiss', token: token }); close(); } });
        appendChild.call(k, yes);
        appendChild.call(k, no);
        appendChild.call(box, k);
      });
    } else if (state === 'note' && reply.text) {
      var req = cur.req;
      render(function (box) { note(box, String(reply.text), req); });
    } else if (cur.host) {
      close();
    }
  }

  function setValue(el, text) {
    if (!el || typeof text !== 'string' || !text || !el.isConnected) return;
    try { valueSetter.call(el, text); } catch (e) { el.value = text; }
    dispatch.call(el, new EventCtor('input', { bubbles: true }));
    dispatch.call(el, new EventCtor('change', { bubbles: true }));
  }

  // A field may take values only while its document still has the origin
  // the values were fetched for: a navigation since then fills nothing.
  function mayFill(el, origin) {
    try { return !!el && originOf(el.ownerDocument.defaultView) === origin; } catch (e) { return false; }
  }

  function put(values, origin) {
    filling = true;
    try {
      if (location.origin === origin && originOf(window) === origin) {
        var target = function (i) { var el = i >= 0 ? cur.els[i] : null; return mayFill(el, origin) ? el : null; };
        setValue(target(values.a), values.u);
        setValue(target(values.p), values.w);
        if (values.k !== null) setValue(target(values.c), values.k);
      }
    } catch (e) {}
    filling = false;
    values.u = values.w = values.k = null;
    close();
  }

  ipc.on('lkw', function (data) {
    var message;
    try { message = parse(String(data)); } catch (e) { return; }
    if (!cur || !message || message.req !== cur.req) return;
    try {
      if (message.values) put(message.values, message.origin);
      else show(message.reply);
    } catch (e) {}
  });

  function frame(f, chain) {
    try {
      var w = f.contentWindow, d = f.contentDocument;
      if (w && d && originOf(w) === topOrigin) watch(d, chain.concat([f]));
    } catch (e) {}
  }

  function watch(doc, chain) {
    if (!watched || watched.has(doc)) return;
    watched.add(doc);
    on(doc, 'pointerdown', function (e) { if (e.isTrusted) lastInput = now(); });
    on(doc, 'keydown', function (e) {
      if (!e.isTrusted) return;
      lastInput = now();
      if (!cur || !cur.host || e.target !== cur.el) return;
      if (e.key === 'Escape') { close(); return; }
      if (!cur.token || !cur.rows) return;
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        var down = e.key === 'ArrowDown', last = cur.rows - 1;
        var next = cur.active < 0 ? (down ? 0 : last) : down ? (cur.active >= last ? 0 : cur.active + 1)
                                                            : (cur.active <= 0 ? last : cur.active - 1);
        highlight(next);
        e.preventDefault();
      } else if (e.key === 'Enter' && cur.active >= 0) {
        e.preventDefault();
        e.stopPropagation();
        pick(cur.active);
      }
    });
    on(doc, 'focusin', function (e) {
      if (e.isTrusted && now() - lastInput < 1000) consider(e.target, chain);
    });
    on(doc, 'click', function (e) {
      if (e.isTrusted && e.target && e.target.ownerDocument === doc) consider(e.target, chain);
    });
    on(doc, 'focusout', function (e) {
      if (!cur || e.target !== cur.el) return;
      var el = cur.el;
      later(function () { if (cur && cur.el === el && el.ownerDocument.activeElement !== el) close(); }, 150);
    });
    on(doc, 'scroll', place);
    on(doc, 'load', function (e) {
      var t = e.target;
      if (t && (t.tagName === 'IFRAME' || t.tagName === 'FRAME')) frame(t, chain);
    });
    var frames = doc.querySelectorAll('iframe,frame');
    for (var i = 0; i < frames.length; i++) frame(frames[i], chain);
  }

  Object.defineProperty(window, '__velmorinLkw', { value: true, writable: false, configurable: false, enumerable: false });
  watch(document, []);
  on(window, 'resize', place);
})();
