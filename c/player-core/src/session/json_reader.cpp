// The strict reader of performance files. nlohmann/json's SAX parser
// tokenises; a stack of frames, one per open container, reads each object
// into its value as it streams by, so a hostile file costs no more memory
// than its own size and its nesting is bounded before it can grow.
#include <locale.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "names.hpp"
#include "player/session/document_file.hpp"

namespace player {
namespace {

using Json = nlohmann::json;

// One scalar token of the text.
struct Scalar {
    // The sign splits integers into two kinds, so that Unsigned can use the full 64-bit unsigned
    // range and Negative the signed one. The kind says which of the fields below holds the value;
    // the others keep their defaults.
    enum class Kind : std::uint8_t { Null, Bool, Unsigned, Negative, Float, String };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    bool minus_zero = false;  // Unsigned 0 written as "-0"
    double real = 0.0;
    // A view into text that the parser owns, so it must be used before the callback that carries
    // the scalar returns.
    std::string_view token;       // Float: the number as written
    std::string* text = nullptr;  // String: decoded, may be moved from
};

// Keeps the reason why the text was refused. One Reader is shared by the frames of one parse and
// outlives them.
class Reader {
  public:
    // Only the first reason is kept, since it lies nearest to the cause. The result is false so
    // that a caller can write "return r.fail(...)", and that false travels back through Sax to
    // stop the parser.
    bool fail(std::string reason) {
        if (reason_.empty()) reason_ = std::move(reason);
        return false;
    }
    const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
};

// Reads the values of one open container (or of the whole text, at the
// root). Keys and values arrive in text order; a nested container gets a
// frame of its own.
class Frame {
  public:
    // Frames are owned and deleted through FramePtr, which is a pointer to this base, so the
    // destructor has to be virtual.
    virtual ~Frame() = default;
    // The default serves the array frames and the root, for which the parser reports no keys. A
    // frame that reads an object must override it.
    virtual bool key(Reader& r, std::string& /*name*/) { return r.fail("unexpected member"); }
    virtual bool value(Reader& r, Scalar& v) = 0;
    // Returns the frame that will read the nested container, or null to refuse it. Whoever returns
    // null must first have recorded a reason, which is what refuse() does.
    virtual std::unique_ptr<Frame> object(Reader& r) = 0;
    virtual std::unique_ptr<Frame> array(Reader& r) = 0;
    // Runs when the container closes, while the frame still exists. Checks that need the whole
    // container, such as missing members or too few elements, belong here.
    virtual bool end(Reader& /*r*/) { return true; }
};

using FramePtr = std::unique_ptr<Frame>;

// The counterpart of Reader::fail for functions that return a frame: it records the reason and
// gives the null that Sax::push turns into a stop.
FramePtr refuse(Reader& r, std::string reason) {
    r.fail(std::move(reason));
    return nullptr;
}

// The value of a member that the object does not know and skips.
class SkipFrame final : public Frame {
  public:
    // Nothing inside a skipped value is compared, so repeated names are accepted there. The parser
    // still checks the syntax, and nested containers get frames of their own, so they count
    // towards the depth limit.
    bool key(Reader&, std::string&) override { return true; }
    bool value(Reader&, Scalar&) override { return true; }
    FramePtr object(Reader&) override { return std::make_unique<SkipFrame>(); }
    FramePtr array(Reader&) override { return std::make_unique<SkipFrame>(); }
};

// ---------------------------------------------------------------- scalars

template <typename T>
bool read_unsigned(Reader& r, const Scalar& v, T& out) {
    // The limit comes from the target type: for an 8-bit target 255 is stored and 256 is out of
    // range. The test comes before the cast, which would otherwise wrap silently.
    if (v.kind == Scalar::Kind::Unsigned && v.unsigned_value <= std::numeric_limits<T>::max()) {
        out = static_cast<T>(v.unsigned_value);
        return true;
    }
    if (v.kind == Scalar::Kind::Unsigned || v.kind == Scalar::Kind::Negative) {
        return r.fail("integer out of range");
    }
    // A number written with a fraction or an exponent is of kind Float and ends here, even when
    // its value is whole: 120.0 or 1e2 is no integer to this reader.
    return r.fail("expected an integer");
}

bool read_int8(Reader& r, const Scalar& v, std::int8_t& out) {
    // Each kind needs only one bound, because Unsigned is never below zero and Negative is never
    // above -1. So 127 and -128 pass, while 128 and -129 are out of range.
    if (v.kind == Scalar::Kind::Unsigned && v.unsigned_value <= 127) {
        out = static_cast<std::int8_t>(v.unsigned_value);
        return true;
    }
    if (v.kind == Scalar::Kind::Negative && v.negative_value >= -128) {
        out = static_cast<std::int8_t>(v.negative_value);
        return true;
    }
    if (v.kind == Scalar::Kind::Unsigned || v.kind == Scalar::Kind::Negative) {
        return r.fail("integer out of range");
    }
    return r.fail("expected an integer");
}

// A number token read straight into a 32-bit float: one rounding. Beyond
// the float's range it is infinity (overflow) or zero (underflow), as the
// nearest float would be.
bool read_float(Reader& r, const Scalar& v, float& out) {
    switch (v.kind) {
        case Scalar::Kind::Unsigned:
            // An integer zero has no sign, so the flag set in Sax::number_integer is what lets
            // "-0" become -0.0f.
            out = v.minus_zero ? -0.0f : static_cast<float>(v.unsigned_value);
            return true;
        case Scalar::Kind::Negative:
            out = static_cast<float>(v.negative_value);
            return true;
        case Scalar::Kind::Float: {
            const char* first = v.token.data();
            const char* last = first + v.token.size();
            float value = 0.0f;
            // Reads the original digits instead of narrowing v.real, which has already been
            // rounded to a double and would be rounded a second time. from_chars also ignores the
            // process locale.
            const auto [end, ec] = std::from_chars(first, last, value);
            // This holds for out-of-range numbers too: from_chars still moves its end pointer past
            // the whole number when the value does not fit.
            if (end != last) return r.fail("malformed number");
            if (ec == std::errc::result_out_of_range) {
                // from_chars reports overflow and underflow with the same code and leaves the
                // value unset, so the double decides between them. 1e39 is at least 1 and becomes
                // infinity; 1e-60 is below 1 and becomes zero.
                value = std::fabs(v.real) >= 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
                // The magnitude was chosen without a sign. Negating it gives -infinity for -1e39
                // and -0.0 for -1e-60.
                if (v.token.starts_with('-')) value = -value;
            } else if (ec != std::errc()) {
                return r.fail("malformed number");
            }
            out = value;
            return true;
        }
        default:
            return r.fail("expected a number");
    }
}

bool read_bool(Reader& r, const Scalar& v, bool& out) {
    if (v.kind != Scalar::Kind::Bool) return r.fail("expected a boolean");
    out = v.boolean;
    return true;
}

bool read_string(Reader& r, Scalar& v, std::string& out) {
    if (v.kind != Scalar::Kind::String) return r.fail("expected a string");
    // Takes over the parser's string without a copy. The scalar's text must not be read again
    // afterwards.
    out = std::move(*v.text);
    return true;
}

// ---------------------------------------------------------------- objects

// An object of named members. Each member may come once, in any order; an
// unknown member is refused, or skipped where the object allows it.
class ObjectFrame : public Frame {
  public:
    // The names are not copied, so the array behind the span must outlive the frame; the
    // subclasses pass static arrays. A position in that array is the member number used
    // throughout, and seen_ has room for 32 of them.
    ObjectFrame(std::span<const std::string_view> names, bool skip_unknown)
        : names_(names), skip_unknown_(skip_unknown) {}

