#pragma once
// The fixed texts bound into every sealed record, key id and pairing code.
// Every device must use the same values, and they must never change once data
// exists: another value makes every stored cloud profile, key answer and offer
// unreadable. Only their lengths are part of the format, hence the checks.

#include <string_view>

namespace velmorin::sync_labels {

// First bytes of every envelope's associated data.
inline constexpr std::string_view kEnvelope = "velmorin-sync/";
static_assert(kEnvelope.size() == 14);

// Hashed in front of the sync key to form its key id.
inline constexpr std::string_view kKeyId = "velmorin-sync-kid";
static_assert(kKeyId.size() == 17);

// The plaintext of the "key-check" item.
inline constexpr std::string_view kKeyCheckContent = "velmorin sync key check, version 1.";
static_assert(kKeyCheckContent.size() == 35);

// HKDF info of a key answer's AES key.
inline constexpr std::string_view kKeyAnswerInfo = "velmorin-key-answer";
static_assert(kKeyAnswerInfo.size() == 19);

// First bytes of a key answer's associated data, followed by the pairing id.
inline constexpr std::string_view kKeyAnswer = "velmorin-pair/";
static_assert(kKeyAnswer.size() == 14);

// HKDF info of an Add-a-device offer's AES key.
inline constexpr std::string_view kOfferInfo = "velmorin-add-device-offer";
static_assert(kOfferInfo.size() == 25);

// The whole associated data of an Add-a-device offer.
inline constexpr std::string_view kOfferAssociatedData = "velmorin-add-device/v1";
static_assert(kOfferAssociatedData.size() == 22);

// Hashed in front of a public key to form the six-digit pairing code.
inline constexpr std::string_view kPairingCode = "velmorin-pairing-code/v1";
static_assert(kPairingCode.size() == 24);

}  // namespace velmorin::sync_labels
