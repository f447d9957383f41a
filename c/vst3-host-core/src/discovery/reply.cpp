// Writing and strict reading of the probe child's reply documents. The
// reader follows nlohmann/json's SAX events with a stack of open containers,
// so each value lands in its field as it streams by; positions come from an
// input iterator that reports how far the tokenizer has read.
#include "vst3_host/discovery/reply.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

namespace vst3_host {
namespace {

using Json = nlohmann::json;

// ---------------------------------------------------------------- writing

void write_text(std::string& out, std::string_view text) {
    // Dumping the text as a JSON string value adds the quotes and escapes, so a quote or newline
    // in a name cannot break the document. The replace handler turns invalid UTF-8 into U+FFFD,
    // where the library's default handler would throw.
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The member name is copied without escaping, so it has to be a plain literal, as at the callers
// here. No comma is written; separators are up to the caller.
void write_member(std::string& out, std::string_view name, std::string_view text) {
    out += '"';
    out += name;
    out += "\":";
    write_text(out, text);
}

// The names written here must match kClassMembers, because the reader refuses a name it does not
// know.
void write_factory_class(std::string& out, const FactoryClass& cls) {
    out += '{';
    write_member(out, "uid", cls.uid);
    out += ',';
    write_member(out, "name", cls.name);
    out += ',';
    write_member(out, "vendor", cls.vendor);
    out += ',';
    write_member(out, "version", cls.version);
    out += ',';
    write_member(out, "sub_categories", cls.sub_categories);
    out += ',';
    // A missing id is written as an explicit null. The reader takes null and a left-out member
    // alike: both leave the optional without a value.
    if (cls.tarsel_product_id) {
        write_member(out, "tarsel_product_id", *cls.tarsel_product_id);
    } else {
        out += "\"tarsel_product_id\":null";
    }
    out += '}';
}

// The names must match kEntryMembers. Index 3, list -1, name "Pad", no category and not a user
// preset give {"index":3,"listId":-1,"name":"Pad","isUser":false}.
void write_preset_entry(std::string& out, const PresetEntry& entry) {
    out += fmt::format("{{\"index\":{},\"listId\":{},", entry.index, entry.list_id);
    write_member(out, "name", entry.name);
    // An empty category is left out instead of being written as "". The reader has it as an
    // optional member, so the entry still reads back.
    if (!entry.category.empty()) {
        out += ',';
        write_member(out, "category", entry.category);
    }
    // Both literals carry the closing brace of the entry, so isUser has to stay the last member
    // written.
    out += entry.user ? ",\"isUser\":true}" : ",\"isUser\":false}";
}

// Frame shared by both replies; write_ok appends just the value of "Ok". Version 1 with an empty
// class list gives {"version":1,"result":{"Ok":[]}}, and the error "x" gives
// {"version":1,"result":{"Err":"x"}}.
template <typename Ok, typename WriteOk>
std::string write_document(std::uint8_t version, const std::expected<Ok, std::string>& result,
                           WriteOk write_ok) {
    std::string out;
    out.reserve(128);
    out += fmt::format("{{\"version\":{},\"result\":{{", version);
    if (result) {
        out += "\"Ok\":";
        write_ok(out, *result);
    } else {
        write_member(out, "Err", result.error());
    }
    // This is a plain append and not a format string, so both braces are literal: the first closes
    // the result, the second the document.
    out += "}}";
    return out;
}

// ---------------------------------------------------------------- reading

// Hands the tokenizer one byte at a time and records how far it has read.
class TrackingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator(const char* at, const char** sink) : at_(at), sink_(sink) {}
    const char& operator*() const { return *at_; }
    TrackingIterator& operator++() {
        // Copies made by the parser share the sink, so it follows whichever copy advances. After n
        // characters it points at begin + n, which ReplyReader::read() turns back into a count.
        ++at_;
        *sink_ = at_;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }

  private:
    const char* at_;
    // Not owned. It points at the local read_to in read_document, which outlives the parse.
    const char** sink_;
};

// What an open container holds.
enum class Shape : std::uint8_t {
    Root,        // before the document
    Document,    // the reply object
    Result,      // the object with one member "Ok" or "Err"
    ClassArray,  // "Ok" of the probe reply
    Class,       // one FactoryClass
    Listing,     // "Ok" of the presets reply
    EntryArray,  // "presets"
    Entry,       // one PresetEntry
    Done,        // after the document
};

// One level of ReplyReader's stack. The key routes the next value to its field; in arrays it stays
// empty, because elements have no name.
struct Open {
    Shape shape;
    std::string key;         // the member whose value comes next
    // Bit i belongs to entry i of members_of(shape), so a table can hold at most 32 members. In a
    // Result the value 1 just says that "Ok" or "Err" was given.
    std::uint32_t seen = 0;  // bit per member already given
};

// A member of an object: its name and its bit in Open::seen.
struct Member {
    std::string_view name;
    // Checked when the object closes: a missing required member fails the document, a missing
    // optional one leaves the field at its default.
    bool required;
};

constexpr Member kDocumentMembers[] = {{"version", true}, {"result", true}};
// A member added to the writer also has to be added here and in class_member(), whose last branch
// takes whatever name was not matched before it.
constexpr Member kClassMembers[] = {
    {"uid", true},     {"name", true},           {"vendor", true},
    {"version", true}, {"sub_categories", true}, {"tarsel_product_id", false}};
constexpr Member kListingMembers[] = {{"presets", true}};
constexpr Member kEntryMembers[] = {
    {"index", true}, {"listId", true}, {"name", true}, {"category", false}, {"isUser", true}};

// Arrays and Result have no table and give an empty span. close() then finds nothing missing, and
// key() deals with Result before it asks for a table.
std::span<const Member> members_of(Shape shape) {
    switch (shape) {
        case Shape::Document:
            return kDocumentMembers;
        case Shape::Class:
            return kClassMembers;
        case Shape::Listing:
            return kListingMembers;
        case Shape::Entry:
            return kEntryMembers;
        default:
            return {};
    }
}

// A scalar event of the tokenizer.
struct Scalar {
    // The two integer kinds follow the library's events: a number without a minus sign arrives as
    // unsigned, one with it as signed. An integer too large for 64 bits arrives as Float.
    enum class Kind : std::uint8_t { Null, Bool, Unsigned, Negative, Float, String };
    Kind kind;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    // Set for String alone. It points at the tokenizer's own string, and text() moves out of it,
    // so it can be used once.
    std::string* text = nullptr;
};

std::string_view kind_text(Scalar::Kind kind) {
    switch (kind) {
        case Scalar::Kind::Null:
            return "null";
        case Scalar::Kind::Bool:
            return "a boolean";
        case Scalar::Kind::Unsigned:
        case Scalar::Kind::Negative:
            return "an integer";
        case Scalar::Kind::Float:
            return "a floating-point number";
        case Scalar::Kind::String:
            return "a string";
    }
    return "a value";
}

// Reads either reply. Code that touches the result sits under if constexpr, because the two "Ok"
// types share no members: one is a vector, the other holds a presets vector.
template <typename Document>
class ReplyReader {
  public:
    static constexpr bool kPresets = std::is_same_v<Document, PresetsReply>;

