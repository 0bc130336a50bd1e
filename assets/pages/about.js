// The script of every page the browser writes itself. It talks to the shell
// only by posting short texts; outside texts reach the page through DOM text,
// never as markup.
(function () {
  'use strict';

  function send(m) {
    try { window.ipc.postMessage(String(m)); } catch (e) { /* the shell is gone */ }
  }
  function openUrl(u) { send('open:' + u); }
  function go(v) {
    var text = (v === undefined || v === null ? '' : String(v)).trim();
    if (text) send('go:' + text);
  }
  function arm(btn, msg) {
    if (btn.getAttribute('data-armed') === '1') {
      send(msg);
      btn.removeAttribute('data-armed');
      btn.textContent = btn.getAttribute('data-label') || '';
      return;
    }
    btn.setAttribute('data-label', btn.textContent);
    btn.setAttribute('data-armed', '1');
    btn.textContent = 'Click again to confirm';
    setTimeout(function () {
      if (btn.getAttribute('data-armed') !== '1') return;
      btn.removeAttribute('data-armed');
      btn.textContent = btn.getAttribute('data-label') || '';
    }, 4000);
  }

  function hostOf(url) {
    var m = /^[A-Za-z]+:\/\/([^\/?#]*)/.exec(String(url || ''));
    return m ? m[1] : '';
  }
  function favEl(url) {
    url = String(url || '');
    var host = hostOf(url);
    var bare = host.replace(/^www\./i, '');
    var initial = bare ? Array.from(bare)[0].toUpperCase() : '\u2022';
    var el = document.createElement('span');
    el.className = 'fav';
    if (/^qev:/i.test(url)) {
      el.classList.add('qev');
      el.textContent = initial;
      return el;
    }
    if (host.indexOf('.', 1) > 0) {
      var img = document.createElement('img');
      img.setAttribute('alt', '');
      img.addEventListener('error', function () { el.textContent = initial; });
      img.src = 'https://' + host + '/favicon.ico';
      el.appendChild(img);
      return el;
    }
    el.textContent = initial;
    return el;
  }

  window.send = send;
  window.openUrl = openUrl;
  window.go = go;
  window.arm = arm;
  window.favEl = favEl;

  function two(n) { return (n < 10 ? '0' : '') + n; }

  function startPairingCountdowns() {
    document.querySelectorAll('.pair-card[data-until]').forEach(function (card) {
      var until = Number(card.getAttribute('data-until'));
      var timer = null;
      function tick() {
        // The card lives until its time has passed, not half a second less;
        // a time that is no number counts as passed.
        var ms = until - Date.now();
        if (!(ms > 0)) {
          var live = card.querySelector('.pair-live');
          var dead = card.querySelector('.pair-dead');
          if (live) live.hidden = true;
          if (dead) dead.hidden = false;
          if (timer) clearInterval(timer);
          return;
        }
        var left = Math.ceil(ms / 1000);
        var label = card.querySelector('[data-left]');
        if (label) label.textContent = 'Expires in ' + Math.floor(left / 60) + ':' + two(left % 60);
      }
      tick();
      timer = setInterval(tick, 1000);
    });
  }

  function applyDependents() {
    document.querySelectorAll('.nested[data-parent]').forEach(function (el) {
      var parent = document.querySelector('.switch[data-pref="' + CSS.escape(el.getAttribute('data-parent')) + '"]');
      el.hidden = !(parent && parent.getAttribute('aria-checked') === 'true');
    });
    document.querySelectorAll('.nested[data-when]').forEach(function (el) {
      var when = el.getAttribute('data-when');
      var colon = when.indexOf(':');
      var key = when.slice(0, colon), value = when.slice(colon + 1);
      var seg = document.querySelector('.seg[data-pref="' + CSS.escape(key) + '"]');
      var pressed = seg && seg.querySelector('button[aria-pressed="true"]');
      el.hidden = !(pressed && pressed.getAttribute('data-value') === value);
    });
  }

  function wireSettings() {
    document.querySelectorAll('.switch[data-pref]').forEach(function (sw) {
      sw.addEventListener('click', function () {
        var on = sw.getAttribute('aria-checked') !== 'true';
        sw.setAttribute('aria-checked', on ? 'true' : 'false');
        send('pref:' + sw.getAttribute('data-pref') + '=' + (on ? 'true' : 'false'));
        applyDependents();
      });
    });
    document.querySelectorAll('.seg[data-pref]').forEach(function (seg) {
      seg.querySelectorAll('button').forEach(function (b) {
        b.addEventListener('click', function () {
          seg.querySelectorAll('button').forEach(function (o) {
            o.setAttribute('aria-pressed', o === b ? 'true' : 'false');
          });
          send('pref:' + seg.getAttribute('data-pref') + '=' + b.getAttribute('data-value'));
          applyDependents();
        });
      });
    });
    document.querySelectorAll('input.field[data-pref]').forEach(function (input) {
      input.addEventListener('change', function () {
        send('pref:' + input.getAttribute('data-pref') + '=' + input.value);
        var saved = input.parentElement && input.parentElement.querySelector('.saved');
        if (saved) {
          saved.classList.add('on');
          setTimeout(function () { saved.classList.remove('on'); }, 1400);
        }
      });
      input.addEventListener('keydown', function (e) {
        if (e.key !== 'Enter') return;
        e.preventDefault();
        input.blur();
      });
    });
    applyDependents();
  }

  var DAY_MS = 86400000;
  function dayLabel(ts) {
    var d = new Date(ts * 1000);
    var day = new Date(d.getFullYear(), d.getMonth(), d.getDate());
    var now = new Date();
    var today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
    var diff = Math.round((today - day) / DAY_MS);
    if (diff === 0) return 'Today';
    if (diff === 1) return 'Yesterday';
    var options = { weekday: 'long', month: 'long', day: 'numeric' };
    if (d.getFullYear() !== now.getFullYear()) options.year = 'numeric';
    return d.toLocaleDateString(undefined, options);
  }
  function clock(ts) {
    var d = new Date(ts * 1000);
    return two(d.getHours()) + ':' + two(d.getMinutes());
  }
  function textEl(tag, cls, text) {
    var el = document.createElement(tag);
    if (cls) el.className = cls;
    el.textContent = text;
    return el;
  }
  var AUDIT_KINDS = { arko: 'Arko', probe: 'Check', lists: 'List' };

  function drawList(data, list, filter) {
    var kind = data.kind;
    var items = Array.isArray(data.items) ? data.items : [];
    var query = filter ? filter.value.toLowerCase() : '';
    var rows = items.filter(function (it) {
      return !query || (String(it.url || '') + ' ' + String(it.title || '')).toLowerCase().indexOf(query) >= 0;
    });
    while (list.firstChild) list.removeChild(list.firstChild);
    if (!rows.length) {
      list.appendChild(textEl('div', 'empty',
        query ? 'Nothing matches \u201c' + filter.value + '\u201d.' : String(data.empty || '')));
      return;
    }
    var lastDay = null;
    rows.forEach(function (it) {
      if (kind === 'history' || kind === 'audit') {
        var label = dayLabel(Number(it.ts) || 0);
        if (label !== lastDay) {
          list.appendChild(textEl('div', 'day', label));
          lastDay = label;
        }
      }
      if (kind === 'audit') {
        var row = document.createElement('div');
        row.className = 'item audit';
        var k = String(it.kind || '');
        var pill = textEl('span', 'kind', AUDIT_KINDS[k] || 'QEV');
        if (/^[a-z]+$/.test(k)) pill.classList.add(k);
        row.appendChild(pill);
        var meta = document.createElement('div');
        meta.className = 'meta';
        meta.appendChild(textEl('div', 't', String(it.title || '')));
        row.appendChild(meta);
        row.appendChild(textEl('span', 'time', clock(Number(it.ts) || 0)));
        list.appendChild(row);
        return;
      }
      list.appendChild(commonRow(data, it, kind === 'history', list, filter));
    });
  }

  function commonRow(data, it, isHistory, list, filter) {
    var url = String(it.url || '');
    var row = document.createElement('div');
    row.className = 'item';
    row.setAttribute('tabindex', '0');
    row.appendChild(favEl(url));
    var meta = document.createElement('div');
    meta.className = 'meta';
    meta.appendChild(textEl('div', 't', String(it.title || '') || url));
    meta.appendChild(textEl('div', 'u', url));
    row.appendChild(meta);
    if (isHistory) row.appendChild(textEl('span', 'time', clock(Number(it.ts) || 0)));
    var x = textEl('button', 'x', '\u00d7');
    x.setAttribute('title', 'Remove');
    x.addEventListener('click', function (e) {
      e.stopPropagation();
      if (isHistory) {
        send('delete-visit:' + it.id);
        data.items = data.items.filter(function (o) { return o !== it; });
      } else {
        send('remove-bookmark:' + url);
        data.items = data.items.filter(function (o) { return String(o.url || '') !== url; });
      }
      drawList(data, list, filter);
    });
    row.appendChild(x);
    row.addEventListener('click', function () { openUrl(url); });
    row.addEventListener('keydown', function (e) {
      if (e.key === 'Enter' && e.target === row) openUrl(url);
    });
    return row;
  }

  function wireList() {
    var data = window.__DATA;
    var list = document.getElementById('list');
    if (!data || !list) return;
    var filter = document.getElementById('filter');
    drawList(data, list, filter);
    if (!filter) return;
    filter.addEventListener('input', function () { drawList(data, list, filter); });
    document.addEventListener('keydown', function (e) {
      if (e.key !== '/' || e.target === filter) return;
      var t = e.target;
      if (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName))) return;
      e.preventDefault();
      filter.focus();
    });
  }

  // The not-an-address page: ask a QEV site about the kept text.
  function wireAskForms() {
    document.querySelectorAll('form.askform').forEach(function (form) {
      form.addEventListener('submit', function (e) {
        e.preventDefault();
        var field = form.querySelector('input[name="site"]');
        var site = (field ? field.value : '').trim().replace(/^@/, '').replace(/^qev:\/\//i, '');
        if (site) go('@' + site + ' ' + (form.getAttribute('data-q') || ''));
      });
    });
  }

  document.querySelectorAll('.fav-slot').forEach(function (slot) {
    slot.replaceWith(favEl(slot.getAttribute('data-url')));
  });
  var first = document.querySelector('[autofocus]');
  if (first) first.focus();
  startPairingCountdowns();
  wireSettings();
  wireList();
  wireAskForms();
})();
