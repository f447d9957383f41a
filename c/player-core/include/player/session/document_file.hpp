#pragma once
// The performance file: compact UTF-8 JSON holding either the bare document
// or an envelope {version 2, the document, the hosted instrument's state}.
//
// Every function here is pure; loading and saving run on the
// "performance-file" thread, `encode_document` also on the interface thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "player/error.hpp"
#include "player/session/document.hpp"

namespace player {

// The saved state of the hosted insert instrument.
struct InsertState {
    std::string uid;     // 32 lower-case hexadecimal digits
    std::string name;    // at most 256 bytes, no control character, not blank
    std::string vendor;  // at most 256 bytes, no control character
    bool bypassed = false;
    std::string component_base64;   // standard Base64
    std::string controller_base64;  // standard Base64
    bool operator==(const InsertState&) const = default;
};

inline constexpr std::uint16_t kEnvelopeVersion = 2;

struct Envelope {
    std::uint16_t version = kEnvelopeVersion;
    Document performance;
    InsertState insert;
    bool operator==(const Envelope&) const = default;
};

inline constexpr std::size_t kDocumentByteLimit = 32768;
inline constexpr std::size_t kFileByteLimit = 8388608;
// Containers nested deeper than this make a file invalid.
inline constexpr std::size_t kJsonDepthLimit = 64;

struct LoadedPerformance {
    Document document;
    std::optional<InsertState> insert;  // absent for a bare document
    bool operator==(const LoadedPerformance&) const = default;
};

// Version, role and level ("Incompatible performance"), then each take:
// its settings ("Invalid controls"), its chart (the chart grid's text) and
// its regions ("Region outside the chart").
std::expected<void, Error> check_document(const Document& document, const PlayerProfile& profile);

// The checks of a hosted instrument's state; `limit` bounds the two Base64
// texts together.
bool check_insert_state(const InsertState& insert, std::size_t limit);

// `check_document`, then the Document object as written in files.
std::expected<std::string, Error> encode_document(const Document& document,
                                                  const PlayerProfile& profile);

// `encode_document` within the document limit ("Performance too large"),
// and a given insert state valid for a profile other than drums ("Invalid
// processor data").
std::expected<std::string, Error> encode_file_document(const Document& document,
                                                       const std::optional<InsertState>& insert,
                                                       const PlayerProfile& profile);

// The Envelope object around an already encoded document; "Invalid
// performance file" when a text of the insert state is not UTF-8.
std::expected<std::string, Error> encode_envelope(std::string_view document_json,
                                                  const InsertState& insert);

// The strict reader: one Document (or Envelope) object and nothing but white
// space after it. Its errors are `InvalidPerformanceFile` with the reason in
// `detail`; they are never shown.
std::expected<Document, Error> decode_document(std::string_view text);
std::expected<Envelope, Error> decode_envelope(std::string_view text);

// The file's bytes as read (at most 8 MiB and one byte are passed).
std::expected<LoadedPerformance, Error> load_performance_file(std::string_view bytes,
                                                              const PlayerProfile& profile);

// The bytes of the file: the bare document without an insert state, else
// the envelope.
std::expected<std::string, Error> save_performance_file(const Document& document,
                                                        const std::optional<InsertState>& insert,
                                                        const PlayerProfile& profile);

}  // namespace player