    ReplyReader(const char* begin, std::size_t size, const char** read_to)
        : begin_(begin), size_(size), read_to_(read_to) {}

    // SAX events.
    bool null() {
        lookahead_ = 0;
        return scalar(Scalar{Scalar::Kind::Null});
    }
    bool boolean(bool value) {
        lookahead_ = 0;
        Scalar s{Scalar::Kind::Bool};
        s.boolean = value;
        return scalar(s);
    }
    bool number_integer(std::int64_t value) {
        number_read();
        Scalar s{Scalar::Kind::Negative};
        s.negative_value = value;
        return scalar(s);
    }
    bool number_unsigned(std::uint64_t value) {
        number_read();
        Scalar s{Scalar::Kind::Unsigned};
        s.unsigned_value = value;
        return scalar(s);
    }
    // The value is dropped because no member takes a floating-point number. Even 1.0 for an
    // integer member ends as a type error in scalar().
    bool number_float(double, const std::string&) {
        number_read();
        return scalar(Scalar{Scalar::Kind::Float});
    }
    bool string(std::string& value) {
        lookahead_ = 0;
        Scalar s{Scalar::Kind::String};
        s.text = &value;
        return scalar(s);
    }
    bool binary(Json::binary_t&) { return fail("unexpected binary value"); }
    bool start_object(std::size_t) {
        lookahead_ = 0;
        return open(true);
    }
    bool start_array(std::size_t) {
        lookahead_ = 0;
        return open(false);
    }
    bool end_object() {
        lookahead_ = 0;
        return close();
    }
    bool end_array() {
        lookahead_ = 0;
        return close();
    }

