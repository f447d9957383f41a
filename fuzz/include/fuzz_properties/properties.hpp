#pragma once
// What each fuzz target checks of one reader of outside bytes. A check takes
// the input as given and returns an empty text when the reader kept its
// contract, else what broke: whatever the reader accepts passes its own
// validator and, where a writer exists, writes and reads back equal;
// whatever it refuses comes back as its error value with a text.
//
// The libFuzzer programs abort on a broken contract (so the fuzzer keeps the
// input); the replay tests of the ordinary suite feed every committed corpus
// file to the same checks.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fuzz_properties {

// `load_performance_file` for the drums and the keys profile.
std::string check_performance_file(std::string_view bytes);
// `decode_document` alone, then encode and decode for each profile that
// accepts the document.
std::string check_document(std::string_view bytes);
// `parse_chord_chart` at 106 BPM, and at the tempo range's ends.
std::string check_chord_chart(std::string_view bytes);
// `parse_probe_reply`, and the reply document's writer and reader.
std::string check_probe_reply(std::string_view bytes);
// `read_bundle_product_id` of a bundle whose identity file holds the bytes.
std::string check_bundle_identity(std::string_view bytes);
// `decode_instance_state` of the input read as three lines: the class UID
// text, the component's Base64 text and the controller's (the rest).
std::string check_instance_state(std::string_view bytes);
// `base64_decode` alone.
std::string check_base64(std::string_view bytes);
// `load_state` of a state file holding the bytes into a fresh memory.
std::string check_window_state(std::string_view bytes);
// The plug-in's `read_state_chunk` from a host stream holding the bytes, then
// `decode_state_payload` and the document check.
std::string check_state_chunk(std::string_view bytes);

struct Target {
    std::string_view name;  // the program is "<name>-fuzz", its corpus fuzz/corpus/<name>
    std::string (*check)(std::string_view bytes);
};

// Every target, in a fixed order.
std::span<const Target> targets();

// The body of every LLVMFuzzerTestOneInput: runs `check` and aborts with its
// text on standard error when the contract broke.
void enforce(const Target& target, const std::uint8_t* data, std::size_t size);
// The target called `name`; aborts when there is none.
const Target& target(std::string_view name);

}  // namespace fuzz_properties
