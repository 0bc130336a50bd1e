// The chrome page: shows what the shell pushes through the window.__ hooks and
// reports every user action as a short text message. It keeps no browser
// state of its own beyond the address field, drag bookkeeping and snap timers.
(function () {
  'use strict';
  // The window-edge bands cover the chrome's top, left and right edges.
  window.__qevEdgeSide = 'top';

  var post = function (text) {
    try { window.ipc.postMessage(String(text)); } catch (e) {}
  };
  var $ = function (id) { return document.getElementById(id); };
  var round = Math.round;

  var body = document.body;
  var tabsEl = $('tabs');
  var urlEl = $('url');
  var chip = $('chip');
  var maxBtn = $('btn-max');
  var findBar = $('findbar');
  var findEl = $('find');
  var findCount = $('find-count');

  // ---- identity chip ---------------------------------------------------------
  var GLYPH_LOCK = '<svg viewBox="0 0 16 16" width="14" height="14"><rect x="3.5" y="7" width="9" height="6.5" rx="1.5" fill="currentColor"/><path d="M5.5 7V5.2a2.5 2.5 0 0 1 5 0V7" fill="none" stroke="currentColor" stroke-width="1.5"/></svg>';
  var GLYPH_SEARCH = '<svg viewBox="0 0 16 16" width="14" height="14"><circle cx="7" cy="7" r="4.3" fill="none" stroke="currentColor" stroke-width="1.6"/><path d="M10.3 10.3L14 14" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/></svg>';
  var GLYPH_WARNING = '<svg viewBox="0 0 16 16" width="14" height="14"><path d="M8 2L14.5 13.5H1.5Z" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linejoin="round"/><path d="M8 6.5V9.5" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/><circle cx="8" cy="11.6" r=".9" fill="currentColor"/></svg>';
  // The browser's own page in place of the page at the address: why it stands there.
  var NOT_LOADED = {
    certificate: 'Site information: Certificate not trusted',
    unreached: 'Site information: Page not reached',
    stopped: 'Site information: Stopped by HTTPS-only mode'
  };
  var chipSearch = true;
  var setChip = function (text, notLoaded) {
    var t = String(text || '');
    var lower = t.toLowerCase();
    var cls = 'search', html = GLYPH_SEARCH, label = 'Site information';
    if (t && Object.prototype.hasOwnProperty.call(NOT_LOADED, notLoaded)) {
      cls = 'failed'; html = GLYPH_WARNING; label = NOT_LOADED[notLoaded];
    } else if (lower.indexOf('qev://') === 0) {
      cls = 'qev'; html = 'QEV';
      label = 'Site information: A QEV site \u2014 answered over the QEV protocol (port 710, TLS)';
    } else if (t.indexOf('https://') === 0) {
      cls = 'secure'; html = GLYPH_LOCK; label = 'Site information: Secure connection (HTTPS)';
    } else if (t.indexOf('http://') === 0) {
      cls = 'insecure'; html = 'Not secure'; label = 'Site information: This page is not encrypted (HTTP)';
    } else if (t.indexOf('file:') === 0) {
      cls = 'file'; html = 'File'; label = 'Site information: Local file';
    } else if (t.indexOf('about:') === 0) {
      cls = 'internal'; html = 'Velmorin'; label = 'Site information: Velmorin page';
    }
    chipSearch = cls === 'search';
    chip.className = 'chip ' + cls;
    chip.innerHTML = html;
    chip.setAttribute('aria-label', label);
  };
  setChip('');
  chip.addEventListener('click', function () {
    if (chipSearch) return;
    post('site-info:' + round(chip.getBoundingClientRect().left));
  });

  // ---- address field ---------------------------------------------------------
  var current = '';
  var onScreen = '';
  var onScreenNotLoaded = '';
  var dirty = false;
  var showCurrent = function () {
    urlEl.value = current;
    setChip(onScreen, onScreenNotLoaded);
  };
  var fieldText = function (u) { return u === 'about:newtab' ? '' : String(u == null ? '' : u); };
  // The field shows the tab's address, which may name a load still under
  // way; the chip describes the document on screen, so that nothing vouches
  // for a site whose page has not come, nor for one the browser's own page
  // stands in for (`notLoaded` says why).
  window.__setUrl = function (u, shown, notLoaded) {
    current = fieldText(u);
    onScreen = fieldText(shown);
    onScreenNotLoaded = String(notLoaded || '');
    if (document.activeElement !== urlEl) return showCurrent();
    if (dirty) return;
    // Not typed in yet: the field follows the page (which may change its
    // address many times a second), but what the user selected stays
    // selected, so that the next key still replaces the whole address.
    var start = urlEl.selectionStart, end = urlEl.selectionEnd, length = urlEl.value.length;
    showCurrent();
    if (start === 0 && end === length) {
      urlEl.select();
    } else if (start === length) {
      urlEl.setSelectionRange(urlEl.value.length, urlEl.value.length);
    } else {
      urlEl.setSelectionRange(Math.min(start, urlEl.value.length), Math.min(end, urlEl.value.length));
    }
  };
  // Focusing the field selects its text, so that typing replaces it; but keys
  // the user has already typed into it stay (a busy machine can deliver them
  // before the select that follows the focus).
  window.__focusUrl = function () {
    if (document.activeElement === urlEl && dirty) return;
    urlEl.focus();
    urlEl.select();
  };
  urlEl.addEventListener('focus', function () {
    setTimeout(function () { if (document.activeElement === urlEl && !dirty) urlEl.select(); }, 0);
  });
  urlEl.addEventListener('blur', function () {
    dirty = false;
    showCurrent();
  });
  urlEl.addEventListener('keydown', function (e) {
    if (e.key === 'Escape') {
      dirty = false;
      showCurrent();
      urlEl.select();
    }
  });
  urlEl.addEventListener('input', function (e) {
    dirty = true;
    setChip(urlEl.value);
    var atEnd = urlEl.selectionStart === urlEl.value.length && urlEl.selectionEnd === urlEl.value.length;
    var inserting = !e.inputType || e.inputType.indexOf('insert') === 0;
    if (atEnd && inserting && urlEl.value.length >= 2) post('suggest:' + urlEl.value);
  });
  window.__autofill = function (typed, full) {
    typed = String(typed); full = String(full);
    if (document.activeElement !== urlEl || urlEl.value !== typed) return;
    if (full.toLowerCase().indexOf(typed.toLowerCase()) !== 0) return;
    urlEl.value = typed + full.slice(typed.length);
    urlEl.setSelectionRange(typed.length, urlEl.value.length);
  };
  // Keys typed for this window before it had the keyboard (in the window it
  // was opened from): each has the effect it would have had in the field, as
  // an edit of the field's own so that undo takes it back, Enter included. The
  // engine's own editing moves and deletes, as it does for a key: by its
  // words (a dotted name is one), its characters (an emoji is one) and its
  // line. A paste comes with the clipboard's text.
  var selection = window.getSelection();
  // The caret, or with Shift the selection's moving end, as the key moves it.
  var move = function (shift, direction, unit) {
    selection.modify(shift ? 'extend' : 'move', direction, unit);
  };
  var replaceSelection = function (text, inputType) {
    // Where the engine does not edit, the value changes all the same (with no undo entry).
    if (document.execCommand(text ? 'insertText' : 'delete', false, text)) return;
    urlEl.setRangeText(text, urlEl.selectionStart, urlEl.selectionEnd, 'end');
    urlEl.dispatchEvent(new InputEvent('input', { inputType: inputType }));
  };
  // What a paste puts into a field of one line: no line breaks at its end,
  // a space for each one within.
  var oneLine = function (text) { return text.replace(/[\r\n]+$/, '').replace(/\r\n|\r|\n/g, ' '); };
  var typeKey = function (k) {
    var key = k.key, ctrl = k.ctrl === true, shift = k.shift === true;
    var back = key === 'Backspace';
    if (typeof k.text === 'string') {
      replaceSelection(k.text, 'insertText');
    } else if (typeof k.paste === 'string') {
      var text = oneLine(k.paste);
      if (text) replaceSelection(text, 'insertFromPaste');
    } else if (back || key === 'Delete') {
      if (shift && !ctrl && !back) {
        document.execCommand('cut');  // Shift+Delete
        return;
      }
      // With Ctrl a word goes, with Ctrl and Shift the rest of the line that way.
      if (ctrl && urlEl.selectionStart === urlEl.selectionEnd)
        move(true, back ? 'backward' : 'forward', shift ? 'lineboundary' : 'word');
      document.execCommand(back ? 'delete' : 'forwardDelete');
    } else if (key === 'ArrowLeft' || key === 'ArrowRight') {
      move(shift, key === 'ArrowLeft' ? 'left' : 'right', ctrl ? 'word' : 'character');
    } else if (key === 'ArrowUp' || key === 'ArrowDown') {
      move(shift, key === 'ArrowUp' ? 'backward' : 'forward', 'line');
    } else if (key === 'Home' || key === 'End') {
      move(shift, key === 'Home' ? 'backward' : 'forward', 'lineboundary');
    } else if (ctrl && key === 'a') {
      document.execCommand('selectAll');
    } else if (ctrl && (key === 'z' || key === 'y')) {
      document.execCommand(key === 'z' && !shift ? 'undo' : 'redo');
    } else if (key === 'Escape') {
      urlEl.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    } else if (key === 'Enter') {
      $('address').requestSubmit();
    }
  };
  window.__typeKeys = function (keys) {
    for (var i = 0; i < keys.length; i++) {
      if (document.activeElement !== urlEl) urlEl.focus();
      typeKey(keys[i]);
    }
  };
  $('address').addEventListener('submit', function (e) {
    e.preventDefault();
    var text = urlEl.value.trim();
    if (!text) return;
    dirty = false;
    post('nav:' + text);
    urlEl.blur();
  });

  // ---- toolbar ---------------------------------------------------------------
  var backBtn = $('btn-back'), forwardBtn = $('btn-forward');
  backBtn.addEventListener('click', function () { post('back'); });
  forwardBtn.addEventListener('click', function () { post('forward'); });
  $('btn-reload').addEventListener('click', function () { post('reload'); });
  $('btn-star').addEventListener('click', function () { post('bookmark'); });
  $('btn-account').addEventListener('click', function () { post('account'); });
  $('btn-zoom').addEventListener('click', function () { post('zoom-reset'); });
  $('btn-popups').addEventListener('click', function () {
    var r = this.getBoundingClientRect();
    post('popups-menu:' + round(r.left) + ',' + round(r.bottom + 2));
  });
  $('btn-menu').addEventListener('click', function () {
    var r = this.getBoundingClientRect();
    post('menu:' + round(r.right - 4) + ',' + round(r.bottom + 2));
  });

  window.__setNav = function (back, forward) {
    backBtn.disabled = !back;
    forwardBtn.disabled = !forward;
  };
  window.__setLoading = function (on) { $('progress').classList.toggle('on', !!on); };
  window.__setStar = function (on) {
    var star = $('btn-star');
    star.classList.toggle('on', !!on);
    star.setAttribute('aria-pressed', on ? 'true' : 'false');
    var text = on ? 'Remove bookmark' : 'Bookmark this page';
    star.title = text;
    star.setAttribute('aria-label', text);
  };
  window.__setZoom = function (percent) {
    var zoom = $('btn-zoom');
    zoom.textContent = percent + '%';
    zoom.hidden = percent === 100;
  };
  window.__setPopups = function (count) {
    var btn = $('btn-popups');
    btn.hidden = !(count > 0);
    btn.title = count > 1 ? count + ' pop-ups blocked' : 'Pop-up blocked';
  };
  window.__setAccount = function (signed, label) {
    var btn = $('btn-account');
    var badge = btn.querySelector('.badge');
    var person = btn.querySelector('.person');
    if (signed) {
      var text = String(label == null ? '' : label);
      var trimmed = text.trim();
      badge.textContent = trimmed ? Array.from(trimmed)[0].toUpperCase() : '?';
      badge.hidden = false;
      person.style.display = 'none';
      btn.title = 'Signed in: ' + text;
    } else {
      badge.hidden = true;
      person.style.display = '';
      btn.title = 'Sign in with Arko';
    }
    btn.setAttribute('aria-label', btn.title);
  };
  window.__setTheme = function (theme) { document.documentElement.setAttribute('data-theme', String(theme)); };

  // ---- find bar --------------------------------------------------------------
  window.__showFind = function (on) {
    findBar.hidden = !on;
    if (on) {
      findEl.focus();
      findEl.select();
    } else {
      findCount.textContent = '';
      findCount.classList.remove('none');
    }
  };
  window.__findCount = function (n) {
    findCount.classList.remove('none');
    if (!findEl.value) { findCount.textContent = ''; return; }
    if (n === 0) {
      findCount.textContent = 'No matches';
      findCount.classList.add('none');
    } else {
      findCount.textContent = n === 1 ? '1 match' : n + ' matches';
    }
  };
  findEl.addEventListener('input', function () { post('find:' + findEl.value); });
  findEl.addEventListener('keydown', function (e) {
    if (e.key === 'Enter') { e.preventDefault(); post(e.shiftKey ? 'find-prev' : 'find-next'); }
    else if (e.key === 'Escape') { e.preventDefault(); post('find-close'); }
  });
  $('find-prev').addEventListener('click', function () { post('find-prev'); });
  $('find-next').addEventListener('click', function () { post('find-next'); });
  $('find-close').addEventListener('click', function () { post('find-close'); });

  // ---- tab strip -------------------------------------------------------------
  var GLYPH_SPEAKER = '<svg viewBox="0 0 16 16" width="13" height="13"><path d="M2.5 6h2.5l3.5-3v10l-3.5-3H2.5z" fill="currentColor"/><path d="M11 5.5a3.5 3.5 0 0 1 0 5" fill="none" stroke="currentColor" stroke-width="1.4" stroke-linecap="round"/></svg>';
  var GLYPH_MUTED = '<svg viewBox="0 0 16 16" width="13" height="13"><path d="M2.5 6h2.5l3.5-3v10l-3.5-3H2.5z" fill="currentColor"/><path d="M10.5 6l4 4M14.5 6l-4 4" stroke="currentColor" stroke-width="1.4" stroke-linecap="round"/></svg>';
  var GLYPH_CLOSE = '<svg viewBox="0 0 16 16" width="10" height="10"><path d="M3 3l10 10M13 3L3 13" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/></svg>';
  var GLYPH_MASK = '<svg viewBox="0 0 16 16" width="15" height="15"><path d="M1.5 6.5c2-1.5 4.2-1.5 6.5 0 2.3-1.5 4.5-1.5 6.5 0-.3 3-2 4.5-3.8 4.5-1.3 0-2.2-.8-2.7-1.8-.5 1-1.4 1.8-2.7 1.8-1.8 0-3.5-1.5-3.8-4.5z" fill="var(--private)"/></svg>';
  var GLYPH_PLUS = '<svg viewBox="0 0 16 16" width="14" height="14"><path d="M8 3v10M3 8h10" stroke="currentColor" stroke-width="1.7" stroke-linecap="round"/></svg>';

  var drag = null;  // {el, id, startX, moved, pointerId}

  var initialOf = function (title) {
    var t = String(title || '').replace(/^www\./i, '');
    return t ? Array.from(t)[0].toUpperCase() : '?';
  };

  // What an icon shows, so that an unchanged icon is left as it is.
  var iconKey = function (tab) {
    if (tab.loading) return 'loading';
    if (tab.private && tab.internal) return 'private';
    if (tab.qev) return 'qev:' + initialOf(tab.title);
    if (tab.icon) return 'img:' + tab.icon;
    return tab.internal ? 'internal' : 'page';
  };

  var buildIcon = function (tab) {
    var icon = document.createElement('span');
    icon.className = 'icon';
    icon.dataset.key = iconKey(tab);
    if (tab.loading) {
      icon.innerHTML = '<span class="spinner"></span>';
    } else if (tab.private && tab.internal) {
      icon.innerHTML = GLYPH_MASK;
    } else if (tab.qev) {
      var square = document.createElement('span');
      square.className = 'qev';
      square.textContent = initialOf(tab.title);
      icon.appendChild(square);
    } else if (tab.icon) {
      var img = document.createElement('img');
      img.alt = '';
      img.src = tab.icon;
      img.addEventListener('error', function () { icon.textContent = '\u25cc'; });
      icon.appendChild(img);
    } else {
      icon.textContent = tab.internal ? '\u2726' : '\u25cc';
    }
    return icon;
  };

  var speakerKey = function (tab) { return tab.muted ? 'muted' : tab.audio ? 'audio' : ''; };

  var buildSpeaker = function (tab, id) {
    var speaker = document.createElement('button');
    speaker.className = 'speaker' + (tab.muted ? ' muted' : '');
    speaker.tabIndex = -1;
    speaker.dataset.key = speakerKey(tab);
    speaker.innerHTML = tab.muted ? GLYPH_MUTED : GLYPH_SPEAKER;
    var speakerText = tab.muted ? 'Unmute tab' : 'Mute tab';
    speaker.title = speakerText;
    speaker.setAttribute('aria-label', speakerText);
    speaker.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    speaker.addEventListener('click', function (e) { e.stopPropagation(); post('tab-mute:' + id); });
    return speaker;
  };

  var tabElements = function () { return Array.prototype.slice.call(tabsEl.querySelectorAll('.tab')); };

  // A tab's element with its controls; what it shows is set by updateTab.
  var buildTab = function (id) {
    var el = document.createElement('div');
    el.className = 'tab';
    el.setAttribute('role', 'tab');
    el.dataset.id = String(id);
    var label = document.createElement('span');
    label.className = 'title';
    el.appendChild(label);
    var close = document.createElement('button');
    close.className = 'close';
    close.tabIndex = -1;
    close.innerHTML = GLYPH_CLOSE;
    close.title = 'Close tab';
    close.setAttribute('aria-label', 'Close tab');
    close.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
    close.addEventListener('click', function (e) { e.stopPropagation(); post('tab-close:' + id); });
    el.appendChild(close);

    el.addEventListener('keydown', function (e) {
      var all = tabElements();
      var i = all.indexOf(el);
      var target = null;
      if (e.key === 'ArrowRight') target = all[(i + 1) % all.length];
      else if (e.key === 'ArrowLeft') target = all[(i - 1 + all.length) % all.length];
      else if (e.key === 'Home') target = all[0];
      else if (e.key === 'End') target = all[all.length - 1];
      else if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); post('tab-select:' + id); return; }
      else if (e.key === 'Delete') { e.preventDefault(); post('tab-close:' + id); return; }
      if (target) { e.preventDefault(); target.focus(); }
    });
    el.addEventListener('auxclick', function (e) {
      if (e.button === 1) { e.preventDefault(); post('tab-close:' + id); }
    });
    el.addEventListener('mousedown', function (e) { if (e.button === 1) e.preventDefault(); });
    el.addEventListener('contextmenu', function (e) {
      e.preventDefault();
      post('tab-menu:' + id + ':' + round(e.pageX) + ',' + round(e.pageY));
    });
    el.addEventListener('pointerdown', function (e) {
      if (e.button !== 0) return;
      e.stopPropagation();  // a tab is not a window drag area
      try { el.setPointerCapture(e.pointerId); } catch (err) {}
      drag = { el: el, id: id, startX: e.clientX, moved: false, pointerId: e.pointerId };
    });
    el.addEventListener('pointermove', function (e) {
      if (!drag || drag.el !== el) return;
      var dx = e.clientX - drag.startX;
      if (!drag.moved) {
        if (Math.abs(dx) < 6) return;
        drag.moved = true;
        el.classList.add('dragging');
        post('tab-select:' + id);
      }
      el.style.transform = 'translateX(' + dx + 'px)';
    });
    var finish = function (e) {
      if (!drag || drag.el !== el) return;
      var d = drag;
      drag = null;
      el.classList.remove('dragging');
      el.style.transform = '';
      if (!d.moved) {
        if (e.type === 'pointerup') post('tab-select:' + id);
        return;
      }
      var others = tabElements().filter(function (t) { return t !== el; });
      var index = others.length;
      for (var k = 0; k < others.length; k++) {
        var r = others[k].getBoundingClientRect();
        if (r.left + r.width / 2 > e.clientX) { index = k; break; }
      }
      post('tab-move:' + id + ':' + index);
    };
    el.addEventListener('pointerup', finish);
    el.addEventListener('pointercancel', finish);
    return el;
  };

  // Changes only what differs: an element under a pressed pointer stays the
  // same element, so that its press and release make one click.
  var updateTab = function (el, tab, active, afterActive, beforeActive) {
    el.classList.toggle('active', active);
    el.classList.toggle('after-active', afterActive);
    el.classList.toggle('before-active', beforeActive);
    el.classList.toggle('private', !!tab.private);
    el.classList.toggle('pinned', !!tab.pinned);
    el.setAttribute('aria-selected', active ? 'true' : 'false');
    el.tabIndex = active ? 0 : -1;
    var title = tab.title ? String(tab.title) : 'New tab';
    el.title = (tab.private ? 'Private \u00b7 ' : '') + title;

    var label = el.querySelector('.title');
    var icon = el.querySelector('.icon');
    if (!icon || icon.dataset.key !== iconKey(tab)) {
      var fresh = buildIcon(tab);
      if (icon) el.replaceChild(fresh, icon); else el.insertBefore(fresh, label);
    }
    if (label.textContent !== title) label.textContent = title;
    var speaker = el.querySelector('.speaker');
    var wanted = speakerKey(tab);
    if (speaker && speaker.dataset.key !== wanted) {
      el.removeChild(speaker);
      speaker = null;
    }
    if (!speaker && wanted) el.insertBefore(buildSpeaker(tab, tab.id), el.querySelector('.close'));
  };

  var plus = document.createElement('button');
  plus.id = 'new-tab';
  plus.innerHTML = GLYPH_PLUS;
  plus.title = 'New tab';
  plus.setAttribute('aria-label', 'New tab');
  plus.addEventListener('pointerdown', function (e) { e.stopPropagation(); });
  plus.addEventListener('click', function () { post('tab-new'); });
  var filler = document.createElement('div');
  filler.className = 'filler drag';

  // Where the new-tab button is drawn, told whenever it moves: the window
  // answers clicks there itself, without waiting on this page.
  var newTabArea = null;
  var announced = false;  // the shell hears of the page ("ready") first
  var reportNewTabArea = function () {
    if (!announced) return;
    var r = plus.getBoundingClientRect();
    var area = r.width > 0 && r.height > 0 ? [r.left, r.top, r.width, r.height].join(',') : '';
    if (area === newTabArea) return;
    newTabArea = area;
    post('new-tab-area:' + area);
  };
  window.addEventListener('resize', reportNewTabArea);

  // Says when what the shell sent before it is drawn: once the frame after
  // it has been painted.
  window.__afterDraw = function (token) {
    requestAnimationFrame(function () {
      setTimeout(function () { post('drawn:' + token); }, 0);
    });
  };

  var shownTab = null;
  window.__setTabs = function (tabs, activeId) {
    // Text typed for one tab is not carried to another; text typed while no
    // tab was shown yet is the first shown tab's own.
    if (shownTab && activeId !== shownTab) dirty = false;
    shownTab = activeId;
    if (drag && drag.moved) return;  // never reorder under the pointer
    var list = Array.isArray(tabs) ? tabs : [];
    var known = {};
    tabElements().forEach(function (el) { known[el.dataset.id] = el; });
    var focused = document.activeElement;
    var focusedWasActive = !!(focused && focused.classList && focused.classList.contains('tab') &&
      focused.classList.contains('active'));
    var lostFocus = false;
    var wanted = [];
    var activePrivate = false;
    for (var i = 0; i < list.length; i++) {
      var key = String(list[i].id);
      var el = known[key] || buildTab(list[i].id);
      delete known[key];
      wanted.push(el);
    }
    Object.keys(known).forEach(function (key) {
      if (known[key] === focused) lostFocus = true;
      if (drag && drag.el === known[key]) drag = null;
      tabsEl.removeChild(known[key]);
    });
    wanted.push(plus, filler);
    for (var j = 0; j < wanted.length; j++) {
      if (tabsEl.children[j] !== wanted[j]) tabsEl.insertBefore(wanted[j], tabsEl.children[j] || null);
    }
    for (var k = 0; k < list.length; k++) {
      var active = list[k].id === activeId;
      if (active) activePrivate = !!list[k].private;
      updateTab(wanted[k], list[k], active, k > 0 && list[k - 1].id === activeId,
                k + 1 < list.length && list[k + 1].id === activeId);
      if (active && (lostFocus || (focusedWasActive && focused !== wanted[k]))) wanted[k].focus();
    }
    body.classList.toggle('private', activePrivate);
    reportNewTabArea();
  };

  // ---- window caption --------------------------------------------------------
  var lastPress = null;   // {t, x, y} of the previous press in a drag area
  var moveStart = null;   // screen position of a press that may become a drag
  var isDragArea = function (target) {
    return target === $('titlebar') || target === tabsEl || target === $('mark') ||
      (target.classList && target.classList.contains('filler')) || (target.closest && target.closest('#mark'));
  };
  document.addEventListener('pointerdown', function (e) {
    if (e.button !== 0 || !isDragArea(e.target)) return;
    e.preventDefault();
    var now = Date.now();
    var second = e.detail >= 2 || (lastPress && now - lastPress.t < 500 &&
      Math.abs(e.screenX - lastPress.x) < 5 && Math.abs(e.screenY - lastPress.y) < 5);
    if (second) {
      lastPress = null;
      moveStart = null;
      post('win:max');
      return;
    }
    lastPress = { t: now, x: e.screenX, y: e.screenY };
    moveStart = { x: e.screenX, y: e.screenY };
  });
  document.addEventListener('pointermove', function (e) {
    if (!moveStart) return;
    if (!(e.buttons & 1)) { moveStart = null; return; }
    if (Math.abs(e.screenX - moveStart.x) + Math.abs(e.screenY - moveStart.y) >= 4) {
      moveStart = null;
      post('win:drag');
    }
  });
  document.addEventListener('pointerup', function () { moveStart = null; });

  $('btn-about').addEventListener('click', function () { post('win:about'); });
  $('btn-min').addEventListener('click', function () { post('win:min'); });
  $('btn-close').addEventListener('click', function () { post('win:close'); });

  // ---- snap flyout handshake -------------------------------------------------
  var openTimer = 0, leaveTimer = 0;
  var asked = false, snapOpen = false;
  var clearTimer = function (t) { if (t) clearTimeout(t); return 0; };
  var askOpen = function (keyboard) {
    var r = maxBtn.getBoundingClientRect();
    asked = true;
    post('win:snap-open:' + round(r.left + r.width / 2) + ',' + round(r.bottom) + (keyboard ? ',k' : ''));
  };
  maxBtn.addEventListener('click', function () {
    openTimer = clearTimer(openTimer);
    post('win:max');
  });
  maxBtn.addEventListener('pointerenter', function (e) {
    if (e.pointerType === 'touch') return;
    leaveTimer = clearTimer(leaveTimer);
    if (snapOpen) { post('win:snap-hover:btn:1'); return; }
    openTimer = clearTimer(openTimer);
    openTimer = setTimeout(function () { openTimer = 0; askOpen(false); }, 400);
  });
  maxBtn.addEventListener('pointerleave', function () {
    openTimer = clearTimer(openTimer);
    leaveTimer = clearTimer(leaveTimer);
    if (snapOpen || asked) {
      leaveTimer = setTimeout(function () { leaveTimer = 0; post('win:snap-hover:btn:0'); }, 220);
    }
  });
  maxBtn.addEventListener('keydown', function (e) {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      openTimer = clearTimer(openTimer);
      askOpen(true);
    }
  });
  document.addEventListener('pointerdown', function (e) {
    if (snapOpen && !maxBtn.contains(e.target)) post('win:snap-close');
  }, true);
  window.__setSnap = function (open) {
    snapOpen = !!open;
    asked = false;
    maxBtn.setAttribute('aria-expanded', snapOpen ? 'true' : 'false');
    if (!snapOpen) leaveTimer = clearTimer(leaveTimer);
  };
  window.__focusMax = function () { maxBtn.focus(); };
  window.__setFrame = function (state) {
    var max = !!(state && state.max), fs = !!(state && state.fs);
    body.classList.toggle('maximized', max);
    body.classList.toggle('fullscreen', fs);
    reportNewTabArea();
    var label = max ? 'Restore' : 'Maximize';
    maxBtn.title = label;
    maxBtn.setAttribute('aria-label', label);
  };

  // ---- start -----------------------------------------------------------------
  window.__setTabs([], 0);
  // The shell writes the window's state here, so that the first paint shows it.
  /*CHROME_STATE*/
  post('ready');
  post('win:frame-hello');
  announced = true;
  reportNewTabArea();
})();