    bool key(Reader& r, std::string& name) final {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i] != name) continue;
            // A repeated member is refused instead of letting the later value replace the earlier
            // one.
            if (has(i)) return r.fail("duplicate member " + name);
            // The bit is set when the key arrives, before its value. In SettingsFrame, for
            // example, "hand" has position 6, so bit 6 (value 64) is set and current_ becomes 6
            // for the value that follows.
            seen_ |= 1u << i;
            current_ = i;
            return true;
        }
        if (!skip_unknown_) return r.fail("unknown member " + name);
        // Skipped names have no bit in seen_, so they are remembered by text to make the duplicate
        // rule hold for them as well.
        if (!unknown_.insert(name).second) return r.fail("duplicate member " + name);
        current_ = kSkipped;
        return true;
    }
    bool value(Reader& r, Scalar& v) final {
        // The parser reports a key before its value, so current_ names the member that this value
        // belongs to. The same holds for object() and array() below.
        return current_ == kSkipped ? true : member_value(r, current_, v);
    }
    FramePtr object(Reader& r) final {
        if (current_ == kSkipped) return std::make_unique<SkipFrame>();
        return member_object(r, current_);
    }
    FramePtr array(Reader& r) final {
        if (current_ == kSkipped) return std::make_unique<SkipFrame>();
        return member_array(r, current_);
    }
    // Checks that the required members were present. Their values need no second check here,
    // because a refused value would already have ended the parse. An object with "beats" but no
    // "take" fails as a variation with "missing member take".
    bool end(Reader& r) final {
        for (const std::size_t i : required()) {
            if (!has(i)) return r.fail("missing member " + std::string(names_[i]));
        }
        return true;
    }

  protected:
    // The largest size_t can never be a position in names_, so it can stand for an unknown member
    // that is being skipped.
    static constexpr std::size_t kSkipped = std::numeric_limits<std::size_t>::max();

    bool has(std::size_t member) const { return (seen_ >> member & 1u) != 0; }
    std::string_view name(std::size_t member) const { return names_[member]; }

    // The three member_ functions refuse by default. A subclass overrides those for the JSON forms
    // it accepts and hands its remaining members back to these versions, which put the member's
    // name in the reason.
    virtual bool member_value(Reader& r, std::size_t member, Scalar&) {
        return r.fail("member " + std::string(name(member)) + " takes no such value");
    }
    virtual FramePtr member_object(Reader& r, std::size_t member) {
        return refuse(r, "member " + std::string(name(member)) + " takes no object");
    }
    virtual FramePtr member_array(Reader& r, std::size_t member) {
        return refuse(r, "member " + std::string(name(member)) + " takes no array");
    }
    // Lists positions in names_. With the empty default every member is optional, and an absent
    // one leaves its field as the target object was constructed.
    virtual std::span<const std::size_t> required() const { return {}; }

  private:
    std::span<const std::string_view> names_;
    bool skip_unknown_;
    std::uint32_t seen_ = 0;
    std::size_t current_ = kSkipped;
    std::set<std::string> unknown_;
};

