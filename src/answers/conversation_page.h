#pragma once
// The conversation page of a QEV site (its name, colours, registry badges,
// starter questions and the composer) and the page shown when an address gave
// no usable QEV reply. Pure renderers, run on worker threads.

#include <optional>
#include <string>
#include <string_view>

#include "qev/endpoint.h"
#include "qev/metadata.h"

namespace velmorin {

struct BrandTokens {
  std::string brand;
  std::string brand_2;
};

// The two accents of a site: its usable colours in order, else the defaults.
BrandTokens choose_brand_tokens(const qev::QevBrand& brand);

// The avatar markup: the logo when it is an https address, else the initial.
std::string render_site_avatar(const qev::QevSite& site);

std::string render_qev_conversation_page(const qev::QevMetadata& metadata, std::string_view target,
                                         const std::optional<qev::RegistryListing>& listing);

std::string render_not_qev_site_page(std::string_view target, std::string_view detail);

}  // namespace velmorin
