#include "privacy/seed_list.h"

namespace velmorin {

const std::array<std::string_view, kSeedEntryCount> kSeedBlockEntries = {
    // Advertising exchanges and ad servers.
    "doubleclick.net", "googlesyndication.com", "googleadservices.com", "2mdn.net", "adnxs.com", "criteo.com",
    "criteo.net", "taboola.com", "outbrain.com", "moatads.com", "adsrvr.org", "rubiconproject.com",
    "pubmatic.com", "openx.net", "casalemedia.com", "bidswitch.net", "smartadserver.com", "adform.net",
    "yieldmo.com", "sharethrough.com", "teads.tv", "33across.com", "lijit.com", "indexww.com",
    "contextweb.com", "mathtag.com", "adroll.com", "serving-sys.com", "flashtalking.com", "innovid.com",
    "spotxchange.com", "springserve.com", "advertising.com", "media.net", "zedo.com", "yieldlab.net",
    "adition.com", "mookie1.com", "adsymptotic.com", "turn.com",
    // Analytics, session recording and data brokers.
    "google-analytics.com", "googletagmanager.com", "googletagservices.com", "scorecardresearch.com",
    "quantserve.com", "hotjar.com", "mixpanel.com", "amplitude.com", "segment.io", "nr-data.net",
    "chartbeat.com", "chartbeat.net", "bluekai.com", "krxd.net", "demdex.net", "omtrdc.net",
    "everesttech.net", "rlcdn.com", "agkn.com", "tapad.com", "crwdcntrl.net", "exelator.com", "clarity.ms",
    "mouseflow.com", "fullstory.com", "crazyegg.com", "heapanalytics.com",
    // Tracking hosts of large sites whose other hosts stay reachable.
    "connect.facebook.net", "analytics.twitter.com", "bat.bing.com", "analytics.tiktok.com", "ads.yahoo.com",
    "stats.wp.com", "cdn.mxpnl.com", "px.ads.linkedin.com",
    // Tracking paths on hosts that also serve ordinary pages.
    "facebook.com/tr", "google.com/pagead", "linkedin.com/px", "youtube.com/pagead"};

}  // namespace velmorin
