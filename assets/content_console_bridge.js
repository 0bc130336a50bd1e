// Sends the page's console output and its resource timings to the browser's
// console panel, then lets the page's own console do its work.
(function () {
  var post = function (text) {
    try { window.ipc.postMessage(text); } catch (e) {}
  };
  var send = function (kind, message) {
    try { post('console-log:' + JSON.stringify({ t: kind, m: message })); } catch (e) {}
  };
  var describe = function (value) {
    if (value === null) return 'null';
    if (value === undefined) return 'undefined';
    if (typeof value === 'object') {
      try { return JSON.stringify(value); } catch (e) { return '[object]'; }
    }
    return String(value);
  };
  var join = function (args) {
    var parts = [];
    for (var i = 0; i < args.length; i++) parts.push(describe(args[i]));
    return parts.join(' ');
  };
  try {
    var c = window.console;
    var keptLog = c.log, keptWarn = c.warn, keptError = c.error;
    var wrap = function (kind, kept) {
      return function () {
        try { send(kind, join(arguments)); } catch (e) {}
        try { return kept.apply(c, arguments); } catch (e) {}
      };
    };
    c.log = wrap('log', keptLog);
    c.info = wrap('log', keptLog);
    c.debug = wrap('log', keptLog);
    c.warn = wrap('warn', keptWarn);
    c.error = wrap('err', keptError);
  } catch (e) {}

  var kindOf = function (entry) {
    if (entry.entryType === 'navigation') return 'doc';
    var initiator = entry.initiatorType;
    if (initiator === 'link') return 'css';
    if (initiator === 'xmlhttprequest') return 'xhr';
    return initiator || 'other';
  };
  var sizeOf = function (entry) {
    var bytes = entry.transferSize || entry.encodedBodySize || 0;
    if (!bytes) return '\u2014';
    if (bytes < 1024) return bytes + 'B';
    return (bytes / 1024).toFixed(1) + 'KB';
  };
  var report = function (entry) {
    try {
      var status = entry.responseStatus > 0 ? String(entry.responseStatus) : '\u2014';
      send('net', '[' + kindOf(entry) + '] ' + status + '  ' + entry.name + '  \u00b7  ' +
        Math.round(entry.duration) + 'ms  \u00b7  ' + sizeOf(entry));
    } catch (e) {}
  };
  try {
    var observer = new PerformanceObserver(function (list) {
      try { list.getEntries().forEach(report); } catch (e) {}
    });
    var types = ['resource'];
    try {
      if (PerformanceObserver.supportedEntryTypes.indexOf('navigation') >= 0) types.push('navigation');
    } catch (e) {}
    types.forEach(function (type) {
      try { observer.observe({ type: type, buffered: true }); } catch (e) {}
    });
  } catch (e) {}
})();
