/*
 * Checks performance documents and turns them into JSON text for files. A file is either a bare
 * document or an envelope that holds the document together with the state of an inserted
 * processor. Saving checks the document, writes it and wraps it if there is an insert; loading
 * tries the bare form first, then the envelope, and puts the latter through the same encoding
 * checks as saving. The Writer class places commas and escapes, and the write functions set the
 * order of members.
 */
#include "player/session/document_file.hpp"

#include <array>
#include <cmath>

#include "../internal/text.hpp"
#include "base/base64.hpp"
#include "base/display.hpp"
#include "base/text.hpp"
#include "names.hpp"
#include "player/chart/grid.hpp"

namespace player {

// ---------------------------------------------------------------- checks

std::expected<void, Error> check_document(const Document& document, const PlayerProfile& profile) {
    // The level test is written so that NaN fails it.
    if (document.version != kDocumentVersion || document.role != profile.role ||
        !(document.level >= 0.0f && document.level <= 1.0f)) {
        return std::unexpected(Error::of(Error::Kind::IncompatiblePerformance));
    }
    for (const Settings& take : document.takes) {
        // Runs before the chart is parsed, so the parser gets a chart within the size limit and a
        // tempo in range.
        if (!settings_are_valid(take, profile)) {
            return std::unexpected(Error::of(Error::Kind::InvalidControls));
        }
        const auto song = parse_chord_chart(take.chart, take.bpm);
        if (!song) return std::unexpected(song.error());
        // Integer division drops a partial last beat, so a variation has to end within the whole
        // beats of the chart.
        const std::uint64_t beats = song->length_ticks / song->ticks_per_quarter;
        for (const Variation& v : take.variations) {
            if (!(v.beats.first < v.beats.end && v.beats.end <= beats)) {
                return std::unexpected(Error::of(Error::Kind::RegionOutsideChart));
            }
        }
    }
    return {};
}

namespace {

// Standard Base64 with its padding and zero unused bits; nothing is kept of
// the decoded bytes.
bool is_strict_base64(std::string_view text) {
    return base::check_base64(text).has_value();
}

// Accepts exactly 32 digits from 0 to 9 and a to f. Upper case is refused, which leaves one
// spelling per id.
bool is_lower_hex_uid(std::string_view uid) {
    if (uid.size() != 32) return false;
    for (const char c : uid) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

// The limit covers both Base64 texts together, counted in encoded characters. The name must hold
// more than white space, while the vendor may be empty.
bool check_insert_state(const InsertState& insert, std::size_t limit) {
    if (!is_lower_hex_uid(insert.uid)) return false;
    if (insert.name.size() > 256 || !internal::is_free_of_control_characters(insert.name) ||
        base::trim_unicode(insert.name).empty()) {
        return false;
    }
    if (insert.vendor.size() > 256 || !internal::is_free_of_control_characters(insert.vendor)) {
        return false;
    }
    // Compares with what is left instead of adding the sizes, which could overflow. With a limit
    // of 100 and 60 characters of component, 50 of controller exceed the remaining 40. The first
    // test keeps the subtraction from going below zero.
    if (insert.component_base64.size() > limit ||
        insert.controller_base64.size() > limit - insert.component_base64.size()) {
        return false;
    }
    return is_strict_base64(insert.component_base64) && is_strict_base64(insert.controller_base64);
}

// ---------------------------------------------------------------- writer

namespace {

// Compact JSON into one growing buffer, members in declaration order.
class Writer {
  public:
    Writer() { out_.reserve(128); }

    // value_start must run before first_ is set, because the comma in front of the brace belongs
    // to the enclosing container.
    void open_object() {
        value_start();
        out_ += '{';
        first_ = true;
    }
    void close_object() {
        out_ += '}';
        // The closed container was itself a value in its parent, so the next sibling there needs a
        // comma. That is why one flag is enough and no stack is kept.
        first_ = false;
    }
    void open_array() {
        value_start();
        out_ += '[';
        first_ = true;
    }
    void close_array() {
        out_ += ']';
        first_ = false;
    }
    // Writes the name without escaping, so it must be plain text without quotes or backslashes. A
    // value has to follow at once; after_key_ tells value_start to leave out the comma.
    void key(std::string_view name) {
        if (!first_) out_ += ',';
        out_ += '"';
        out_ += name;
        out_ += "\":";
        after_key_ = true;
    }
    void uint(std::uint64_t v) {
        value_start();
        out_ += std::to_string(v);
    }
    void sint(std::int64_t v) {
        value_start();
        out_ += std::to_string(v);
    }
    void boolean(bool v) {
        value_start();
        out_ += v ? "true" : "false";
    }
    void null() {
        value_start();
        out_ += "null";
    }
    // The shortest decimal that reads back as the same 32-bit value, in
    // plain (never exponent) notation, with ".0" on whole numbers: 0.85,
    // 1.0, -0.0. Tiny values therefore take their long plain form: the
    // smallest subnormal is written as "0.", 44 zeros and "1", which
    // reads back bit-exactly.
    void number(float v) {
        // JSON has no form for NaN or infinity, so these become null. A checked document holds
        // neither.
        if (!std::isfinite(v)) return null();
        value_start();
        const std::string text = base::display_float(v);
        out_ += text;
        if (text.find('.') == std::string::npos) out_ += ".0";
    }
    // False when the text is not UTF-8: such a file could not be read back.
    bool string(std::string_view text) {
        // Tested before anything is written, so a refused text adds nothing. A key already written
        // is then left without a value, and the caller has to give up the whole output.
        if (!base::is_valid_utf8(text)) return false;
        value_start();
        out_ += '"';
        // Works byte by byte. The bytes of longer UTF-8 sequences are 0x80 or above, so they match
        // none of the cases and pass through unchanged.
        for (const char c : text) {
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                default:
                    // The cast matters where char is signed: without it, bytes from 0x80 would be
                    // negative and be taken for control characters.
                    if (static_cast<unsigned char>(c) < 0x20) {
                        static constexpr char kHex[] = "0123456789abcdef";
                        out_ += "\\u00";
                        out_ += kHex[static_cast<unsigned char>(c) >> 4];
                        out_ += kHex[static_cast<unsigned char>(c) & 0x0F];
                    } else {
                        out_ += c;
                    }
            }
        }
        out_ += '"';
        return true;
    }
    // An already written value.
    void raw(std::string_view json) {
        // Adds the text unchecked, with the same comma rule as other values. It must be one
        // complete JSON value.
        value_start();
        out_ += json;
    }

    // Moves the buffer out, so the writer is finished after this call.
    std::string take() { return std::move(out_); }

  private:
    // Runs before each value. In an array of 1 and 2, the first call finds first_ set and adds
    // nothing, the second adds the comma. After a key the comma was already placed in front of the
    // key.
    void value_start() {
        if (!after_key_ && !first_) out_ += ',';
        after_key_ = false;
        first_ = false;
    }

    std::string out_;
    bool first_ = true;       // nothing written yet in the open container
    bool after_key_ = false;  // a member's key was just written
};

// The patch takes one of three forms: an object with a factory name, an object with the user
// digest as an array of numbers, or the plain string "direct". A false result leaves the JSON
// unfinished, to be thrown away.
bool write_sound(Writer& w, const Sound& sound) {
    w.open_object();
    w.key("patch");
    if (const auto* factory = std::get_if<ProgramDescriptor::Factory>(&sound.patch.value)) {
        w.open_object();
        w.key("factory");
        if (!w.string(factory->name)) return false;
        w.close_object();
    } else if (const auto* user = std::get_if<ProgramDescriptor::User>(&sound.patch.value)) {
        w.open_object();
        w.key("user");
        w.open_array();
        for (const std::uint8_t b : user->digest) w.uint(b);
        w.close_array();
        w.close_object();
    } else {
        // The result can be ignored, as this fixed ASCII text is valid UTF-8.
        w.string("direct");
    }
    w.key("bypass");
    w.boolean(sound.bypass);
    w.key("kit");
    w.open_object();
    w.key("channels");
    w.open_array();
    // Channels carry no name in the file; their position in the array identifies them.
    for (const Channel& c : sound.kit.channels) {
        w.open_object();
        w.key("db");
        w.sint(c.db);
        w.key("pan");
        w.sint(c.pan);
        w.key("mute");
        w.boolean(c.mute);
        w.key("solo");
        w.boolean(c.solo);
        w.close_object();
    }
    w.close_array();
    w.close_object();
    w.close_object();
    return true;
}

// Fails when the hand or style has no name to write, or when a text is not UTF-8. Optional members
// are left out instead of being written as null.
bool write_settings(Writer& w, const Settings& s) {
    const auto hand = internal::hand_name(s.hand);
    if (!hand) return false;
    w.open_object();
    w.key("chart");
    if (!w.string(s.chart)) return false;
    w.key("bpm");
    w.uint(s.bpm);
    w.key("scene");
    w.uint(s.scene);
    // No style member means that the take follows its scene.
    if (s.style) {
        const std::string_view style = arranger::style_kind_serialization_name(*s.style);
        if (style.empty()) return false;
        w.key("style");
        w.string(style);
    }
    w.key("density");
    w.number(s.density);
    w.key("effort");
    w.number(s.effort);
    w.key("hand");
    w.string(*hand);
    w.key("shaping");
    w.open_object();
    w.key("balance");
    w.number(s.shaping.balance);
    w.key("ring");
    w.number(s.shaping.ring);
    w.close_object();
    // Left out while nothing differs from the default, which keeps ordinary files short.
    if (!sound_is_default(s.sound)) {
        w.key("sound");
        if (!write_sound(w, s.sound)) return false;
    }
    w.key("take");
    w.uint(s.take);
    // An empty list is left out too. The order is kept, as edit_beat_regions takes the last entry
    // for the newest.
    if (!s.variations.empty()) {
        w.key("variations");
        w.open_array();
        for (const Variation& v : s.variations) {
            w.open_object();
            w.key("beats");
            w.open_object();
            w.key("first");
            w.uint(v.beats.first);
            w.key("end");
            w.uint(v.beats.end);
            w.close_object();
            w.key("take");
            w.uint(v.take);
            w.close_object();
        }
        w.close_array();
    }
    w.close_object();
    return true;
}

// Writes without checking ranges, so callers should run check_document first. Any failure in a
// take abandons the partly filled writer and returns nothing.
std::optional<std::string> write_document(const Document& d) {
    const auto role = internal::role_name(d.role);
    if (!role) return std::nullopt;
    Writer w;
    w.open_object();
    w.key("version");
    w.uint(d.version);
    w.key("role");
    w.string(*role);
    w.key("takes");
    w.open_array();
    for (const Settings& take : d.takes) {
        if (!write_settings(w, take)) return std::nullopt;
    }
    w.close_array();
    w.key("alternate");
    w.boolean(d.alternate);
    w.key("level");
    w.number(d.level);
    w.key("follow");
    w.boolean(d.follow);
    w.close_object();
    return w.take();
}

// Joins a finished document with the insert's state. It does not check the insert beyond the UTF-8
// test of its texts; encode_file_document does that before saving.
std::optional<std::string> write_envelope(std::string_view document_json,
                                          const InsertState& insert) {
    Writer w;
    w.open_object();
    w.key("version");
    w.uint(kEnvelopeVersion);
    w.key("performance");
    // The document goes in as a nested object, not as an escaped string, so it is not parsed or
    // written a second time.
    w.raw(document_json);
    w.key("insert");
    w.open_object();
    w.key("uid");
    if (!w.string(insert.uid)) return std::nullopt;
    w.key("name");
    if (!w.string(insert.name)) return std::nullopt;
    w.key("vendor");
    if (!w.string(insert.vendor)) return std::nullopt;
    w.key("bypassed");
    w.boolean(insert.bypassed);
    w.key("componentBase64");
    if (!w.string(insert.component_base64)) return std::nullopt;
    w.key("controllerBase64");
    if (!w.string(insert.controller_base64)) return std::nullopt;
    w.close_object();
    w.close_object();
    return w.take();
}

}  // namespace

// The way to document text that is checked first; encode_file_document goes through it as well.
std::expected<std::string, Error> encode_document(const Document& document,
                                                  const PlayerProfile& profile) {
    if (auto checked = check_document(document, profile); !checked) {
        return std::unexpected(checked.error());
    }
    // A checked document holds only names from the tables and charts that
    // read as chords, so writing cannot fail; refuse rather than write a
    // file that could not be opened again.
    auto json = write_document(document);
    if (!json) return std::unexpected(Error::invalid_performance_file());
    return std::move(*json);
}

// Returns the JSON of the document alone. The insert is checked here but not written, so that
// saving and loading apply the same rules to it.
std::expected<std::string, Error> encode_file_document(const Document& document,
                                                       const std::optional<InsertState>& insert,
                                                       const PlayerProfile& profile) {
    auto json = encode_document(document, profile);
    if (!json) return json;
    if (json->size() > kDocumentByteLimit) {
        return std::unexpected(Error::of(Error::Kind::PerformanceTooLarge));
    }
    // A drum performance may not carry an insert at all, however valid its state is.
    if (insert && (profile.role == Role::drums || !check_insert_state(*insert, kFileByteLimit))) {
        return std::unexpected(Error::of(Error::Kind::InvalidProcessorData));
    }
    return json;
}

std::expected<std::string, Error> encode_envelope(std::string_view document_json,
                                                  const InsertState& insert) {
    auto json = write_envelope(document_json, insert);
    if (!json) return std::unexpected(Error::invalid_performance_file());
    return std::move(*json);
}

// ---------------------------------------------------------------- files

std::expected<LoadedPerformance, Error> load_performance_file(std::string_view bytes,
                                                              const PlayerProfile& profile) {
    // The size is tested before any decoding, so an oversized file costs no parsing.
    if (bytes.size() > kFileByteLimit) return std::unexpected(Error::of(Error::Kind::FileTooLarge));
    // A bare document has the smaller limit, so anything longer can only be an envelope.
    if (bytes.size() <= kDocumentByteLimit) {
        // A bare document that fails here is tried as an envelope; its own
        // error is dropped.
        if (auto document = decode_document(bytes);
            document && check_document(*document, profile)) {
            return LoadedPerformance{std::move(*document), std::nullopt};
        }
    }
    auto envelope = decode_envelope(bytes);
    if (!envelope) return std::unexpected(Error::invalid_performance_file());
    // An envelope that decodes but has another version gets its own error, apart from that for
    // unreadable data.
    if (envelope->version != kEnvelopeVersion) {
        return std::unexpected(Error::of(Error::Kind::IncompatiblePerformanceFile));
    }
    // Encoded only for the checks, and the text is dropped. What loads from an envelope has thus
    // passed the document check, the document size limit and the insert rules.
    if (auto encoded = encode_file_document(envelope->performance, envelope->insert, profile);
        !encoded) {
        return std::unexpected(encoded.error());
    }
    return LoadedPerformance{std::move(envelope->performance), std::move(envelope->insert)};
}

// Without an insert the file is the bare document; with one it is the envelope around it. The text
// is returned, and writing it to disk is up to the caller.
std::expected<std::string, Error> save_performance_file(const Document& document,
                                                        const std::optional<InsertState>& insert,
                                                        const PlayerProfile& profile) {
    auto json = encode_file_document(document, insert, profile);
    // Covers two cases: an error is passed on, and a document without an insert is already
    // complete.
    if (!json || !insert) return json;
    auto envelope = encode_envelope(*json, *insert);
    if (!envelope) return envelope;
    // Needed although the parts were checked: the limit on the Base64 texts leaves out the
    // document, the names and the JSON around them, so the sum can still be too large.
    if (envelope->size() > kFileByteLimit) {
        return std::unexpected(Error::of(Error::Kind::FileTooLarge));
    }
    return std::move(*envelope);
}

}  // namespace player