    // Stores the name in the open object, so the value event that follows knows its target.
    // Unknown and repeated names stop the parse before their value is looked at.
    bool key(std::string& name) {
        lookahead_ = 0;
        Open& top = stack_.back();
        if (top.shape == Shape::Result) {
            // The two outcomes exclude each other, so any second member fails here, a repeated
            // "Ok" included.
            if (top.seen != 0) {
                return fail("the result holds more than one member");
            }
            if (name != "Ok" && name != "Err") {
                return fail(fmt::format("unknown result \"{}\", expected \"Ok\" or \"Err\"", name));
            }
            top.seen = 1;
            top.key = name;
            return true;
        }
        const auto members = members_of(top.shape);
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i].name == name) {
                if ((top.seen & (1u << i)) != 0) {
                    return fail(fmt::format("duplicate member \"{}\"", name));
                }
                top.seen |= 1u << i;
                top.key = name;
                return true;
            }
        }
        return fail(fmt::format("unknown member \"{}\"", name));
    }

    // Called by the library for malformed text, including extra bytes after the document. A
    // message without ": " in it is kept whole.
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) {
        // nlohmann's text starts "[json.exception.parse_error.101] parse error
        // at line 1, column 2: "; the position is stated again below.
        std::string_view what = error.what();
        if (const auto colon = what.find(": "); colon != std::string_view::npos) {
            what.remove_prefix(colon + 2);
        }
        // The tokenizer counts the end of the input as one character read.
        error_ = fmt::format("{} at {}", what, where(std::min(position, size_)));
        return false;
    }

    // Call once, after the parse, since it moves the error or the document out. A partly filled
    // document is dropped when the parse failed.
    std::expected<Document, std::string> finish(bool parsed) {
        if (!parsed) {
            if (error_.empty()) {
                error_ = fmt::format("invalid document at {}", where(read()));
            }
            return std::unexpected(std::move(error_));
        }
        return std::move(document_);
    }

  private:
    std::size_t read() const { return static_cast<std::size_t>(*read_to_ - begin_ - lookahead_); }

    // A number ends where the tokenizer meets the first character after it,
    // which it has read by then; positions leave that character out until
    // the next token.
    void number_read() {
        // In {"a":1, the event for 1 comes with 7 bytes read and the comma last, so lookahead_
        // becomes 1 and the position 6. When the number ends the input, its own last digit is the
        // last byte read and nothing is taken off.
        const std::size_t at = static_cast<std::size_t>(*read_to_ - begin_);
        const char last = at > 0 ? begin_[at - 1] : '0';
        const bool in_number = (last >= '0' && last <= '9') || last == '.' || last == 'e' ||
                               last == 'E' || last == '+' || last == '-';
        lookahead_ = in_number ? 0 : 1;
    }

    // "line L column C" of the byte position: lines counted from 1, the
    // column being the number of bytes read on that line.
    std::string where(std::size_t position) const {
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < position; ++i) {
            if (begin_[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        return fmt::format("line {} column {}", line, position - line_start);
    }

    // Keeps the first reason given. The false it returns makes the library stop parsing, so
    // handlers can return it directly.
    bool fail(std::string reason) {
        if (error_.empty()) {
            error_ = fmt::format("{} at {}", reason, where(read()));
        }
        return false;
    }

    bool expected(std::string_view what, Scalar::Kind found) {
        return fail(fmt::format("invalid type: {}, expected {}", kind_text(found), what));
    }

    bool text(Scalar& v, std::string& out) {
        if (v.kind != Scalar::Kind::String) {
            return expected("a string", v.kind);
        }
        // The library lets a SAX handler move from the string it passes, so the characters need
        // not be copied.
        out = std::move(*v.text);
        return true;
    }

    // The shape of a container that starts as the value of the current
    // member, or none when a container is not allowed there.
    std::optional<Shape> child_shape(bool object) {
        // Class and Entry fall to the default because their members are all scalars. Nesting
        // therefore has a fixed limit, and stack_ holds six levels at most, for an entry of a
        // presets reply.
        const Open& top = stack_.back();
        switch (top.shape) {
            case Shape::Root:
                if (object) return Shape::Document;
                break;
            case Shape::Document:
                if (top.key == "result" && object) return Shape::Result;
                break;
            case Shape::Result:
                if (top.key == "Ok") {
                    // The same "Ok" opens an object in the presets reply and an array in the probe
                    // reply.
                    if constexpr (kPresets) {
                        if (object) return Shape::Listing;
                    } else {
                        if (!object) return Shape::ClassArray;
                    }
                }
                break;
            case Shape::ClassArray:
                if (object) return Shape::Class;
                break;
            case Shape::Listing:
                if (!object) return Shape::EntryArray;
                break;
            case Shape::EntryArray:
                if (object) return Shape::Entry;
                break;
            default:
                break;
        }
        fail(fmt::format("invalid type: {}, expected {}", object ? "an object" : "an array",
                         expected_value()));
        return std::nullopt;
    }

    // What the current position takes, for messages.
    std::string_view expected_value() const {
        // Only words the messages. What is accepted is decided by child_shape() and scalar(), so a
        // change there needs the matching change here.
        const Open& top = stack_.back();
        switch (top.shape) {
            case Shape::Root:
                return "the reply object";
            case Shape::Document:
                return top.key == "version" ? "an integer 0..255" : "an object";
            case Shape::Result:
                if (top.key == "Err") return "a string";
                return kPresets ? "an object" : "an array";
            case Shape::ClassArray:
            case Shape::EntryArray:
                return "an object";
            case Shape::Listing:
                return "an array";
            case Shape::Class:
                return top.key == "tarsel_product_id" ? "a string or null" : "a string";
            case Shape::Entry:
                if (top.key == "index") return "an unsigned 64-bit integer";
                if (top.key == "listId") return "a signed 32-bit integer";
                if (top.key == "isUser") return "a boolean";
                return "a string";
            case Shape::Done:
                break;
        }
        return "the end of the document";
    }

    // Makes the storage before the content arrives: an "Ok" value for the outer container, then a
    // new last element for each class or entry, which scalar() fills through back().
    bool open(bool object) {
        const std::optional<Shape> shape = child_shape(object);
        if (!shape) {
            return false;
        }
        switch (*shape) {
            case Shape::ClassArray:
                // Runs for an empty array too, so [] yields an empty list. The emplace_back for a
                // class relies on this value being in place.
                if constexpr (!kPresets) document_.result.emplace();
                break;
            case Shape::Listing:
                if constexpr (kPresets) document_.result.emplace();
                break;
            case Shape::Class:
                if constexpr (!kPresets) document_.result->emplace_back();
                break;
            case Shape::Entry:
                if constexpr (kPresets) document_.result->presets.emplace_back();
                break;
            default:
                break;
        }
        // This can move the stack's elements, so a reference to the old top must not be used after
        // it.
        stack_.push_back(Open{*shape, {}, 0});
        return true;
    }

    // The container is taken off before the checks, so stack_.back() is its parent from here on.
    // Arrays have no member table and pass straight through.
    bool close() {
        const Open top = std::move(stack_.back());
        stack_.pop_back();
        const auto members = members_of(top.shape);
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i].required && (top.seen & (1u << i)) == 0) {
                return fail(fmt::format("missing member \"{}\"", members[i].name));
            }
        }
        // Result has no table in members_of(), so its one required member is checked by hand.
        if (top.shape == Shape::Result && top.seen == 0) {
            return fail("the result holds no member, expected \"Ok\" or \"Err\"");
        }
        if (top.shape == Shape::Document) {
            // The document object sits directly on the Root entry, so that is the level marked
            // here.
            stack_.back().shape = Shape::Done;
        }
        return true;
    }

    // A scalar that fits no case leaves the switch and gets the common type error. That covers a
    // bare value at the top, scalars inside arrays and a scalar given for "Ok".
    bool scalar(Scalar v) {
        Open& top = stack_.back();
        switch (top.shape) {
            case Shape::Document:
                if (top.key == "version") {
                    // The range is tested before the cast, which would otherwise wrap 256 to 0. So
                    // 256 and -1 are range errors, while "1" in quotes is a type error.
                    if (v.kind == Scalar::Kind::Unsigned && v.unsigned_value <= 255) {
                        document_.version = static_cast<std::uint8_t>(v.unsigned_value);
                        return true;
                    }
                    if (v.kind == Scalar::Kind::Unsigned || v.kind == Scalar::Kind::Negative) {
                        return fail("version out of range 0..255");
                    }
                    return expected("an integer 0..255", v.kind);
                }
                break;
            case Shape::Result:
                if (top.key == "Err") {
                    std::string message;
                    if (!text(v, message)) return false;
                    document_.result = std::unexpected(std::move(message));
                    return true;
                }
                break;
            case Shape::Class:
                if constexpr (!kPresets) {
                    // The last element is the one open() added for this object, and no other can
                    // be added before the object closes.
                    return class_member(top.key, v, document_.result->back());
                }
                break;
            case Shape::Entry:
                if constexpr (kPresets) {
                    return entry_member(top.key, v, document_.result->presets.back());
                }
                break;
            default:
                break;
        }
        return expected(expected_value(), v.kind);
    }

    // key() has already refused names outside kClassMembers, so what is left after the comparisons
    // is the optional id, the one member that may be null.
    bool class_member(const std::string& key, Scalar& v, FactoryClass& cls) {
        if (key == "uid") return text(v, cls.uid);
        if (key == "name") return text(v, cls.name);
        if (key == "vendor") return text(v, cls.vendor);
        if (key == "version") return text(v, cls.version);
        if (key == "sub_categories") return text(v, cls.sub_categories);
        if (v.kind == Scalar::Kind::Null) {
            cls.tarsel_product_id.reset();
            return true;
        }
        // emplace() makes an empty string for text() to fill. On a wrong type that string stays
        // behind, but finish() then drops the whole document.
        return text(v, cls.tarsel_product_id.emplace());
    }

    bool entry_member(const std::string& key, Scalar& v, PresetEntry& entry) {
        if (key == "index") {
            // 18446744073709551615 is accepted. One more no longer fits 64 bits, arrives as Float
            // and gets the type error, not the range error.
            if (v.kind == Scalar::Kind::Unsigned) {
                entry.index = v.unsigned_value;
                return true;
            }
            if (v.kind == Scalar::Kind::Negative) return fail("index out of range");
            return expected("an unsigned 64-bit integer", v.kind);
        }
        if (key == "listId") {
            constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
            constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
            // The range is tested in two halves, one per integer kind: 2147483647 passes here and
            // -2147483648 passes below, while 2147483648 falls through to the range error.
            if (v.kind == Scalar::Kind::Unsigned && v.unsigned_value <= kMax) {
                entry.list_id = static_cast<std::int32_t>(v.unsigned_value);
                return true;
            }
            if (v.kind == Scalar::Kind::Negative && v.negative_value >= kMin) {
                entry.list_id = static_cast<std::int32_t>(v.negative_value);
                return true;
            }
            if (v.kind == Scalar::Kind::Unsigned || v.kind == Scalar::Kind::Negative) {
                return fail("listId out of range");
            }
            return expected("a signed 32-bit integer", v.kind);
        }
        if (key == "isUser") {
            if (v.kind != Scalar::Kind::Bool) return expected("a boolean", v.kind);
            entry.user = v.boolean;
            return true;
        }
        if (key == "name") return text(v, entry.name);
        return text(v, entry.category);
    }

    const char* begin_;
    std::size_t size_;
    const char** read_to_;
    // Bytes read beyond the current token: 1 after a number that another character follows,
    // otherwise 0.
    std::size_t lookahead_ = 0;
    // The Root entry gives back() something to return from the first event on. close() pops just
    // what open() pushed, so Root stays.
    std::vector<Open> stack_{Open{Shape::Root, {}, 0}};
    Document document_{};
    std::string error_;
};