// A name written as an object with that name as its only member and null as
// its value: {"drums": null}.
class NamedObjectFrame final : public Frame {
  public:
    using Accept = bool (*)(void* target, std::string_view name);
    // The target's type is erased, so the two arguments must match: accept casts the pointer back
    // to the type it expects. A wrong pair would compile and then write through a pointer of the
    // wrong type.
    NamedObjectFrame(void* target, Accept accept) : target_(target), accept_(accept) {}

    bool key(Reader& r, std::string& name) override {
        // Any second key is refused here, whether it repeats the first or is a different name.
        if (named_) return r.fail("a name takes one member");
        // The name is the information, so the target is written as soon as the key is accepted. If
        // the null is then missing, the parse fails and the half-filled result is dropped.
        if (!accept_(target_, name)) return r.fail("unknown name " + name);
        named_ = true;
        return true;
    }
    bool value(Reader& r, Scalar& v) override {
        return v.kind == Scalar::Kind::Null ? true : r.fail("a name's value must be null");
    }
    FramePtr object(Reader& r) override { return refuse(r, "a name's value must be null"); }
    FramePtr array(Reader& r) override { return refuse(r, "a name's value must be null"); }
    // An empty object has passed no key and so has set no name; only here can that be noticed.
    bool end(Reader& r) override { return named_ ? true : r.fail("empty name object"); }

  private:
    void* target_;
    Accept accept_;
    bool named_ = false;
};

// Like the other accept_ functions, it writes the target only for a known name and reports whether
// it was one. The target must point to a Role.
bool accept_role(void* target, std::string_view name) {
    const auto role = internal::parse_role(name);
    if (role) *static_cast<Role*>(target) = *role;
    return role.has_value();
}

bool accept_hand(void* target, std::string_view name) {
    const auto hand = internal::parse_hand(name);
    if (hand) *static_cast<HandPosition*>(target) = *hand;
    return hand.has_value();
}

// The target must be the optional itself, not a StyleKind, since the assignment also has to make
// it hold a value.
bool accept_style(void* target, std::string_view name) {
    const auto style = arranger::parse_style_kind(name);
    if (style) *static_cast<std::optional<arranger::StyleKind>*>(target) = *style;
    return style.has_value();
}

// Accepts the one patch that can be written as a bare string. The factory and user patches carry
// data and need the object form that PatchFrame reads.
bool accept_direct(void* target, std::string_view name) {
    if (name != "direct") return false;
    *static_cast<ProgramDescriptor*>(target) = ProgramDescriptor::direct();
    return true;
}

// A name given as a string or in its object form.
bool read_name(Reader& r, Scalar& v, void* target, NamedObjectFrame::Accept accept) {
    // The object form never comes here, because the parser reports it as a container. The text is
    // not moved from, so it is still whole for the message below.
    if (v.kind != Scalar::Kind::String) return r.fail("expected a name");
    if (!accept(target, *v.text)) return r.fail("unknown name " + *v.text);
    return true;
}

// The digest of a user program: exactly 32 bytes.
class DigestFrame final : public Frame {
  public:
    explicit DigestFrame(ProgramDescriptor& out) : out_(out) {}
    bool value(Reader& r, Scalar& v) override {
        // The test comes before the write: a 33rd element would otherwise be stored past the end
        // of the digest.
        if (count_ == digest_.size()) return r.fail("digest longer than 32 bytes");
        // Each element must fit a byte of the digest, so 256 or -1 is out of range.
        return read_unsigned(r, v, digest_[count_++]);
    }
    FramePtr object(Reader& r) override { return refuse(r, "digest bytes are integers"); }
    FramePtr array(Reader& r) override { return refuse(r, "digest bytes are integers"); }
    bool end(Reader& r) override {
        if (count_ != digest_.size()) return r.fail("digest shorter than 32 bytes");
        // The descriptor is set only once all the bytes are in; until then they stay in this
        // frame.
        out_ = ProgramDescriptor::user(digest_);
        return true;
    }

  private:
    ProgramDescriptor& out_;
    ProgramDigest digest_{};
    std::size_t count_ = 0;
};

