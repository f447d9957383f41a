#pragma once
// The 54 built-in styles: their kinds, families and categories, their texts
// in English and Simplified Chinese, and the catalog guitar patterns.
// Every function here is a read of constant tables: safe from any thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace arranger {

// One built-in style, 0..=53 in catalog order. `NoStyle` (54) stands for no
// built-in style wherever a kind is optional (an automatic or legacy style).
enum class StyleKind : std::uint8_t {
    ModernPop = 0,
    PopRock,
    SynthPop,
    IndiePop,
    Ballad,
    ClassicRock,
    Alternative,
    IndieRock,
    HardRock,
    Punk,
    GarageRock,
    HeavyMetal,
    ThrashMetal,
    GrooveMetal,
    AlternativeMetal,
    ProgressiveMetal,
    TraditionalBlues,
    BluesRock,
    Soul,
    Funk,
    Motown,
    Swing,
    Bebop,
    CoolJazz,
    JazzFusion,
    SmoothJazz,
    LatinJazz,
    BoomBap,
    Trap,
    ModernHipHop,
    ContemporaryRnB,
    NeoSoul,
    House,
    Techno,
    Trance,
    DrumAndBass,
    Downtempo,
    Synthwave,
    Folk,
    Country,
    Bluegrass,
    Americana,
    FolkRock,
    Reggae,
    Ska,
    BossaNova,
    Samba,
    Salsa,
    LatinPop,
    Classical,
    Orchestral,
    Cinematic,
    Ambient,
    World = 53,
    NoStyle = 54,
};

inline constexpr std::size_t kStyleKindCount = 54;

// The ten families that supply a style's engine parameters, tempo range and
// timbre.
enum class StyleFamily : std::uint8_t {
    Rock = 0,
    Pop,
    Blues,
    Metal,
    Indie,
    Funk,
    Punk,
    Country,
    Alternative,
    Jazz = 9,
};

inline constexpr std::size_t kStyleFamilyCount = 10;

// Grouping of styles and the genre text of a manifest. Blues, Funk and Country
// are the older grouping of the family manifests; `DeriveFromFamily` (14) in a
// manifest means: take the category of the style's family.
enum class StyleCategory : std::uint8_t {
    Rock = 0,
    Pop,
    Jazz,
    Blues,
    Funk,
    Metal,
    Country,
    BluesAndSoul,
    HipHopAndRnB,
    Electronic,
    FolkAndCountry,
    LatinAndReggae,
    CinematicAndTraditional,
    OtherStyles = 13,
    DeriveFromFamily = 14,
};

inline constexpr std::size_t kStyleCategoryCount = 14;

// Table reads by kind. Kinds outside 0..=53 have no row: they give an empty
// text, the rock family, the category `OtherStyles` and an empty pattern.
std::string_view style_kind_id(StyleKind kind) noexcept;
std::string_view style_kind_serialization_name(StyleKind kind) noexcept;
StyleFamily style_kind_family(StyleKind kind) noexcept;
StyleCategory style_kind_category(StyleKind kind) noexcept;

// The kind whose registry id is exactly `id`, if any.
std::optional<StyleKind> style_kind_from_id(std::string_view id) noexcept;

// A serialization name that is not one of the 54: the text and the list of
// names that would have been accepted.
struct UnknownStyleKindName {
    std::string name;

    // "unknown variant `{}`, expected one of `modern_pop`, ..., `world`"
    std::string to_string() const;
    bool operator==(const UnknownStyleKindName&) const = default;
};

// Exact, case-sensitive match of the 54 serialization names ("classic_rock"
// is kind 5; "rock" is refused).
std::expected<StyleKind, UnknownStyleKindName> parse_style_kind(std::string_view name);

// True when the first '-'-separated subtag of `locale` is "zh" in any ASCII
// case: such locales get the Simplified Chinese texts, all others English.
bool is_chinese_locale(std::string_view locale) noexcept;

// Texts chosen by locale. Kinds outside 0..=53 and categories outside 0..=13
// have no texts and give an empty view.
std::string_view style_display_name(StyleKind kind, std::string_view locale) noexcept;
std::string_view style_description(StyleKind kind, std::string_view locale) noexcept;
std::string_view style_category_name(StyleCategory category, std::string_view locale) noexcept;

// Family ids in order: "rock", "pop", "blues", "metal", "indie", "funk",
// "punk", "country", "alternative", "jazz".
std::string_view style_family_id(StyleFamily family) noexcept;
std::string_view style_family_display_name(StyleFamily family, std::string_view locale) noexcept;

// Exact match of `text` against the ten family ids.
std::optional<StyleFamily> family_from_id(std::string_view text) noexcept;

// The kind's catalog guitar pattern: a short sequence of bytes 0..=5 that the
// guitar planner reads for its authored roles.
std::span<const std::uint8_t> catalog_guitar_pattern(StyleKind kind) noexcept;

}  // namespace arranger
