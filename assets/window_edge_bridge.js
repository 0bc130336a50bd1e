// The frameless window's resize border: within a few pixels of a window edge
// the pointer shows a resize cursor, and a press dragged from there asks the
// shell for the system resize loop ("win:resize:<edge>"). Runs in the shell's
// script world, top frame only; away from the bands the page is left alone.
(function () {
  'use strict';
  if (window.top !== window) return;
  var BAND = 5, CORNER = 16, THRESHOLD = 3;
  var CURSORS = {n: 'ns-resize', s: 'ns-resize', e: 'ew-resize', w: 'ew-resize',
                 ne: 'nesw-resize', sw: 'nesw-resize', nw: 'nwse-resize', se: 'nwse-resize'};
  function post(m) { try { window.ipc.postMessage(m); } catch (e) {} }
  if (window.__qevEdgeOn === undefined) { window.__qevEdgeOn = true; window.__qevEdgeBottom = true; }
  if (window.__qevEdgeH) {
    window.__qevEdgeH.forEach(function (h) { window.removeEventListener(h[0], h[1], true); });
  }
  function edgeAt(x, y) {
    if (!window.__qevEdgeOn) return null;
    var w = window.innerWidth, h = window.innerHeight;
    var top = window.__qevEdgeSide === 'top', bottom = !top && window.__qevEdgeBottom;
    var nl = x < BAND, nr = x >= w - BAND, nt = top && y < BAND, nb = bottom && y >= h - BAND;
    var cl = x < CORNER, cr = x >= w - CORNER, ct = top && y < CORNER, cb = bottom && y >= h - CORNER;
    if ((nt && cl) || (nl && ct)) return 'nw';
    if ((nt && cr) || (nr && ct)) return 'ne';
    if ((nb && cl) || (nl && cb)) return 'sw';
    if ((nb && cr) || (nr && cb)) return 'se';
    if (nt) return 'n';
    if (nb) return 's';
    if (nl) return 'w';
    if (nr) return 'e';
    return null;
  }
  var sheets = {}, shown = null;
  function setCursor(edge) {
    if (edge === shown) return;
    try {
      var root = document.documentElement;
      if (document.adoptedStyleSheets !== undefined && window.CSSStyleSheet) {
        var rest = document.adoptedStyleSheets.filter(function (s) { return s !== sheets[shown]; });
        if (edge) {
          if (!sheets[edge]) {
            sheets[edge] = new CSSStyleSheet();
            sheets[edge].replaceSync(':root,:root *{cursor:' + CURSORS[edge] + '!important}');
          }
          rest.push(sheets[edge]);
        }
        document.adoptedStyleSheets = rest;
      } else if (root) {
        if (edge) root.style.setProperty('cursor', CURSORS[edge], 'important');
        else root.style.removeProperty('cursor');
      }
    } catch (e) {}
    shown = edge;
  }
  function counts(e) { return !e.pointerType || e.pointerType === 'mouse' || e.pointerType === 'pen'; }
  var pending = null;
  var handlers = [
    ['pointerdown', function (e) {
      if (!e.isTrusted || !counts(e) || e.button !== 0) return;
      var edge = edgeAt(e.clientX, e.clientY);
      if (!edge) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      pending = {edge: edge, x: e.screenX, y: e.screenY};
    }],
    ['pointermove', function (e) {
      if (!e.isTrusted || !counts(e)) return;
      if (pending) {
        e.stopImmediatePropagation();
        if (!(e.buttons & 1)) { pending = null; return; }
        if (Math.abs(e.screenX - pending.x) + Math.abs(e.screenY - pending.y) >= THRESHOLD) {
          post('win:resize:' + pending.edge);
          pending = null;
        }
        return;
      }
      setCursor(edgeAt(e.clientX, e.clientY));
    }],
    ['pointerup', function (e) {
      if (!pending) return;
      pending = null;
      e.stopImmediatePropagation();
    }],
    ['pointerout', function (e) {
      if (!pending && !e.relatedTarget) setCursor(null);
    }]
  ];
  handlers.forEach(function (h) { window.addEventListener(h[0], h[1], true); });
  window.__qevEdgeH = handlers;
  window.__qevEdgeState = function (on, bottom) {
    window.__qevEdgeOn = !!on;
    window.__qevEdgeBottom = !!bottom;
    if (!on) setCursor(null);
  };
  // The shell's edge state arrives as {"on", "bottom"} through the page process.
  try {
    window.ipc.on('edge', function (data) {
      var v = JSON.parse(data);
      window.__qevEdgeState(v.on, v.bottom);
    });
  } catch (e) {}
  if (!window.__qevEdgeAsked) { window.__qevEdgeAsked = true; post('win:edge-hello'); }
})();