// The object forms of a patch: {"direct": null}, {"factory": name},
// {"user": [32 bytes]}.
class PatchFrame final : public Frame {
  public:
    explicit PatchFrame(ProgramDescriptor& out) : out_(out) {}
    // Records which form was chosen and leaves the target alone. The kind then decides which JSON
    // value is accepted next: null, a string or an array.
    bool key(Reader& r, std::string& name) override {
        if (kind_ != Kind::None) return r.fail("a patch takes one member");
        if (name == "direct") {
            kind_ = Kind::Direct;
        } else if (name == "factory") {
            kind_ = Kind::Factory;
        } else if (name == "user") {
            kind_ = Kind::User;
        } else {
            return r.fail("unknown patch " + name);
        }
        return true;
    }
    bool value(Reader& r, Scalar& v) override {
        if (kind_ == Kind::Direct && v.kind == Scalar::Kind::Null) {
            out_ = ProgramDescriptor::direct();
            return true;
        }
        if (kind_ == Kind::Factory && v.kind == Scalar::Kind::String) {
            out_ = ProgramDescriptor::factory(std::move(*v.text));
            return true;
        }
        // Covers every mismatch between key and value, such as {"direct": true}, {"factory": null}
        // or {"user": "x"}.
        return r.fail("malformed patch");
    }
    FramePtr object(Reader& r) override { return refuse(r, "malformed patch"); }
    FramePtr array(Reader& r) override {
        if (kind_ != Kind::User) return refuse(r, "malformed patch");
        // The digest frame gets the same target and sets it when its array closes, so nothing has
        // to be passed back to this frame.
        return std::make_unique<DigestFrame>(out_);
    }
    // It is enough to know that a key came: JSON demands a value after it, and a value of the
    // wrong form would have stopped the parse.
    bool end(Reader& r) override { return kind_ != Kind::None ? true : r.fail("empty patch"); }

  private:
    enum class Kind : std::uint8_t { None, Direct, Factory, User };
    ProgramDescriptor& out_;
    Kind kind_ = Kind::None;
};

// An array of exactly `Count` objects.
template <typename Item, typename ItemFrame, std::size_t Count>
class FixedArrayFrame final : public Frame {
  public:
    explicit FixedArrayFrame(std::array<Item, Count>& out) : out_(out) {}
    bool value(Reader& r, Scalar&) override { return r.fail("expected an object element"); }
    FramePtr object(Reader& r) override {
        // Must come before the element is indexed below, since count_ is then one past the last
        // valid position.
        if (count_ == Count) return refuse(r, "too many elements");
        // The element is filled in place through a reference into the array, so elements land in
        // text order.
        return std::make_unique<ItemFrame>(out_[count_++]);
    }
    FramePtr array(Reader& r) override { return refuse(r, "expected an object element"); }
    // Together with the test in object() this makes the count exact: fewer elements fail here,
    // more fail there.
    bool end(Reader& r) override { return count_ == Count ? true : r.fail("too few elements"); }

  private:
    std::array<Item, Count>& out_;
    std::size_t count_ = 0;
};

// An array of any number of objects.
template <typename Item, typename ItemFrame>
class ListFrame final : public Frame {
  public:
    explicit ListFrame(std::vector<Item>& out) : out_(out) {}
    bool value(Reader& r, Scalar&) override { return r.fail("expected an object element"); }
    // The new frame holds a reference into the vector, which a later emplace_back may invalidate.
    // That is no problem here, because an element's frame is removed when its object closes,
    // before the next element can begin.
    FramePtr object(Reader&) override { return std::make_unique<ItemFrame>(out_.emplace_back()); }
    FramePtr array(Reader& r) override { return refuse(r, "expected an object element"); }

  private:
    std::vector<Item>& out_;
};

// ---------------------------------------------------------------- the types

class BeatsFrame final : public ObjectFrame {
  public:
    explicit BeatsFrame(Beats& out) : ObjectFrame(kNames, false), out_(out) {}

  private:
    static constexpr std::array<std::string_view, 2> kNames = {"first", "end"};
    static constexpr std::array<std::size_t, 2> kRequired = {0, 1};
    bool member_value(Reader& r, std::size_t member, Scalar& v) override {
        // The member number follows the order of kNames, so 0 is "first" and 1 is "end".
        // Reordering the names means changing this line too.
        return read_unsigned(r, v, member == 0 ? out_.first : out_.end);
    }
    std::span<const std::size_t> required() const override { return kRequired; }
    Beats& out_;
};

// Of its two members one is an object and one a number. Each override handles its own and passes
// the other to the base, so "beats": 4 is refused with a reason that names the member.
class VariationFrame final : public ObjectFrame {
  public:
    explicit VariationFrame(Variation& out) : ObjectFrame(kNames, false), out_(out) {}

  private:
    static constexpr std::array<std::string_view, 2> kNames = {"beats", "take"};
    static constexpr std::array<std::size_t, 2> kRequired = {0, 1};
    bool member_value(Reader& r, std::size_t member, Scalar& v) override {
        if (member == 1) return read_unsigned(r, v, out_.take);
        return ObjectFrame::member_value(r, member, v);
    }
    FramePtr member_object(Reader& r, std::size_t member) override {
        if (member == 0) return std::make_unique<BeatsFrame>(out_.beats);
        return ObjectFrame::member_object(r, member);
    }
    std::span<const std::size_t> required() const override { return kRequired; }
    Variation& out_;
};

