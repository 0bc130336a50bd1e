// The page scripts run in a small stand-in document under Node.js (skipped
// when Node.js is not installed): what they do to links and style elements.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "privacy/ad_hiding.h"
#include "privacy/tracking_params.h"
#include "test_support/temp_dir.h"

namespace velmorin {
namespace {

// Elements with attributes, parents and children; just enough DOM for the scripts.
constexpr std::string_view kFakeDocument = R"JS(
class Element {
  constructor(tag, attrs) { this.tagName = tag; this.attrs = attrs || {}; this.nodeType = 1; this.children = []; this.parentElement = null; this.id = ""; this.textContent = ""; }
  getAttribute(n) { return n in this.attrs ? this.attrs[n] : null; }
  setAttribute(n, v) { this.attrs[n] = String(v); }
  appendChild(c) { c.parentElement = this; this.children.push(c); return c; }
  closest(selector) {
    if (selector !== "a[href]") throw new Error("unexpected selector " + selector);
    for (let e = this; e; e = e.parentElement) if (e.tagName === "a" && "href" in e.attrs) return e;
    return null;
  }
}
function all(root) { return [root].concat(...root.children.map(all)); }
const html = new Element("html"), body = new Element("body");
const withHead = process.argv[3] === "head";
const head = withHead ? html.appendChild(new Element("head")) : null;
html.appendChild(body);
const listeners = {};
global.window = global;
global.location = { href: "https://shop.test/dir/page" };
global.document = {
  head: head, documentElement: html,
  querySelectorAll(selector) {
    if (selector !== 'a[href*="?"]') throw new Error("unexpected selector " + selector);
    return all(html).filter(e => e.tagName === "a" && (e.getAttribute("href") || "").includes("?"));
  },
  getElementById(id) { return all(html).find(e => e.id === id) || null; },
  createElement(tag) { return new Element(tag); },
  addEventListener(type, f, capture) { (listeners[type] = listeners[type] || []).push({ f, capture }); },
};
function link(href) { return body.appendChild(new Element("a", href === null ? {} : { href })); }
function fire(type, target) { for (const l of listeners[type] || []) l.f({ type, target }); }
)JS";

// Builds one Node.js program from the fake document and the checks, runs it and returns what it
// printed. The script under test goes into a file of its own that the checks load by path, so they
// choose when and how often it runs. The exit status is dropped: a crash shows only as output that
// differs from the expected JSON.
std::string run_node(const std::filesystem::path& folder, std::string_view checks, std::string_view script,
                     std::string_view mode) {
  auto file = folder / "harness.js";
  // Both streams are temporaries that close at the end of their statements, so the files are
  // complete before Node.js opens them.
  std::ofstream(file) << kFakeDocument << "\n" << checks << "\n";
  std::ofstream(folder / "script.js") << script;
  // The harness sees the script path as process.argv[2] and the mode as process.argv[3]; only the
  // mode "head" gives the page a head element. With 2>&1 a thrown error, such as an unexpected
  // selector, lands in the returned text and so in the failed comparison.
  std::string command =
      "node " + file.string() + " " + (folder / "script.js").string() + " " + std::string(mode) + " 2>&1";
  std::string output;
  // If the pipe can't be opened the output stays empty, which matches no expected result.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    ::pclose(pipe);
  }
  return output;
}

// The shell's status is nonzero when the command isn't found, so the tests skip instead of
// failing.
bool node_available() {
  return std::system("node --version > /dev/null 2>&1") == 0;
}

// The first six links exist before the script runs and show what that run does; the one named
// later is added afterwards and cleaned by the click. The click's target is a text node inside a
// span, so the script has to climb through the parents to find the link. The link named untouched
// gets no event and keeps its ttclid through the second run, so a repeated run doesn't clean the
// page again.
TEST(LinkCleanerScript, CleansLinksAtOnceAndBeforeTheyAreFollowed) {
  if (!node_available()) GTEST_SKIP() << "Node.js is not installed";
  TempDir dir;
  auto output = run_node(dir.path(), R"JS(
const links = [
  link("https://shop.test/p?utm_source=x&id=5#top"),
  link("/other?fbclid=1"),
  link("?a=1&&b=2"),
  link("p?%75tm_medium=1&keep=%E0%A4%A"),
  link("mailto:someone@shop.test?utm_source=x"),
  link(null),
];
const run = () => require("vm").runInThisContext(require("fs").readFileSync(process.argv[2], "utf8"));
run();
const later = link("https://news.test/a?gclid=9&q=1");
const inner = later.appendChild(new Element("span"));
fire("click", { nodeType: 3, parentElement: inner });
const untouched = link("https://news.test/b?ttclid=1");
run();  // a second run adds nothing
console.log(JSON.stringify({
  hrefs: links.concat([later, untouched]).map(e => e.getAttribute("href")),
  listeners: Object.keys(listeners).sort().map(t => [t, listeners[t].length, listeners[t][0].capture]),
}));
)JS",
                         build_link_cleaner_script(), "head");
  // A cleaned link comes back absolute: /other?fbclid=1 is resolved against the page's address,
  // while ?a=1&&b=2 has nothing to remove and stays relative. Each listener entry holds the event
  // type, the number of handlers and the capture flag; a count of 1 after two runs means no
  // handler was added twice.
  EXPECT_EQ(output,
            "{\"hrefs\":[\"https://shop.test/p?id=5#top\",\"https://shop.test/other\",\"?a=1&&b=2\","
            "\"https://shop.test/dir/p?keep=%E0%A4%A\",\"mailto:someone@shop.test?utm_source=x\",null,"
            "\"https://news.test/a?q=1\",\"https://news.test/b?ttclid=1\"],"
            "\"listeners\":[[\"auxclick\",1,true],[\"click\",1,true],[\"contextmenu\",1,true],"
            "[\"mousedown\",1,true]]}\n");
}

TEST(HidingStyleScript, InstallsOneStyleElementAndReplacesItsCss) {
  if (!node_available()) GTEST_SKIP() << "Node.js is not installed";
  TempDir dir;
  // The first script, then a second one with other CSS, on the same page.
  constexpr std::string_view checks = R"JS(
const fs = require("fs"), vm = require("vm");
vm.runInThisContext(fs.readFileSync(process.argv[2], "utf8"));
vm.runInThisContext(fs.readFileSync(process.argv[2] + ".2", "utf8"));
const styles = all(html).filter(e => e.tagName === "style");
console.log(JSON.stringify(styles.map(e => [e.id, e.parentElement.tagName, e.textContent])));
)JS";
  // The checks find the second script by adding .2 to the path in process.argv[2]. run_node
  // rewrites only harness.js and script.js, so this file serves both runs below.
  std::ofstream(dir.path() / "script.js.2") << build_hiding_style_script(".b{display:none!important}\n");
  auto first = build_hiding_style_script(".a{display:none!important}\n");
  EXPECT_EQ(run_node(dir.path(), checks, first, "head"),
            "[[\"__vl_hide\",\"head\",\".b{display:none!important}\\n\"]]\n");
  // Without a head the style element has to hang from the html element.
  EXPECT_EQ(run_node(dir.path(), checks, first, "none"),
            "[[\"__vl_hide\",\"html\",\".b{display:none!important}\\n\"]]\n");
}

}  // namespace
}  // namespace velmorin