template <typename Document>
std::expected<Document, std::string> read_document(std::string_view bytes) {
    // Starts at the first byte, so positions count from 0 before anything is read.
    const char* read_to = bytes.data();
    ReplyReader<Document> reader(bytes.data(), bytes.size(), &read_to);
    const TrackingIterator first(bytes.data(), &read_to);
    const TrackingIterator last(bytes.data() + bytes.size(), &read_to);
    bool parsed = false;
    try {
        // The final true makes the parse strict: anything but white space after the document is an
        // error.
        parsed = Json::sax_parse(first, last, &reader, Json::input_format_t::json, true);
    } catch (const std::exception& error) {
        // Only memory can run out here; the SAX reader itself never throws.
        return std::unexpected(std::string(error.what()));
    }
    return reader.finish(parsed);
}

}  // namespace

std::string write_reply(const Reply& reply) {
    return write_document(reply.version, reply.result,
                          [](std::string& out, const std::vector<FactoryClass>& classes) {
                              out += '[';
                              for (std::size_t i = 0; i < classes.size(); ++i) {
                                  // The comma goes before each element but the first, so an empty
                                  // list gives [].
                                  if (i > 0) out += ',';
                                  write_factory_class(out, classes[i]);
                              }
                              out += ']';
                          });
}

std::string write_presets_reply(const PresetsReply& reply) {
    return write_document(reply.version, reply.result,
                          [](std::string& out, const PresetListing& listing) {
                              // The list is wrapped in an object here, which the reader tracks as
                              // Shape::Listing with "presets" as its one member.
                              out += "{\"presets\":[";
                              for (std::size_t i = 0; i < listing.presets.size(); ++i) {
                                  if (i > 0) out += ',';
                                  write_preset_entry(out, listing.presets[i]);
                              }
                              out += "]}";
                          });
}

// Checks syntax, member names and types. Any version from 0 to 255 is returned as read; the caller
// decides whether it supports it.
std::expected<Reply, std::string> read_reply(std::string_view bytes) {
    return read_document<Reply>(bytes);
}

std::expected<PresetsReply, std::string> read_presets_reply(std::string_view bytes) {
    return read_document<PresetsReply>(bytes);
}

}  // namespace vst3_host