// Has no required list, so an empty object is valid and leaves the channel at its defaults. The
// case numbers below follow the order of kNames.
class ChannelFrame final : public ObjectFrame {
  public:
    explicit ChannelFrame(Channel& out) : ObjectFrame(kNames, false), out_(out) {}

  private:
    static constexpr std::array<std::string_view, 4> kNames = {"db", "pan", "mute", "solo"};
    bool member_value(Reader& r, std::size_t member, Scalar& v) override {
        switch (member) {
            case 0:
                return read_int8(r, v, out_.db);
            case 1:
                return read_int8(r, v, out_.pan);
            case 2:
                return read_bool(r, v, out_.mute);
            // Only position 3 can reach this, because key() lets no number through that is not in
            // kNames.
            default:
                return read_bool(r, v, out_.solo);
        }
    }
    Channel& out_;
};

class KitFrame final : public ObjectFrame {
  public:
    explicit KitFrame(KitMix& out) : ObjectFrame(kNames, false), out_(out) {}

  private:
    static constexpr std::array<std::string_view, 1> kNames = {"channels"};
    // The member number can be ignored, as there is just one name. The array may be left out, but
    // if present it must hold exactly kKitChannelCount channels.
    FramePtr member_array(Reader&, std::size_t) override {
        return std::make_unique<FixedArrayFrame<Channel, ChannelFrame, kKitChannelCount>>(
            out_.channels);
    }
    KitMix& out_;
};

// All of its members are optional. "patch" can be a string or an object, so it appears in both
// overrides below.
class SoundFrame final : public ObjectFrame {
  public:
    explicit SoundFrame(Sound& out) : ObjectFrame(kNames, false), out_(out) {}

  private:
    static constexpr std::array<std::string_view, 3> kNames = {"patch", "bypass", "kit"};
    bool member_value(Reader& r, std::size_t member, Scalar& v) override {
        if (member == 0) return read_name(r, v, &out_.patch, accept_direct);
        if (member == 1) return read_bool(r, v, out_.bypass);
        return ObjectFrame::member_value(r, member, v);
    }
    FramePtr member_object(Reader& r, std::size_t member) override {
        if (member == 0) return std::make_unique<PatchFrame>(out_.patch);
        if (member == 2) return std::make_unique<KitFrame>(out_.kit);
        return ObjectFrame::member_object(r, member);
    }
    Sound& out_;
};

// Unlike most objects here it passes true for skip_unknown, so extra members are passed over. Its
// own two must both be present once the object is there at all.
class ShapingFrame final : public ObjectFrame {
  public:
    explicit ShapingFrame(Shaping& out) : ObjectFrame(kNames, true), out_(out) {}

  private:
    static constexpr std::array<std::string_view, 2> kNames = {"balance", "ring"};
    static constexpr std::array<std::size_t, 2> kRequired = {0, 1};
    bool member_value(Reader& r, std::size_t member, Scalar& v) override {
        return read_float(r, v, member == 0 ? out_.balance : out_.ring);
    }
    std::span<const std::size_t> required() const override { return kRequired; }
    Shaping& out_;
};

// Unknown members are skipped here, but not within "sound" or the variations, whose frames are
// strict again. The members with nested data pass references into the same Settings to their
// frames.
class SettingsFrame final : public ObjectFrame {
  public:
    explicit SettingsFrame(Settings& out) : ObjectFrame(kNames, true), out_(out) {}

  private:
    // These values are positions in kNames, so both lists must keep the same order. A new member
    // needs an entry in each, and one in kRequired if files may not leave it out.
    enum Member : std::size_t {
        kChart,
        kBpm,
        kScene,
        kStyle,
        kDensity,
        kEffort,
        kHand,
        kShaping,
        kSound,
        kTake,
        kVariations,
    };
    static constexpr std::array<std::string_view, 11> kNames = {
        "chart", "bpm",     "scene", "style", "density",   "effort",
        "hand",  "shaping", "sound", "take",  "variations"};
    // Style, shaping, sound and variations are absent from this list, so a file without them is
    // accepted and those fields keep their defaults.
    static constexpr std::array<std::size_t, 7> kRequired = {kChart,  kBpm,  kScene, kDensity,
                                                             kEffort, kHand, kTake};

