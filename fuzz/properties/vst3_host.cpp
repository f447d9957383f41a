// The probe child's reply, the bundle identity file and stored plug-in states.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/text.hpp"
#include "fuzz_properties/properties.hpp"
#include "temp_testing/temp_folder.hpp"
#include "vst3_host/bundle/scanner.hpp"
#include "vst3_host/com/stream.hpp"
#include "vst3_host/discovery/reply.hpp"
#include "vst3_host/discovery/scanner.hpp"
#include "vst3_host/model/descriptor.hpp"

namespace fuzz_properties {

std::string check_probe_reply(std::string_view bytes) {
    const std::filesystem::path bundle = "/plugins/Keys.vst3";
    const std::filesystem::path module = "/plugins/Keys.vst3/Contents/x86_64-linux/Keys.so";
    // The paths are the caller's, not the reply's: whatever the bytes say, every class accepted
    // has to carry exactly this bundle and this module.
    const auto classes = vst3_host::parse_probe_reply(bytes, bundle, module);
    if (!classes) {
        if (classes.error().to_string().empty()) return "a refusal without a message";
    } else {
        if (classes->size() > vst3_host::kMaxReplyClasses) return "too many classes accepted";
        for (const vst3_host::ClassDescriptor& descriptor : *classes) {
            if (!vst3_host::parse_uid_text(descriptor.uid)) return "a class with an invalid UID";
            if (descriptor.bundle != bundle || descriptor.module != module) {
                return "a class of another bundle";
            }
        }
    }
    // The document itself: what reads, writes and reads back equal.
    const auto reply = vst3_host::read_reply(bytes);
    // The two readers are tied in one direction only. Bytes refused here must not have given
    // classes above, while a reply that reads here may still be refused by `parse_probe_reply`.
    if (!reply) {
        if (reply.error().empty()) return "a reply refused without a message";
        if (classes) return "a refused reply gave classes";
        return {};
    }
    const std::string written = vst3_host::write_reply(*reply);
    const auto again = vst3_host::read_reply(written);
    if (!again) return "a written reply does not read: " + again.error();
    if (!(*again == *reply)) return "a written reply reads differently";
    // The second writing is compared with the first, not with the input, whose layout may differ.
    if (vst3_host::write_reply(*again) != written) return "writing a reply is not stable";
    return {};
}

std::string check_bundle_identity(std::string_view bytes) {
    // One bundle for the whole run; each input replaces its identity file.
    static const temp_testing::TempFolder folder("bundle-identity-fuzz");
    // The folder is made on the first call and kept, so a failure to make it is reported for every
    // later input too.
    if (!folder.ok()) return "no temporary folder";
    const std::filesystem::path bundle = folder / "Keys.vst3";
    folder.write("Keys.vst3/Contents/Resources/build.json", bytes);
    const std::optional<std::string> product = vst3_host::read_bundle_product_id(bundle);
    // Finding no product id is a valid answer for any input, so only a returned id is examined.
    if (product) {
        if (!base::is_valid_utf8(*product)) return "a product id that is not UTF-8";
        if (bytes.find("tarsel.vst3-bundle.v1") == std::string_view::npos &&
            bytes.find("\\u") == std::string_view::npos) {
            return "a product id without the schema";
        }
    }
    // The file has not changed since the first read, so the answer must be the same, including
    // when there is none.
    if (vst3_host::read_bundle_product_id(bundle) != product) return "reading twice differs";
    return {};
}

std::string check_instance_state(std::string_view bytes) {
    // The input's lines: UID, component text, controller text.
    const std::size_t first = bytes.find('\n');
    const std::size_t second =
        first == std::string_view::npos ? first : bytes.find('\n', first + 1);
    vst3_host::InstanceState state;
    state.uid = std::string(bytes.substr(0, first));
    if (first != std::string_view::npos) {
        // For "A\nBB\nC" the newlines are at 1 and 4, so this takes two characters from 2, "BB".
        // Without a second newline the count becomes huge and `substr` cuts it at the end of the
        // input, giving the whole rest.
        state.component_base64 = std::string(bytes.substr(first + 1, second - first - 1));
    }
    // Further newlines are not split on; they stay in the controller text.
    if (second != std::string_view::npos)
        state.controller_base64 = std::string(bytes.substr(second + 1));
    static constexpr std::string_view kExpected = "0123456789ABCDEF0123456789ABCDEF";
    // The input's first line has to satisfy the decoder against this fixed UID before the stored
    // texts can be accepted.
    const auto blobs = vst3_host::decode_instance_state(kExpected, state);
    if (!blobs) {
        if (blobs.error().to_string().empty()) return "a refusal without a message";
        return {};
    }
    if (!blobs->component) return "an accepted state without component bytes";
    // The two sides are opposites when all is well, so equality is the fault: either bytes
    // appeared from an empty text, or a text was given and no bytes came back.
    if (blobs->controller.has_value() == state.controller_base64.empty()) {
        return "controller bytes do not follow the controller text";
    }
    // The span only views the bytes held by `blobs`, which has to outlive the encoding below.
    std::optional<std::span<const std::uint8_t>> controller;
    if (blobs->controller) controller = *blobs->controller;
    const vst3_host::InstanceState encoded =
        vst3_host::encode_instance_state(state.uid, *blobs->component, controller);
    // Only canonical Base64 is accepted, so writing gives the very texts read.
    if (encoded.component_base64 != state.component_base64 ||
        encoded.controller_base64 != state.controller_base64) {
        return "an accepted state encodes to other texts";
    }
    const auto again = vst3_host::decode_instance_state(kExpected, encoded);
    if (!again) return "an encoded state does not decode: " + again.error().to_string();
    if (!(*again == *blobs)) return "an encoded state decodes differently";
    return {};
}

}  // namespace fuzz_properties
