// The conversation page's script: questions go to the shell as "ask:{id}:{text}";
// answers come back through __qevAnswer, __qevPartial and __qevRestore as HTML
// the shell rendered (every outside text already escaped).
(function () {
  'use strict';
  var thread = document.getElementById('thread');
  var input = document.getElementById('q');
  var sendButton = document.getElementById('send');
  var template = document.getElementById('avatar');
  var avatar = template ? template.innerHTML : '';
  var turnCount = 0;
  var lastQuestion = '';

  function send(m) {
    try { window.ipc.postMessage(String(m)); } catch (e) { /* the shell is gone */ }
  }
  function openUrl(u) { send('open:' + u); }
  function toEnd(smooth) {
    window.scrollTo({ top: document.documentElement.scrollHeight, behavior: smooth ? 'smooth' : 'auto' });
  }
  function addQuestion(text) {
    var turn = document.createElement('div');
    turn.className = 'turn q';
    var bubble = document.createElement('div');
    bubble.className = 'bubble';
    bubble.textContent = text;
    turn.appendChild(bubble);
    thread.appendChild(turn);
  }
  function addAnswer(id, text, bodyHtml) {
    var turn = document.createElement('div');
    turn.className = 'turn a';
    turn.setAttribute('data-id', String(id));
    turn.setAttribute('data-q', text);
    var face = document.createElement('div');
    face.className = 'avatar';
    face.innerHTML = avatar;
    var body = document.createElement('div');
    body.className = 'body';
    if (bodyHtml === null) {
      body.innerHTML = '<span class="dots" aria-label="Waiting for an answer"><i></i><i></i><i></i></span>';
    } else {
      body.innerHTML = bodyHtml;
    }
    turn.appendChild(face);
    turn.appendChild(body);
    thread.appendChild(turn);
    return turn;
  }
  function answerTurn(id) {
    var turns = thread ? thread.querySelectorAll('.turn.a') : [];
    for (var i = 0; i < turns.length; i++) {
      if (turns[i].getAttribute('data-id') === String(id)) return turns[i];
    }
    return null;
  }
  function askText(text) {
    text = String(text === undefined || text === null ? '' : text).trim();
    if (!text || !thread) return;
    document.body.classList.add('chatting');
    lastQuestion = text;
    turnCount += 1;
    addQuestion(text);
    addAnswer(turnCount, text, null);
    toEnd(true);
    send('ask:' + turnCount + ':' + text);
  }
  window.__qevAnswer = function (id, html) {
    var turn = answerTurn(id);
    if (!turn) return;
    turn.setAttribute('data-done', '1');
    turn.removeAttribute('aria-busy');
    turn.querySelector('.body').innerHTML = html;
    if (turn.offsetHeight > window.innerHeight * 0.55) {
      window.scrollTo({ top: turn.getBoundingClientRect().top + window.scrollY - 72, behavior: 'smooth' });
    } else {
      toEnd(true);
    }
  };
  window.__qevPartial = function (id, html) {
    var turn = answerTurn(id);
    if (!turn || turn.getAttribute('data-done') === '1') return;
    var nearEnd = window.innerHeight + window.scrollY >= document.documentElement.scrollHeight - 80;
    turn.setAttribute('aria-busy', 'true');
    turn.querySelector('.body').innerHTML = html;
    if (nearEnd) toEnd(false);
  };
  window.__qevRestore = function (turns) {
    if (!turns || !turns.length || !thread) return;
    document.body.classList.add('chatting');
    for (var i = 0; i < turns.length; i++) {
      var q = String(turns[i].q);
      turnCount += 1;
      addQuestion(q);
      addAnswer(turnCount, q, String(turns[i].html));
      lastQuestion = q;
    }
    toEnd(false);
  };
  function turnOf(button) {
    return button && button.closest ? button.closest('.turn.a') : null;
  }
  function retry(button) {
    var turn = turnOf(button);
    if (turn) askText(turn.getAttribute('data-q'));
  }
  function copied(button) {
    var former = button.textContent;
    button.textContent = 'Copied';
    setTimeout(function () { button.textContent = former; }, 1200);
  }
  function copyWithCommand(text, button) {
    var area = document.createElement('textarea');
    area.value = text;
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    var ok = false;
    try { ok = document.execCommand('copy'); } catch (e) { ok = false; }
    area.remove();
    if (ok) copied(button);
  }
  function copyTurn(button) {
    var turn = turnOf(button);
    var blocks = turn ? turn.querySelector('.blocks') : null;
    if (!blocks) return;
    var text = blocks.innerText;
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).then(function () { copied(button); },
        function () { copyWithCommand(text, button); });
    } else {
      copyWithCommand(text, button);
    }
  }
  function resize() {
    if (!input) return;
    input.style.height = 'auto';
    input.style.height = Math.min(input.scrollHeight, 180) + 'px';
    if (sendButton) sendButton.disabled = input.value.trim() === '';
  }
  var form = document.getElementById('composer');
  if (form && input) {
    form.addEventListener('submit', function (e) {
      e.preventDefault();
      var text = input.value;
      if (!text.trim()) return;
      input.value = '';
      resize();
      askText(text);
    });
    input.addEventListener('input', resize);
    input.addEventListener('keydown', function (e) {
      if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
        e.preventDefault();
        form.requestSubmit();
      } else if (e.key === 'ArrowUp' && input.value === '') {
        e.preventDefault();
        input.value = lastQuestion;
        resize();
      } else if (e.key === 'Escape') {
        input.blur();
      }
    });
    resize();
  }
  document.addEventListener('keydown', function (e) {
    var el = document.activeElement;
    var typing = el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA');
    if (e.key === '/' && !typing && !e.ctrlKey && !e.metaKey && !e.altKey && input) {
      e.preventDefault();
      input.focus();
    }
  });
  window.send = send;
  window.openUrl = openUrl;
  window.askText = askText;
  window.retry = retry;
  window.copyTurn = copyTurn;
  if (input && !document.body.classList.contains('chatting')) input.focus({ preventScroll: true });
})();