    bool member_value(Reader& r, std::size_t member, Scalar& v) override {
        switch (member) {
            case kChart:
                return read_string(r, v, out_.chart);
            case kBpm:
                return read_unsigned(r, v, out_.bpm);
            case kScene:
                return read_unsigned(r, v, out_.scene);
            case kStyle:
                // Null states that there is no style. It is handled before read_name, which takes
                // only strings and would refuse it.
                if (v.kind == Scalar::Kind::Null) {
                    out_.style.reset();
                    return true;
                }
                return read_name(r, v, &out_.style, accept_style);
            case kDensity:
                return read_float(r, v, out_.density);
            case kEffort:
                return read_float(r, v, out_.effort);
            case kHand:
                return read_name(r, v, &out_.hand, accept_hand);
            case kTake:
                return read_unsigned(r, v, out_.take);
            default:
                return ObjectFrame::member_value(r, member, v);
        }
    }
    FramePtr member_object(Reader& r, std::size_t member) override {
        switch (member) {
            case kStyle:
                // The same accept function serves the string form and the object form, so both
                // know the same names and write the same field.
                return std::make_unique<NamedObjectFrame>(&out_.style, accept_style);
            case kHand:
                return std::make_unique<NamedObjectFrame>(&out_.hand, accept_hand);
            case kShaping:
                return std::make_unique<ShapingFrame>(out_.shaping);
            case kSound:
                return std::make_unique<SoundFrame>(out_.sound);
            default:
                return ObjectFrame::member_object(r, member);
        }
    }
    FramePtr member_array(Reader& r, std::size_t member) override {
        if (member == kVariations) {
            // Elements are appended to the vector in text order. An empty array is valid and adds
            // none.
            return std::make_unique<ListFrame<Variation, VariationFrame>>(out_.variations);
        }
        return ObjectFrame::member_array(r, member);
    }
    std::span<const std::size_t> required() const override { return kRequired; }
    Settings& out_;
};

// Every member is required and unknown ones are refused. "takes" is missing from the scalar cases
// because it is read only as an array, in member_array.
class DocumentFrame final : public ObjectFrame {
  public:
    explicit DocumentFrame(Document& out) : ObjectFrame(kNames, false), out_(out) {}

  private:
    static constexpr std::array<std::string_view, 6> kNames = {"version",   "role",  "takes",
                                                               "alternate", "level", "follow"};
    static constexpr std::array<std::size_t, 6> kRequired = {0, 1, 2, 3, 4, 5};
    bool member_value(Reader& r, std::size_t member, Scalar& v) override {
        switch (member) {
            case 0:
                return read_unsigned(r, v, out_.version);
            case 1:
                return read_name(r, v, &out_.role, accept_role);
            case 3:
                return read_bool(r, v, out_.alternate);
            case 4:
                return read_float(r, v, out_.level);
            case 5:
                return read_bool(r, v, out_.follow);
            default:
                return ObjectFrame::member_value(r, member, v);
        }
    }
    FramePtr member_object(Reader& r, std::size_t member) override {
        if (member == 1) return std::make_unique<NamedObjectFrame>(&out_.role, accept_role);
        return ObjectFrame::member_object(r, member);
    }
    FramePtr member_array(Reader& r, std::size_t member) override {
        // Exactly two settings objects are needed; one or three fail in FixedArrayFrame.
        if (member == 2)
            return std::make_unique<FixedArrayFrame<Settings, SettingsFrame, 2>>(out_.takes);
        return ObjectFrame::member_array(r, member);
    }
    std::span<const std::size_t> required() const override { return kRequired; }
    Document& out_;
};

// All members are required scalars, so a nested object or array is refused by the base class. The
// two base64 members are stored as the text stands; nothing is decoded here.
class InsertFrame final : public ObjectFrame {
  public:
    explicit InsertFrame(InsertState& out) : ObjectFrame(kNames, false), out_(out) {}

  private:
    static constexpr std::array<std::string_view, 6> kNames = {
        "uid", "name", "vendor", "bypassed", "componentBase64", "controllerBase64"};
    static constexpr std::array<std::size_t, 6> kRequired = {0, 1, 2, 3, 4, 5};
    bool member_value(Reader& r, std::size_t member, Scalar& v) override {
        switch (member) {
            case 0:
                return read_string(r, v, out_.uid);
            case 1:
                return read_string(r, v, out_.name);
            case 2:
                return read_string(r, v, out_.vendor);
            case 3:
                return read_bool(r, v, out_.bypassed);
            case 4:
                return read_string(r, v, out_.component_base64);
            default:
                return read_string(r, v, out_.controller_base64);
        }
    }
    std::span<const std::size_t> required() const override { return kRequired; }
    InsertState& out_;
};

// Wraps a document together with its insert. The performance is read by DocumentFrame, so it obeys
// the same rules as a document read alone, and a null for either object is refused.
class EnvelopeFrame final : public ObjectFrame {
  public:
    explicit EnvelopeFrame(Envelope& out) : ObjectFrame(kNames, false), out_(out) {}

  private:
    static constexpr std::array<std::string_view, 3> kNames = {"version", "performance", "insert"};
    static constexpr std::array<std::size_t, 3> kRequired = {0, 1, 2};
    bool member_value(Reader& r, std::size_t member, Scalar& v) override {
        if (member == 0) return read_unsigned(r, v, out_.version);
        return ObjectFrame::member_value(r, member, v);
    }
    FramePtr member_object(Reader& r, std::size_t member) override {
        if (member == 1) return std::make_unique<DocumentFrame>(out_.performance);
        if (member == 2) return std::make_unique<InsertFrame>(out_.insert);
        return ObjectFrame::member_object(r, member);
    }
    std::span<const std::size_t> required() const override { return kRequired; }
    Envelope& out_;
};

