/*
 * Holds the page script that removes tracking parameters from links, as a template whose two
 * placeholders must be replaced by JSON arrays before it can run.
 */
#include "privacy/link_cleaner_script.h"

namespace velmorin {

// A flag on window makes a second injection do nothing. clean returns null when no parameter was
// dropped, so other links keep their href as written, while a cleaned one becomes absolute:
// "/p?id=5&utm_source=x" turns into the full address ending in "/p?id=5". Names are lower-cased
// before the comparison, so the inserted arrays must be lower case; a name with broken escapes is
// compared undecoded.
const std::string_view kLinkCleanerScript = R"JS((function () {
  if (window.__vlClean) return;
  window.__vlClean = true;
  var names = __NAMES__;
  var prefixes = __PREFIXES__;
  function isTracking(name) {
    var n = name;
    try { n = decodeURIComponent(name); } catch (e) {}
    n = n.toLowerCase();
    if (names.indexOf(n) >= 0) return true;
    for (var i = 0; i < prefixes.length; i++) if (n.indexOf(prefixes[i]) === 0) return true;
    return false;
  }
  function clean(href) {
    var u;
    try { u = new URL(href, location.href); } catch (e) { return null; }
    if ((u.protocol !== "http:" && u.protocol !== "https:") || !u.search) return null;
    var parts = u.search.slice(1).split("&");
    var kept = [];
    var dropped = false;
    for (var i = 0; i < parts.length; i++) {
      var p = parts[i];
      var eq = p.indexOf("=");
      if (isTracking(eq < 0 ? p : p.slice(0, eq))) { dropped = true; continue; }
      if (p !== "") kept.push(p);
    }
    if (!dropped) return null;
    u.search = kept.length ? "?" + kept.join("&") : "";
    return u.href;
  }
  function fix(a) {
    var cleaned = clean(a.getAttribute("href") || "");
    if (cleaned !== null) a.setAttribute("href", cleaned);
  }
  try {
    var links = document.querySelectorAll('a[href*="?"]');
    for (var i = 0; i < links.length; i++) fix(links[i]);
  } catch (e) {}
  function onPointer(event) {
    var t = event.target;
    if (t && t.nodeType !== 1) t = t.parentElement;
    var a = t && t.closest ? t.closest("a[href]") : null;
    if (!a) return;
    try { fix(a); } catch (e) {}
  }
  ["mousedown", "click", "auxclick", "contextmenu"].forEach(function (type) {
    document.addEventListener(type, onPointer, true);
  });
})();
)JS";

}  // namespace velmorin
