/*
 * Maps style kinds, categories and families to their ids, names, texts and guitar patterns, and
 * maps ids and serialization names back to enum values. Constant tables hold the data, and an enum
 * value cast to an index picks the row, so row order and enumerator order have to agree. Three
 * kind tables run in parallel and are compared row by row during compilation. Forward lookups test
 * the index first and answer an out-of-range value with an empty result or a fixed fallback, while
 * reverse lookups scan a table from the top. The views handed out point into static data.
 */
#include "arranger/style/catalog.hpp"

#include <fmt/format.h>

#include <iterator>

#include "base/text.hpp"

namespace arranger {
namespace {

using F = StyleFamily;
using C = StyleCategory;

// The row's position is the numeric value of its kind, so a new kind needs a row at the same
// position here, in kKindTexts and in kGuitarPatterns, and inserting one in the middle shifts the
// value of each later kind.
struct KindRow {
    // Hyphenated key matched by style_kind_from_id. The parallel tables repeat it, which is how a
    // misplaced row is detected.
    std::string_view id;
    // Key matched by parse_style_kind. It can't be derived from the id by swapping hyphens for
    // underscores: "pop" pairs with "modern_pop", "jazz" with "swing" and "contemporary-rnb" with
    // "contemporary_rn_b".
    std::string_view serialization_name;
    // Shown for locales that aren't Chinese; the Chinese counterpart sits in kKindTexts, so a
    // rename may need both tables.
    std::string_view english_name;
    // Chosen row by row and independent of the category: "blues-rock" has family Rock but category
    // BluesAndSoul, and "bossa-nova" has family Jazz but category LatinAndReggae.
    StyleFamily family;
    // Set explicitly in each row because the family doesn't determine it. Family Pop alone occurs
    // under Pop, HipHopAndRnB and Electronic.
    StyleCategory category;
};

// One row per kind, in kind order.
// clang-format off
constexpr KindRow kKinds[] = {
    {"pop", "modern_pop", "Modern Pop", F::Pop, C::Pop},
    {"pop-rock", "pop_rock", "Pop Rock", F::Rock, C::Pop},
    {"synth-pop", "synth_pop", "Synth Pop", F::Pop, C::Pop},
    {"indie-pop", "indie_pop", "Indie Pop", F::Indie, C::Pop},
    {"pop-ballad", "ballad", "Ballad", F::Pop, C::Pop},
    {"rock", "classic_rock", "Classic Rock", F::Rock, C::Rock},
    {"alternative", "alternative", "Alternative", F::Alternative, C::Rock},
    {"indie", "indie_rock", "Indie Rock", F::Indie, C::Rock},
    {"hard-rock", "hard_rock", "Hard Rock", F::Rock, C::Rock},
    {"punk", "punk", "Punk", F::Punk, C::Rock},
    {"garage-rock", "garage_rock", "Garage Rock", F::Rock, C::Rock},
    {"metal", "heavy_metal", "Heavy Metal", F::Metal, C::Metal},
    {"thrash-metal", "thrash_metal", "Thrash Metal", F::Metal, C::Metal},
    {"groove-metal", "groove_metal", "Groove Metal", F::Metal, C::Metal},
    {"alternative-metal", "alternative_metal", "Alternative Metal", F::Metal, C::Metal},
    {"progressive-metal", "progressive_metal", "Progressive Metal", F::Metal, C::Metal},
    {"blues", "traditional_blues", "Traditional Blues", F::Blues, C::BluesAndSoul},
    {"blues-rock", "blues_rock", "Blues Rock", F::Rock, C::BluesAndSoul},
    {"soul", "soul", "Soul", F::Blues, C::BluesAndSoul},
    {"funk", "funk", "Funk", F::Funk, C::BluesAndSoul},
    {"motown", "motown", "Motown", F::Blues, C::BluesAndSoul},
    {"jazz", "swing", "Swing", F::Jazz, C::Jazz},
    {"bebop", "bebop", "Bebop", F::Jazz, C::Jazz},
    {"cool-jazz", "cool_jazz", "Cool Jazz", F::Jazz, C::Jazz},
    {"jazz-fusion", "jazz_fusion", "Jazz Fusion", F::Funk, C::Jazz},
    {"smooth-jazz", "smooth_jazz", "Smooth Jazz", F::Funk, C::Jazz},
    {"latin-jazz", "latin_jazz", "Latin Jazz", F::Jazz, C::Jazz},
    {"boom-bap", "boom_bap", "Boom Bap", F::Pop, C::HipHopAndRnB},
    {"trap", "trap", "Trap", F::Pop, C::HipHopAndRnB},
    {"modern-hip-hop", "modern_hip_hop", "Modern Hip-Hop", F::Pop, C::HipHopAndRnB},
    {"contemporary-rnb", "contemporary_rn_b", "Contemporary R&B", F::Pop, C::HipHopAndRnB},
    {"neo-soul", "neo_soul", "Neo Soul", F::Pop, C::HipHopAndRnB},
    {"house", "house", "House", F::Pop, C::Electronic},
    {"techno", "techno", "Techno", F::Pop, C::Electronic},
    {"trance", "trance", "Trance", F::Pop, C::Electronic},
    {"drum-and-bass", "drum_and_bass", "Drum & Bass", F::Pop, C::Electronic},
    {"downtempo", "downtempo", "Downtempo", F::Pop, C::Electronic},
    {"synthwave", "synthwave", "Synthwave", F::Pop, C::Electronic},
    {"folk", "folk", "Folk", F::Country, C::FolkAndCountry},
    {"country", "country", "Country", F::Country, C::FolkAndCountry},
    {"bluegrass", "bluegrass", "Bluegrass", F::Country, C::FolkAndCountry},
    {"americana", "americana", "Americana", F::Country, C::FolkAndCountry},
    {"folk-rock", "folk_rock", "Folk Rock", F::Rock, C::FolkAndCountry},
    {"reggae", "reggae", "Reggae", F::Funk, C::LatinAndReggae},
    {"ska", "ska", "Ska", F::Punk, C::LatinAndReggae},
    {"bossa-nova", "bossa_nova", "Bossa Nova", F::Jazz, C::LatinAndReggae},
    {"samba", "samba", "Samba", F::Jazz, C::LatinAndReggae},
    {"salsa", "salsa", "Salsa", F::Funk, C::LatinAndReggae},
    {"latin-pop", "latin_pop", "Latin Pop", F::Funk, C::LatinAndReggae},
    {"classical", "classical", "Classical", F::Jazz, C::CinematicAndTraditional},
    {"orchestral", "orchestral", "Orchestral", F::Jazz, C::CinematicAndTraditional},
    {"cinematic", "cinematic", "Cinematic", F::Jazz, C::CinematicAndTraditional},
    {"ambient", "ambient", "Ambient", F::Jazz, C::CinematicAndTraditional},
    {"world", "world", "World", F::Jazz, C::CinematicAndTraditional},
};
// clang-format on
static_assert(std::size(kKinds) == kStyleKindCount);

// Texts by kind: the id repeats the kind table's so that a test can prove the
// parallel tables line up.
struct KindTexts {
    // Read only by the compile-time check; the lookups trust the position and never search by this
    // field.
    std::string_view id;
    std::string_view english_description;
    // Some rows keep Latin letters, such as "Motown" or "Trap", so the returned name doesn't
    // reveal which language was selected.
    std::string_view chinese_name;
    std::string_view chinese_description;
};

// clang-format off
constexpr KindTexts kKindTexts[] = {
    {"pop", "Syncopated root bass, eighth-note hats and firm backbeats.", "现代流行", "切分根音贝斯、八分踩镲与扎实反拍。"},
    {"pop-rock", "Eighth-note root/fifth drive with picked bass and backbeats.", "流行摇滚", "八分根音/五音推进，拨片贝斯与反拍。"},
    {"synth-pop", "Octave bass, four-on-the-floor kick and offbeat open hats.", "合成器流行", "八度贝斯、四踩底鼓与弱拍开镲。"},
    {"indie-pop", "Broken-chord bass, quarter hats and an open-hat answer.", "独立流行", "分解和弦贝斯、四分踩镲与开镲回应。"},
    {"pop-ballad", "Long two-beat bass notes and spacious side-stick backbeats.", "抒情", "二拍长音贝斯与舒展的边击反拍。"},
    {"rock", "Picked eighth-note bass, eighth hats and solid snare backbeats.", "经典摇滚", "拨片八分贝斯、八分踩镲与扎实的军鼓反拍。"},
    {"alternative", "Sustained broken-chord bass with displaced kick accents.", "另类", "延音分解和弦贝斯，配以错位的底鼓重音。"},
    {"indie", "Spacious root/fifth bass with a quarter-note ride pulse.", "独立摇滚", "舒展的根音/五音贝斯，配以四分叮叮镲律动。"},
    {"hard-rock", "Short root/fifth bass, doubled kick attacks and open hats.", "硬摇滚", "短促根音/五音贝斯、双击底鼓与开镲。"},
    {"punk", "Driving eighth-note bass and open-hat backbeat propulsion.", "朋克", "推进的八分贝斯与开镲反拍驱动。"},
    {"garage-rock", "Quarter-note bass and kick with eighth hats and crash accents.", "车库摇滚", "四分贝斯与底鼓，配以八分踩镲和吊镲重音。"},
    {"metal", "Picked root/fifth bass, busy kick figures and ride-led eighths.", "重金属", "拨片根音/五音贝斯、密集底鼓音型与叮叮镲主导的八分。"},
    {"thrash-metal", "Tight sixteenth-note bass and kick under eighth-note hats.", "激流", "紧凑的十六分贝斯与底鼓，上方为八分踩镲。"},
    {"groove-metal", "Short syncopated bass/kick figures with a half-time snare.", "律动金属", "短促切分的贝斯/底鼓音型，配以半速军鼓。"},
    {"alternative-metal", "Octave bass, displaced kicks and spacious half-time snare.", "另类金属", "八度贝斯、错位底鼓与舒展的半速军鼓。"},
    {"progressive-metal", "Two-bar broken-chord bass and shifting kick groups.", "前卫金属", "两小节分解和弦贝斯与变换的底鼓组合。"},
    {"blues", "Shuffled root/fifth eighths with matching hats and backbeats.", "传统布鲁斯", "摇摆根音/五音八分，踩镲与反拍随之呼应。"},
    {"blues-rock", "Shuffled picked bass, ride eighths and a late-bar pickup.", "布鲁斯摇滚", "摇摆拨片贝斯、八分叮叮镲与小节末弱起。"},
    {"soul", "Connected root/fifth bass with anticipated notes and side-stick.", "灵魂乐", "连贯的根音/五音贝斯，带提前音与边击。"},
    {"funk", "Short syncopated octave bass, sixteenth hats and ghost snare.", "放克", "短促切分八度贝斯、十六分踩镲与军鼓鬼音。"},
    {"motown", "Moving broken-chord bass over quarter kicks and backbeats.", "Motown", "流动的分解和弦贝斯，伴以四分底鼓与反拍。"},
    {"jazz", "Quarter-note walking bass, skip ride and pedal hat on 2 and 4.", "摇摆", "四分行走贝斯、跳跃叮叮镲，第二、四拍脚踩镲。"},
    {"bebop", "Two-bar walking phrases, eighth pickups and light snare comping.", "比波普", "两小节行走乐句、八分弱起与轻巧的军鼓伴奏。"},
    {"cool-jazz", "Two-beat bass, quarter ride and sparse side-stick responses.", "酷爵士", "二拍贝斯、四分叮叮镲与疏落的边击回应。"},
    {"jazz-fusion", "Syncopated broken-chord bass with sixteenth-note ride.", "融合爵士", "切分分解和弦贝斯，配以十六分叮叮镲。"},
    {"smooth-jazz", "Connected broken-chord bass and smooth side-stick backbeats.", "柔顺爵士", "连贯的分解和弦贝斯与柔和的边击反拍。"},
    {"latin-jazz", "Straight two-bar anticipated bass and clave-like side-stick.", "拉丁爵士", "直拍两小节提前贝斯与克拉维式边击。"},
    {"boom-bap", "Short root/fifth bass, displaced kicks and firm backbeats.", "Boom Bap", "短促根音/五音贝斯、错位底鼓与扎实反拍。"},
    {"trap", "Long bass tones, half-time snare and thirty-second-note hat rolls.", "Trap", "长音贝斯、半速军鼓与三十二分踩镲滚奏。"},
    {"modern-hip-hop", "Sustained octave bass and aligned kicks around a half-time snare.", "Modern Hip-Hop", "延音八度贝斯与对齐的底鼓，围绕半速军鼓。"},
    {"contemporary-rnb", "Legato broken-chord bass, sixteenth hats and side-stick.", "Contemporary R&B", "连奏分解和弦贝斯、十六分踩镲与边击。"},
    {"neo-soul", "Displaced bass, kick and side-stick phrases with uneven accents.", "Neo Soul", "错位的贝斯、底鼓与边击乐句，重音参差。"},
    {"house", "Offbeat octave bass and open hats over four-on-the-floor kick.", "House", "弱拍八度贝斯与开镲，铺在四踩底鼓之上。"},
    {"techno", "Short root-bass pulses, four kicks and sixteenth hats.", "Techno", "短促根音贝斯脉冲、四下底鼓与十六分踩镲。"},
    {"trance", "Rolling offbeat octave bass, four kicks and open-hat lifts.", "Trance", "滚动的弱拍八度贝斯、四下底鼓与开镲推升。"},
    {"drum-and-bass", "Syncopated bass and kick breaks with sixteenth hats and ghost snare.", "Drum & Bass", "切分贝斯与底鼓碎拍，配以十六分踩镲和军鼓鬼音。"},
    {"downtempo", "Long root/fifth bass, sparse kicks and a half-time side-stick.", "Downtempo", "长音根音/五音贝斯、疏落底鼓与半速边击。"},
    {"synthwave", "Pulsing octave eighths with sixteenth hats and steady backbeats.", "Synthwave", "脉动的八度八分音，配以十六分踩镲与稳定反拍。"},
    {"folk", "Two-beat root/fifth bass with restrained kick and side-stick.", "民谣", "二拍根音/五音贝斯，底鼓与边击克制。"},
    {"country", "Root/fifth bass with a pickup and alternating ghost snare touches.", "乡村", "带弱起的根音/五音贝斯，军鼓鬼音交替点缀。"},
    {"bluegrass", "Short two-beat root/fifth bass with pedal-hat foot taps only.", "蓝草", "短促二拍根音/五音贝斯，仅以脚踩镲轻点。"},
    {"americana", "Connected quarter-note broken chords with offbeat hats.", "Americana", "连贯的四分分解和弦，配以弱拍踩镲。"},
    {"folk-rock", "Picked root/fifth figures with eighth hats and an open-hat answer.", "民谣摇滚", "拨片根音/五音音型，配以八分踩镲与开镲回应。"},
    {"reggae", "Offbeat bass with kick and side-stick together on beat 3.", "Reggae", "弱拍贝斯，底鼓与边击同落在第三拍。"},
    {"ska", "Quarter-note root/fifth bass and kick with offbeat open hats.", "Ska", "四分根音/五音贝斯与底鼓，配以弱拍开镲。"},
    {"bossa-nova", "Two-bar root/fifth anticipation with a side-stick rhythm.", "Bossa Nova", "两小节根音/五音提前音，配以边击节奏。"},
    {"samba", "Quick root/fifth bass and kick figures with side-stick and low tom.", "Samba", "快速的根音/五音贝斯与底鼓音型，配以边击和低音通鼓。"},
    {"salsa", "Anticipated two-bar bass, clave-like side-stick and ride-bell accents.", "Salsa", "提前的两小节贝斯、克拉维式边击与叮叮镲镲帽重音。"},
    {"latin-pop", "Syncopated octave bass with a three-hit side-stick pattern.", "Latin Pop", "切分八度贝斯，配以三击边击音型。"},
    {"classical", "Legato bass arpeggios with sparse low tom; bass/percussion only.", "古典", "连奏贝斯琶音与疏落的低音通鼓；仅贝斯与打击乐。"},
    {"orchestral", "Long bass roots with low tom and cymbal; no orchestral instruments.", "管弦", "长音贝斯根音，配以低音通鼓与镲片；不含管弦乐器。"},
    {"cinematic", "Short pedal-bass pulses and a tom ostinato; bass/percussion only.", "电影配乐", "短促的持续低音贝斯脉冲与通鼓固定音型；仅贝斯与打击乐。"},
    {"ambient", "Sustained bass with sparse quiet cymbal; no pad instruments.", "氛围", "延音贝斯与稀疏轻柔的镲片；不含铺底音色。"},
    {"world", "3+3+2 bass groups with interlocking toms; bass/percussion only.", "世界音乐", "3+3+2 贝斯分组与交错的通鼓；仅贝斯与打击乐。"},
};
// clang-format on
static_assert(std::size(kKindTexts) == kStyleKindCount);

// Rows carry no id to compare, so the assertion below the table proves their number but not their
// order. A reordering of the enumerators has to be repeated here by hand, or categories silently
// get each other's names.
struct CategoryRow {
    std::string_view english;
    // May equal the English text, as in the "Hip-Hop & R&B" row.
    std::string_view chinese;
};

// clang-format off
constexpr CategoryRow kCategories[] = {
    {"Rock", "摇滚"},
    {"Pop", "流行"},
    {"Jazz", "爵士"},
    {"Blues", "布鲁斯"},
    {"Funk", "放克"},
    {"Metal", "金属"},
    {"Country", "乡村"},
    {"Blues & Soul", "蓝调/灵魂"},
    {"Hip-Hop & R&B", "Hip-Hop & R&B"},
    {"Electronic", "电子"},
    {"Folk & Country", "民谣/乡村"},
    {"Latin & Reggae", "拉丁/加勒比"},
    {"Cinematic & Traditional", "影视/传统"},
    {"Other styles", "其他风格"},
};
// clang-format on
static_assert(std::size(kCategories) == kStyleCategoryCount);

// As with the categories, only the row count is asserted; position alone ties a row to its
// enumerator, in both lookup directions.
struct FamilyNames {
    // All ten family ids are also kind ids: "rock" resolves through family_from_id as well as
    // style_kind_from_id. The caller has to know which of the two it holds, since the text can't
    // tell.
    std::string_view id;
    std::string_view english;
    std::string_view chinese;
};

// clang-format off
constexpr FamilyNames kFamilies[] = {
    {"rock", "Rock", "摇滚"},
    {"pop", "Pop", "流行"},
    {"blues", "Blues", "布鲁斯"},
    {"metal", "Metal", "金属"},
    {"indie", "Indie", "独立"},
    {"funk", "Funk", "放克"},
    {"punk", "Punk", "朋克"},
    {"country", "Country", "乡村"},
    {"alternative", "Alternative", "另类"},
    {"jazz", "Jazz", "爵士"},
};
// clang-format on
static_assert(std::size(kFamilies) == kStyleFamilyCount);

// Catalog guitar patterns by kind; `size` bytes of `bytes` are used.
struct GuitarPatternRow {
    std::string_view id;
    // Needed because 0 is also a valid pattern value: {1, 1, 1, 1, 0} with size 5 ends in a real
    // 0, while the zeros beyond it are only padding.
    std::uint8_t size;
    // Fixed capacity that the longest rows, "metal" and "thrash-metal", fill completely. A longer
    // pattern needs a larger array, and the size check follows because it asks the array for its
    // length.
    std::uint8_t bytes[12];
};

// clang-format off
constexpr GuitarPatternRow kGuitarPatterns[] = {
    {"pop", 6, {0, 1, 1, 0, 0, 0}},
    {"pop-rock", 6, {0, 1, 1, 0, 0, 0}},
    {"synth-pop", 11, {0, 1, 1, 3, 0, 0, 0, 0, 0, 3, 5}},
    {"indie-pop", 5, {1, 1, 1, 1, 0}},
    {"pop-ballad", 4, {0, 1, 1, 3}},
    {"rock", 4, {0, 1, 1, 0}},
    {"alternative", 4, {0, 1, 1, 0}},
    {"indie", 4, {0, 1, 1, 0}},
    {"hard-rock", 6, {0, 1, 1, 0, 0, 0}},
    {"punk", 8, {0, 1, 1, 0, 0, 0, 0, 0}},
    {"garage-rock", 6, {0, 1, 1, 0, 0, 0}},
    {"metal", 12, {0, 1, 1, 3, 0, 0, 0, 0, 0, 3, 0, 2}},
    {"thrash-metal", 12, {0, 1, 1, 3, 0, 0, 0, 0, 0, 3, 0, 1}},
    {"groove-metal", 6, {0, 1, 1, 3, 0, 0}},
    {"alternative-metal", 6, {0, 1, 1, 3, 0, 0}},
    {"progressive-metal", 6, {0, 1, 1, 0, 0, 0}},
    {"blues", 6, {0, 1, 1, 3, 0, 0}},
    {"blues-rock", 6, {0, 1, 1, 3, 0, 0}},
    {"soul", 2, {0, 1}},
    {"funk", 4, {1, 1, 1, 1}},
    {"motown", 4, {0, 1, 1, 0}},
    {"jazz", 4, {0, 1, 1, 0}},
    {"bebop", 5, {0, 1, 1, 0, 0}},
    {"cool-jazz", 3, {0, 1, 1}},
    {"jazz-fusion", 5, {0, 1, 1, 3, 0}},
    {"smooth-jazz", 4, {0, 1, 1, 0}},
    {"latin-jazz", 6, {0, 1, 1, 3, 0, 0}},
    {"boom-bap", 3, {0, 1, 1}},
    {"trap", 4, {0, 1, 1, 3}},
    {"modern-hip-hop", 3, {0, 1, 1}},
    {"contemporary-rnb", 4, {0, 1, 1, 0}},
    {"neo-soul", 4, {1, 1, 1, 1}},
    {"house", 4, {1, 1, 1, 1}},
    {"techno", 4, {0, 1, 1, 3}},
    {"trance", 8, {0, 1, 1, 3, 0, 0, 0, 0}},
    {"drum-and-bass", 6, {0, 1, 1, 3, 0, 0}},
    {"downtempo", 3, {0, 1, 1}},
    {"synthwave", 8, {0, 1, 1, 3, 0, 0, 0, 0}},
    {"folk", 5, {0, 1, 1, 3, 0}},
    {"country", 4, {0, 1, 1, 3}},
    {"bluegrass", 8, {0, 1, 1, 3, 0, 0, 0, 0}},
    {"americana", 4, {0, 1, 1, 3}},
    {"folk-rock", 4, {0, 1, 1, 3}},
    {"reggae", 4, {1, 1, 1, 1}},
    {"ska", 4, {1, 1, 1, 1}},
    {"bossa-nova", 6, {0, 1, 1, 3, 0, 0}},
    {"samba", 6, {0, 1, 1, 3, 0, 0}},
    {"salsa", 5, {1, 1, 1, 1, 0}},
    {"latin-pop", 6, {0, 1, 1, 3, 0, 0}},
    {"classical", 8, {0, 1, 1, 3, 0, 0, 0, 0}},
    {"orchestral", 2, {0, 1}},
    {"cinematic", 2, {0, 1}},
    {"ambient", 3, {0, 1, 1}},
    {"world", 6, {0, 1, 1, 3, 0, 0}},
};
// clang-format on
static_assert(std::size(kGuitarPatterns) == kStyleKindCount);

// The parallel tables must line up with the kind table row for row, and the
// names must be unique; checked when the program is compiled.
constexpr bool parallel_tables_line_up() {
    // Each pass checks one row across the three tables and then against the rows before it. A
    // false result stops compilation without saying which row failed, so look first at the row
    // edited last.
    for (std::size_t i = 0; i < kStyleKindCount; ++i) {
        // string_view compares the characters, not the pointers, so equal ids in separate literals
        // match. Swapping two rows in one table alone is caught here.
        if (kKindTexts[i].id != kKinds[i].id || kGuitarPatterns[i].id != kKinds[i].id) return false;
        const GuitarPatternRow& pattern = kGuitarPatterns[i];
        // This test has to precede the byte loop, which would otherwise read past the array for a
        // size above 12. Ruling out 0 also means that an empty span from catalog_guitar_pattern
        // can only mean a kind without a row.
        if (pattern.size == 0 || pattern.size > std::size(pattern.bytes)) return false;
        for (std::size_t b = 0; b < pattern.size; ++b) {
            // Pattern values are limited to 0..=5. Only the used bytes are tested; the padding
            // isn't looked at.
            if (pattern.bytes[b] > 5) return false;
        }
        // Comparing with earlier rows alone covers each pair once: row 2 is tested against rows 0
        // and 1, and row 0 against none. Duplicates have to be excluded because the reverse
        // lookups return the first match and would make the later kind unreachable.
        for (std::size_t j = 0; j < i; ++j) {
            if (kKinds[j].id == kKinds[i].id) return false;
            if (kKinds[j].serialization_name == kKinds[i].serialization_name) return false;
        }
    }
    return true;
}
static_assert(parallel_tables_line_up());

// The enumerator's numeric value is the row number, with no offset. The result may lie past the
// tables, so callers test has_row before they index.
constexpr std::size_t index_of(StyleKind kind) noexcept {
    return static_cast<std::size_t>(kind);
}

// One comparison is enough because the index is unsigned. The value just past the last row, used
// by StyleKind::NoStyle as the "none" marker, fails it.
constexpr bool has_row(StyleKind kind) noexcept {
    return index_of(kind) < kStyleKindCount;
}

}  // namespace

// An empty view means the kind has no row, for example NoStyle. The view stays valid for the whole
// run, because it points at a string literal.
std::string_view style_kind_id(StyleKind kind) noexcept {
    return has_row(kind) ? kKinds[index_of(kind)].id : std::string_view{};
}

// The result round-trips through parse_style_kind for each kind with a row, since serialization
// names are proven unique. An empty view marks a kind without a row.
std::string_view style_kind_serialization_name(StyleKind kind) noexcept {
    return has_row(kind) ? kKinds[index_of(kind)].serialization_name : std::string_view{};
}

// The Rock fallback looks the same as a real answer, because "rock" and other rows hold that
// family too. A caller that must notice an absent kind has to test for it beforehand.
StyleFamily style_kind_family(StyleKind kind) noexcept {
    return has_row(kind) ? kKinds[index_of(kind)].family : StyleFamily::Rock;
}

// A kind without a row is grouped under OtherStyles. No row in the kind table uses that category,
// so here the fallback can be told apart from a listed kind.
StyleCategory style_kind_category(StyleKind kind) noexcept {
    return has_row(kind) ? kKinds[index_of(kind)].category : StyleCategory::OtherStyles;
}

// Exact, case-sensitive match: "pop-rock" gives the kind at row 1, while "Pop-Rock", "pop_rock"
// and the empty text give nullopt. The row number is cast straight back to the enum, the reverse
// of index_of.
std::optional<StyleKind> style_kind_from_id(std::string_view id) noexcept {
    for (std::size_t i = 0; i < kStyleKindCount; ++i) {
        if (kKinds[i].id == id) return static_cast<StyleKind>(i);
    }
    return std::nullopt;
}

// Builds the list from the table, so a new kind appears in the message without an edit here. For
// the name "polka" the text starts: unknown variant `polka`, expected one of `modern_pop`,
// `pop_rock`, and so on in kind order.
std::string UnknownStyleKindName::to_string() const {
    std::string text = fmt::format("unknown variant `{}`, expected one of ", name);
    for (std::size_t i = 0; i < kStyleKindCount; ++i) {
        // The separator goes before each entry except the first, which leaves no trailing comma.
        if (i > 0) text += ", ";
        text += fmt::format("`{}`", kKinds[i].serialization_name);
    }
    return text;
}

// Accepts serialization names only, so the id "pop" fails here and "modern_pop" succeeds. The
// error owns a copy of the rejected name and can outlive the caller's buffer.
std::expected<StyleKind, UnknownStyleKindName> parse_style_kind(std::string_view name) {
    for (std::size_t i = 0; i < kStyleKindCount; ++i) {
        if (kKinds[i].serialization_name == name) return static_cast<StyleKind>(i);
    }
    return std::unexpected(UnknownStyleKindName{std::string(name)});
}

// Looks at the first subtag alone: "zh", "ZH-cn" and "zh-Hant-TW" are Chinese. "zh_CN" isn't,
// because only '-' separates subtags, and neither is "zho" or an empty locale.
bool is_chinese_locale(std::string_view locale) noexcept {
    // Without a '-' find returns npos, and substr then takes the whole text. Starting at 0 is
    // valid even for an empty view, so substr can't throw inside this noexcept function.
    const std::string_view first = locale.substr(0, locale.find('-'));
    return base::equals_ignoring_ascii_case(first, "zh");
}

// The two languages come from different tables, which is correct only while row i describes the
// same kind in both; parallel_tables_line_up guarantees that. A locale that isn't Chinese falls
// back to English.
std::string_view style_display_name(StyleKind kind, std::string_view locale) noexcept {
    if (!has_row(kind)) return {};
    return is_chinese_locale(locale) ? kKindTexts[index_of(kind)].chinese_name
                                     : kKinds[index_of(kind)].english_name;
}

// Both languages sit in the same KindTexts row here. The row test has to come before the reference
// is formed, or an absent kind would index past the table.
std::string_view style_description(StyleKind kind, std::string_view locale) noexcept {
    if (!has_row(kind)) return {};
    const KindTexts& texts = kKindTexts[index_of(kind)];
    return is_chinese_locale(locale) ? texts.chinese_description : texts.english_description;
}

// A category of DeriveFromFamily has no row and yields an empty view. This function doesn't derive
// anything, so the caller has to resolve such a value first.
std::string_view style_category_name(StyleCategory category, std::string_view locale) noexcept {
    const auto index = static_cast<std::size_t>(category);
    if (index >= kStyleCategoryCount) return {};
    return is_chinese_locale(locale) ? kCategories[index].chinese : kCategories[index].english;
}

// Inverse of family_from_id; an empty view stands for a value outside the table and is itself
// never a valid id.
std::string_view style_family_id(StyleFamily family) noexcept {
    const auto index = static_cast<std::size_t>(family);
    return index < kStyleFamilyCount ? kFamilies[index].id : std::string_view{};
}

// Uses the same locale rule as the kind and category names, so one locale string gives one
// language across all of them.
std::string_view style_family_display_name(StyleFamily family, std::string_view locale) noexcept {
    const auto index = static_cast<std::size_t>(family);
    if (index >= kStyleFamilyCount) return {};
    return is_chinese_locale(locale) ? kFamilies[index].chinese : kFamilies[index].english;
}

// Case-sensitive like the kind lookup: "metal" gives a family, "Metal" gives nullopt. Display
// names aren't accepted.
std::optional<StyleFamily> family_from_id(std::string_view text) noexcept {
    for (std::size_t i = 0; i < kStyleFamilyCount; ++i) {
        if (kFamilies[i].id == text) return static_cast<StyleFamily>(i);
    }
    return std::nullopt;
}

// The span borrows from the static table, so the caller neither frees it nor has to keep anything
// alive.
std::span<const std::uint8_t> catalog_guitar_pattern(StyleKind kind) noexcept {
    if (!has_row(kind)) return {};
    const GuitarPatternRow& row = kGuitarPatterns[index_of(kind)];
    // Limits the view to the used bytes: "soul" yields the two values 0 and 1, not all twelve
    // array entries.
    return {row.bytes, row.size};
}

}  // namespace arranger