// The whole text: one object of the given type.
template <typename T, typename TFrame>
class RootFrame final : public Frame {
  public:
    explicit RootFrame(T& out) : out_(out) {}
    // Reached when the text is a bare scalar such as 42 or null.
    bool value(Reader& r, Scalar&) override { return r.fail("expected an object"); }
    FramePtr object(Reader&) override { return std::make_unique<TFrame>(out_); }
    FramePtr array(Reader& r) override { return refuse(r, "expected an object"); }

  private:
    T& out_;
};

// ---------------------------------------------------------------- parsing

class Sax {
  public:
    // The root frame goes in first and stays. The parser reports balanced starts and ends, so
    // pop() removes only containers and stack_.back() is valid in every callback.
    Sax(Reader& reader, FramePtr root) : r_(reader) { stack_.push_back(std::move(root)); }

    // True if the parser stopped at a number too large for a double, which read_whole may answer
    // with a second attempt.
    bool overflow() const { return overflow_; }

    bool null() {
        Scalar v;
        v.kind = Scalar::Kind::Null;
        return stack_.back()->value(r_, v);
    }
    bool boolean(bool b) {
        Scalar v;
        v.kind = Scalar::Kind::Bool;
        v.boolean = b;
        return stack_.back()->value(r_, v);
    }
    // Called for numbers written with a minus sign ("-0" included).
    bool number_integer(Json::number_integer_t i) {
        Scalar v;
        // With a minus sign in the text, only "-0" yields a value that is not negative. It is
        // passed on as Unsigned zero, so integer members accept it as 0, and the flag keeps the
        // sign for floats.
        if (i >= 0) {
            v.kind = Scalar::Kind::Unsigned;
            v.unsigned_value = static_cast<std::uint64_t>(i);
            v.minus_zero = true;
        } else {
            v.kind = Scalar::Kind::Negative;
            v.negative_value = i;
        }
        return stack_.back()->value(r_, v);
    }
    bool number_unsigned(Json::number_unsigned_t u) {
        Scalar v;
        v.kind = Scalar::Kind::Unsigned;
        v.unsigned_value = u;
        return stack_.back()->value(r_, v);
    }
    bool number_float(Json::number_float_t d, const Json::string_t& token) {
        Scalar v;
        v.kind = Scalar::Kind::Float;
        v.real = d;
        // Keeps the digits beside the double, because read_float rounds from the digits.
        v.token = token;
        return stack_.back()->value(r_, v);
    }
    bool string(Json::string_t& s) {
        Scalar v;
        v.kind = Scalar::Kind::String;
        // The string is the parser's own, handed over by mutable reference, so a frame may move it
        // out.
        v.text = &s;
        return stack_.back()->value(r_, v);
    }
    // The parser's SAX interface requires this callback, though JSON text has no form for binary
    // data.
    bool binary(Json::binary_t&) { return r_.fail("binary value"); }
    bool start_object(std::size_t) {
        // The depth is tested before a frame is made. The size argument is ignored, since JSON
        // text does not state how many members will follow.
        if (too_deep()) return false;
        return push(stack_.back()->object(r_));
    }
    bool key(Json::string_t& name) { return stack_.back()->key(r_, name); }
    bool end_object() { return pop(); }
    bool start_array(std::size_t) {
        if (too_deep()) return false;
        return push(stack_.back()->array(r_));
    }
    bool end_array() { return pop(); }
    // Called by the parser for bad syntax and for numbers it cannot hold. The reason is recorded
    // in both cases, so it is at hand if a second attempt is not made or does not help.
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) {
        // 406: a number beyond the range of a double.
        if (error.id == 406) overflow_ = true;
        return r_.fail("not JSON at byte " + std::to_string(position));
    }

  private:
    // The root frame is not a container.
    bool too_deep() {
        // The root frame adds one to the size. With kJsonDepthLimit containers open the stack
        // holds kJsonDepthLimit + 1 frames, so opening one more is refused. Skipped containers
        // count as well.
        if (stack_.size() <= kJsonDepthLimit) return false;
        r_.fail("nested too deep");
        return true;
    }
    bool push(FramePtr frame) {
        // Null means that the frame below refused the container and has recorded why.
        if (!frame) return false;
        stack_.push_back(std::move(frame));
        return true;
    }
    bool pop() {
        // end() has to run first, because pop_back destroys the frame.
        const bool ok = stack_.back()->end(r_);
        stack_.pop_back();
        return ok;
    }

    Reader& r_;
    std::vector<FramePtr> stack_;
    bool overflow_ = false;
};

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view t) {
    std::size_t i = 0;
    // Steps over a run of digits and tells whether there was at least one, which the grammar
    // demands after a point and after an exponent.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i > start;
    };
    if (i < t.size() && t[i] == '-') ++i;
    // A leading zero stands alone. For "01" only the 0 is taken, and the 1 left over fails the
    // length test at the end.
    if (i < t.size() && t[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    // Anything left over makes the token invalid: "1.2.3" stops at the second point and "1-2" at
    // the minus sign.
    return i == t.size();
}

bool overflows_double(std::string_view token) {
    // strtod takes its decimal point from the locale, so a fixed "C" locale keeps the result
    // independent of the process settings. It is created once, on first use, and kept for the life
    // of the process.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // Without the locale no number is rewritten, and the second attempt ends with the same error
    // as the first.
    if (c_locale == static_cast<locale_t>(nullptr)) return false;
    // strtod needs a terminating NUL, which a view into the middle of the text does not have.
    const std::string text(token);
    // Only overflow counts: 1e400 becomes infinite and is reported, while 1e-400 goes to zero and
    // is left as it is.
    return std::isinf(::strtod_l(text.c_str(), nullptr, c_locale));
}

// The parser gives up on a number beyond the range of a double. Every float
// member reads such a number as an infinity, exactly as it reads 1e308, so
// the text is read again with each such number written as ±1e308; nothing
// else changes.
std::string with_overflowing_numbers_bounded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Digits inside a string are text, so the scan has to know when it is within quotes: "1e999"
    // as a chart must stay as written.
    bool in_string = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (in_string) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) {
                out += text[i + 1];
                i += 2;
                continue;
            }
            if (c == '"') in_string = false;
            ++i;
            continue;
        }
        if (c == '"') {
            in_string = true;
            out += c;
            ++i;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            // Gathers every character that could belong to a number, even in a wrong order. Tokens
            // such as 1-2 are therefore taken whole, fail is_json_number and are copied unchanged
            // for the parser to refuse.
            std::size_t j = i + 1;
            while (j < text.size() &&
                   ((text[j] >= '0' && text[j] <= '9') || text[j] == '.' || text[j] == 'e' ||
                    text[j] == 'E' || text[j] == '+' || text[j] == '-')) {
                ++j;
            }
            const std::string_view token = text.substr(i, j - i);
            if (is_json_number(token) && overflows_double(token)) {
                // 1e308 still fits a double, so the parser accepts it, but it is far beyond a
                // float, so read_float makes it infinity. The sign is carried over from the
                // token's first character.
                out += c == '-' ? "-1e308" : "1e308";
            } else {
                out += token;
            }
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

template <typename T, typename TFrame>
std::expected<T, Error> read_whole(std::string_view text) {
    // A byte-order mark is not white space.
    if (text.starts_with("\xEF\xBB\xBF")) {
        // Checked here because the parser itself would skip a leading mark and accept the text.
        return std::unexpected(Error::invalid_performance_file("byte-order mark"));
    }
    // The parser takes a NUL byte for the end of the input, which would let
    // anything follow the value; JSON has no raw NUL anywhere, strings included.
    if (text.find('\0') != std::string_view::npos) {
        return std::unexpected(Error::invalid_performance_file("NUL byte"));
    }
    // Each attempt builds its own value, Reader and Sax, so nothing that a failed first pass has
    // filled in or recorded can reach the second.
    const auto attempt = [](std::string_view input, bool& overflow) -> std::expected<T, Error> {
        T out{};
        Reader reader;
        Sax sax(reader, std::make_unique<RootFrame<T, TFrame>>(out));
        bool ok = false;
        // Turns any exception, such as a failed allocation, into an Error, so that callers have
        // one way to see failure. The overflow flag then stays false and no second attempt
        // follows.
        try {
            // Strict mode refuses anything but white space after the value, and comments count as
            // syntax errors.
            ok = Json::sax_parse(input.begin(), input.end(), &sax, Json::input_format_t::json,
                                 /*strict=*/true, /*ignore_comments=*/false);
        } catch (...) {
            return std::unexpected(Error::invalid_performance_file("reader failure"));
        }
        overflow = sax.overflow();
        if (!ok) return std::unexpected(Error::invalid_performance_file(reader.reason()));
        return out;
    };
    bool overflow = false;
    auto result = attempt(text, overflow);
    // A second pass is worth its cost only if the first one stopped at an oversized number.
    // Success and every other failure are returned as they are.
    if (result || !overflow) return result;
    // The rewritten text is a temporary that lives until this call returns, which is long enough
    // because the result owns its data. An error further on in the text can still make this pass
    // fail.
    return attempt(with_overflowing_numbers_bounded(text), overflow);
}

}  // namespace

// Returns the document, or an error with the first reason for refusal; no partly read document is
// ever returned.
std::expected<Document, Error> decode_document(std::string_view text) {
    return read_whole<Document, DocumentFrame>(text);
}

// Follows the same path as decode_document but starts from EnvelopeFrame, so a bare document is
// refused here, as an envelope is there.
std::expected<Envelope, Error> decode_envelope(std::string_view text) {
    return read_whole<Envelope, EnvelopeFrame>(text);
}

}  // namespace player
