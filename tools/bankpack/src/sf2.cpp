/*
 * Converts between SoundFont 2 bytes and a model in which presets and instruments own their zones
 * and samples own their frames. read_sf2 resolves the file's index tables into nested vectors, and
 * write_sf2 flattens them again, computing fresh indexes from running counts. Generator amounts
 * and sample links remain plain indexes into the model's lists, so code that removes or reorders
 * entries must renumber them, as keep_presets does. Reading reports malformed input as a string;
 * writing has no error path and relies on the model being consistent.
 */
#include "bankpack/sf2.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "base/bytes.hpp"
#include "bytes.hpp"

namespace bankpack {
namespace {

using base::read_le16;
using base::read_le32;

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_id(Bytes& out, std::string_view id) {
    append(out, id.data(), id.size());
}
// Cuts at 19 bytes so that the 20-byte field always ends in a zero.
void put_name(Bytes& out, const std::string& name) {
    char field[20] = {};
    std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), 19));
    append(out, field, 20);
}

// Accepts a field with no terminator: after 20 bytes it stops, so it never reads into the next
// field.
std::string read_name(const std::uint8_t* p) {
    std::size_t n = 0;
    while (n < 20 && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

using Chunk = base::RiffChunk;

// The chunks of a RIFF body; nullopt when one runs past its end.
std::optional<std::vector<Chunk>> sub_chunks(std::span<const std::uint8_t> body) {
    std::vector<Chunk> chunks;
    base::RiffWalk walk(body);
    while (const auto chunk = walk.next()) chunks.push_back(*chunk);
    // The walk stops both at a proper end and at a broken chunk; only this check tells the two
    // apart.
    if (walk.malformed()) return std::nullopt;
    return chunks;
}

// Returns the first LIST of the given type, or null. The pointer refers into the vector, which
// must outlive it.
const Chunk* find_list(const std::vector<Chunk>& chunks, std::string_view type) {
    for (const Chunk& c : chunks) {
        if (c.is_list(type)) return &c;
    }
    return nullptr;
}

// Matches a chunk's own id, whereas find_list matches the type stored inside a LIST.
const Chunk* find(const std::vector<Chunk>& chunks, std::string_view id) {
    for (const Chunk& c : chunks) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

// A view of fixed-size records. It checks no index and owns no bytes, so callers keep i below
// count() and the file's bytes alive.
struct Records {
    std::span<const std::uint8_t> data;
    std::size_t size;
    std::size_t count() const { return data.size() / size; }
    const std::uint8_t* at(std::size_t i) const { return data.data() + i * size; }
};

// Reads the zones of bags [first, end) from bag, generator and modulator records.
std::expected<std::vector<Zone>, std::string> read_zones(const Records& bags, const Records& gens,
                                                         const Records& mods, std::size_t first,
                                                         std::size_t end) {
    // The end must itself be a valid record, since the last zone takes its limits from the bag
    // after it. The table's terminal bag fills that role for the last owner.
    if (first > end || end >= bags.count()) return std::unexpected("bag index out of range");
    std::vector<Zone> zones;
    for (std::size_t b = first; b < end; ++b) {
        // A bag stores only where its zone starts; the next bag's start is its end. If three bags
        // hold generator starts 0, 2 and 5, the first zone has generators 0 and 1 and the second
        // has 2 to 4.
        const std::size_t g0 = read_le16(bags.at(b)), g1 = read_le16(bags.at(b + 1));
        const std::size_t m0 = read_le16(bags.at(b) + 2), m1 = read_le16(bags.at(b + 1) + 2);
        // Equal starts are valid and give an empty list, and a limit equal to the record count is
        // valid because it is exclusive.
        if (g0 > g1 || g1 > gens.count() || m0 > m1 || m1 > mods.count()) {
            return std::unexpected("generator or modulator index out of range");
        }
        Zone zone;
        for (std::size_t g = g0; g < g1; ++g) {
            zone.generators.push_back({read_le16(gens.at(g)), read_le16(gens.at(g) + 2)});
        }
        for (std::size_t m = m0; m < m1; ++m) {
            std::array<std::uint8_t, 10> raw{};
            std::memcpy(raw.data(), mods.at(m), 10);
            zone.modulators.push_back(raw);
        }
        zones.push_back(std::move(zone));
    }
    return zones;
}

// Appends one owner's zones to the shared tables. The counts carry on from one owner to the next,
// and the caller writes the closing bag once all owners are done. Note that mod comes before gen
// among the buffers, but gen_count before mod_count among the counters.
void write_zones(const std::vector<Zone>& zones, Bytes& bag, Bytes& mod, Bytes& gen,
                 std::size_t& gen_count, std::size_t& mod_count) {
    for (const Zone& z : zones) {
        // The start indexes are written before the counts grow. Two zones with 2 and 3 generators,
        // starting from zero, store 0 and 2 and leave gen_count at 5, which becomes the terminal
        // bag's value.
        put16(bag, static_cast<std::uint16_t>(gen_count));
        put16(bag, static_cast<std::uint16_t>(mod_count));
        for (const Generator& g : z.generators) {
            put16(gen, g.oper);
            put16(gen, g.amount);
        }
        for (const auto& m : z.modulators) append(mod, m.data(), m.size());
        gen_count += z.generators.size();
        mod_count += z.modulators.size();
    }
}

void put_chunk(Bytes& out, std::string_view id, const Bytes& data) {
    put_id(out, id);
    put32(out, static_cast<std::uint32_t>(data.size()));
    append(out, data.data(), data.size());
    // RIFF chunks start at even offsets. The padding byte is not part of the size written above,
    // so 5 bytes of data store size 5 but take up 6.
    if (data.size() & 1U) out.push_back(0);
}

// The size includes the four bytes of the type. No padding is needed here because the bodies are
// built by put_chunk, which keeps them even.
void put_list(Bytes& out, std::string_view type, const Bytes& body) {
    put_id(out, "LIST");
    put32(out, static_cast<std::uint32_t>(body.size() + 4));
    put_id(out, type);
    append(out, body.data(), body.size());
}

}  // namespace

std::expected<SoundFont, std::string> read_sf2(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "sfbk", 4) != 0) {
        return std::unexpected("not a SoundFont 2 RIFF file");
    }
    const std::size_t riff_end =
        std::min<std::size_t>(bytes.size(), 8 + read_le32(bytes.data() + 4));
    const auto top = sub_chunks(bytes.subspan(12, riff_end - 12));
    if (!top) return std::unexpected("a chunk runs past the end of the file");
    const Chunk* info = find_list(*top, "INFO");
    const Chunk* sdta = find_list(*top, "sdta");
    const Chunk* pdta = find_list(*top, "pdta");
    if (!info || !sdta || !pdta) return std::unexpected("missing INFO, sdta or pdta list");

    SoundFont font;
    // The first four bytes of a list's data are its type; the chunks begin after them.
    const auto info_chunks = sub_chunks(info->data.subspan(4));
    if (!info_chunks) return std::unexpected("malformed INFO list");
    for (const Chunk& c : *info_chunks) {
        InfoChunk ic;
        std::memcpy(ic.id.data(), c.id.data(), 4);
        ic.data.assign(c.data.begin(), c.data.end());
        font.info.push_back(std::move(ic));
    }

    const auto sdta_chunks = sub_chunks(sdta->data.subspan(4));
    if (!sdta_chunks) return std::unexpected("malformed sdta list");
    // The sm24 chunk holds the low 8 bits of 24-bit samples, for which the 16-bit model has no
    // place.
    if (find(*sdta_chunks, "sm24")) return std::unexpected("24-bit sample data is not supported");
    const Chunk* smpl = find(*sdta_chunks, "smpl");
    // A bank without an smpl chunk has zero frames, so only samples of zero length at position 0
    // pass the range check further down.
    const std::span<const std::uint8_t> sample_bytes =
        smpl ? smpl->data : std::span<const std::uint8_t>{};
    const std::size_t frames = sample_bytes.size() / 2;

    const auto pd = sub_chunks(pdta->data.subspan(4));
    if (!pd) return std::unexpected("malformed pdta list");
    // Record sizes in bytes. They drive both the validation and the stepping of Records::at.
    static constexpr std::pair<std::string_view, std::size_t> kRecords[] = {
        {"phdr", 38}, {"pbag", 4},  {"pmod", 10}, {"pgen", 4}, {"inst", 22},
        {"ibag", 4},  {"imod", 10}, {"igen", 4},  {"shdr", 46}};
    std::map<std::string_view, Records> rec;
    for (const auto& [id, size] : kRecords) {
        const Chunk* c = find(*pd, id);
        // At least one record is required because each table closes with a terminal entry, even
        // when it describes nothing.
        if (!c || c->data.size() % size != 0 || c->data.size() < size) {
            return std::unexpected(std::string("missing or malformed ") + std::string(id));
        }
        rec.emplace(id, Records{c->data, size});
    }

    const Records& phdr = rec.at("phdr");
    // The last phdr record is the terminal one. It does not become a preset, but its bag index
    // ends the zones of the preset before it.
    for (std::size_t i = 0; i + 1 < phdr.count(); ++i) {
        const std::uint8_t* p = phdr.at(i);
        Preset preset;
        preset.name = read_name(p);
        preset.program = read_le16(p + 20);
        preset.bank = read_le16(p + 22);
        preset.library = read_le32(p + 26);
        preset.genre = read_le32(p + 30);
        preset.morphology = read_le32(p + 34);
        // Byte 24 of a preset header is the index of its first bag, and the following header's
        // value is the exclusive end.
        auto zones = read_zones(rec.at("pbag"), rec.at("pgen"), rec.at("pmod"), read_le16(p + 24),
                                read_le16(phdr.at(i + 1) + 24));
        if (!zones) return std::unexpected("preset " + preset.name + ": " + zones.error());
        preset.zones = std::move(*zones);
        font.presets.push_back(std::move(preset));
    }
    const Records& inst = rec.at("inst");
    // Follows the same scheme as the presets, with the bag index at byte 20, right after the name.
    for (std::size_t i = 0; i + 1 < inst.count(); ++i) {
        Instrument instrument;
        instrument.name = read_name(inst.at(i));
        auto zones = read_zones(rec.at("ibag"), rec.at("igen"), rec.at("imod"),
                                read_le16(inst.at(i) + 20), read_le16(inst.at(i + 1) + 20));
        if (!zones) return std::unexpected("instrument " + instrument.name + ": " + zones.error());
        instrument.zones = std::move(*zones);
        font.instruments.push_back(std::move(instrument));
    }
    const Records& shdr = rec.at("shdr");
    for (std::size_t i = 0; i + 1 < shdr.count(); ++i) {
        const std::uint8_t* s = shdr.at(i);
        Sample sample;
        sample.name = read_name(s);
        const std::uint32_t start = read_le32(s + 20), end = read_le32(s + 24);
        // The end is exclusive and may equal the frame count. Start equal to end gives an empty
        // sample.
        if (start > end || end > frames) {
            return std::unexpected("sample " + sample.name + " lies outside the sample data");
        }
        sample.data.resize(end - start);
        for (std::uint32_t f = start; f < end; ++f) {
            // Positions in the header count frames over the whole smpl chunk; each sample gets its
            // own copy starting at 0, so samples that overlap in the file become independent.
            sample.data[f - start] =
                static_cast<std::int16_t>(read_le16(sample_bytes.data() + 2 * f));
        }
        // Loop points may lie outside the sample in odd files; keep them relative.
        sample.loop_start = read_le32(s + 28) - start;
        // The subtraction is unsigned and may wrap: start 100 with a loop point at 90 gives 2^32 -
        // 10. write_sf2 adds the new start with the same wrapping, so the point again lies 10
        // frames before the sample.
        sample.loop_end = read_le32(s + 32) - start;
        sample.sample_rate = read_le32(s + 36);
        sample.original_pitch = s[40];
        sample.pitch_correction = static_cast<std::int8_t>(s[41]);
        sample.link = read_le16(s + 42);
        sample.type = read_le16(s + 44);
        font.samples.push_back(std::move(sample));
    }
    return font;
}

// Builds each table in its own buffer and then nests them into chunks, lists and the RIFF body,
// because every size field precedes the data it measures. A font with empty lists still gets all
// the terminal records, which read_sf2 requires.
Bytes write_sf2(const SoundFont& font) {
    Bytes info;
    for (const InfoChunk& c : font.info) {
        put_chunk(info, std::string_view(c.id.data(), 4), c.data);
    }

    Bytes smpl;
    std::vector<std::uint32_t> starts;
    for (const Sample& s : font.samples) {
        // Starts count frames, not bytes, and include the zero frames after earlier samples:
        // samples of 100 and 50 frames start at 0 and 146.
        starts.push_back(static_cast<std::uint32_t>(smpl.size() / 2));
        for (std::int16_t v : s.data) put16(smpl, static_cast<std::uint16_t>(v));
        smpl.insert(smpl.end(), 46 * 2, 0);  // the zero frames every sample must be followed by
    }
    Bytes sdta;
    put_chunk(sdta, "smpl", smpl);

    Bytes phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    std::size_t bag_count = 0, gen_count = 0, mod_count = 0;
    for (const Preset& p : font.presets) {
        put_name(phdr, p.name);
        put16(phdr, p.program);
        put16(phdr, p.bank);
        // The preset's first bag is the number of bags written so far, so this must come before
        // write_zones and the increment.
        put16(phdr, static_cast<std::uint16_t>(bag_count));
        put32(phdr, p.library);
        put32(phdr, p.genre);
        put32(phdr, p.morphology);
        write_zones(p.zones, pbag, pmod, pgen, gen_count, mod_count);
        bag_count += p.zones.size();
    }
    // The terminal preset carries the final bag count; without it the last preset's zones would
    // have no end.
    put_name(phdr, "EOP");
    put16(phdr, 0);
    put16(phdr, 0);
    put16(phdr, static_cast<std::uint16_t>(bag_count));
    // Library, genre and morphology, 4 bytes each, complete the 38-byte record.
    phdr.insert(phdr.end(), 12, 0);
    // The terminal bag holds the final generator and modulator counts, which bound the last zone.
    // The zeroed pmod and pgen records after it are not counted.
    put16(pbag, static_cast<std::uint16_t>(gen_count));
    put16(pbag, static_cast<std::uint16_t>(mod_count));
    pmod.insert(pmod.end(), 10, 0);
    pgen.insert(pgen.end(), 4, 0);

    // Instruments have bag, modulator and generator tables of their own, so their indexes restart
    // at zero.
    bag_count = gen_count = mod_count = 0;
    for (const Instrument& i : font.instruments) {
        put_name(inst, i.name);
        put16(inst, static_cast<std::uint16_t>(bag_count));
        write_zones(i.zones, ibag, imod, igen, gen_count, mod_count);
        bag_count += i.zones.size();
    }
    put_name(inst, "EOI");
    put16(inst, static_cast<std::uint16_t>(bag_count));
    put16(ibag, static_cast<std::uint16_t>(gen_count));
    put16(ibag, static_cast<std::uint16_t>(mod_count));
    imod.insert(imod.end(), 10, 0);
    igen.insert(igen.end(), 4, 0);

    for (std::size_t k = 0; k < font.samples.size(); ++k) {
        const Sample& s = font.samples[k];
        const std::uint32_t start = starts[k];
        put_name(shdr, s.name);
        put32(shdr, start);
        // The end excludes the 46 zero frames, so reading the file back does not lengthen the
        // sample.
        put32(shdr, start + static_cast<std::uint32_t>(s.data.size()));
        put32(shdr, start + s.loop_start);
        put32(shdr, start + s.loop_end);
        put32(shdr, s.sample_rate);
        shdr.push_back(s.original_pitch);
        shdr.push_back(static_cast<std::uint8_t>(s.pitch_correction));
        put16(shdr, s.link);
        put16(shdr, s.type);
    }
    put_name(shdr, "EOS");
    // With the 20-byte name, these zeros complete the 46-byte record.
    shdr.insert(shdr.end(), 26, 0);

    // The format prescribes this order of the nine chunks, although read_sf2 finds them by id.
    Bytes pdta;
    put_chunk(pdta, "phdr", phdr);
    put_chunk(pdta, "pbag", pbag);
    put_chunk(pdta, "pmod", pmod);
    put_chunk(pdta, "pgen", pgen);
    put_chunk(pdta, "inst", inst);
    put_chunk(pdta, "ibag", ibag);
    put_chunk(pdta, "imod", imod);
    put_chunk(pdta, "igen", igen);
    put_chunk(pdta, "shdr", shdr);

    Bytes body;
    put_id(body, "sfbk");
    put_list(body, "INFO", info);
    put_list(body, "sdta", sdta);
    put_list(body, "pdta", pdta);
    Bytes out;
    put_id(out, "RIFF");
    // The RIFF size counts the form type and the lists but not the 8 bytes of id and size before
    // them.
    put32(out, static_cast<std::uint32_t>(body.size()));
    append(out, body.data(), body.size());
    return out;
}

// Works in stages whose order matters: mark what the kept presets reach, copy the marked entries
// while noting their new positions, then rewrite the references in the copies. The source font is
// not changed.
SoundFont keep_presets(const SoundFont& font, const std::function<bool(const Preset&)>& keep) {
    SoundFont out;
    out.info = font.info;
    std::vector<bool> used_instruments(font.instruments.size(), false);
    for (const Preset& p : font.presets) {
        if (!keep(p)) continue;
        out.presets.push_back(p);
        for (const Zone& z : p.zones) {
            for (const Generator& g : z.generators) {
                // An instrument index beyond the list marks nothing, and the same test in the
                // rewriting stage leaves such an amount as it was.
                if (g.oper == kGenInstrument && g.amount < font.instruments.size()) {
                    used_instruments[g.amount] = true;
                }
            }
        }
    }
    std::vector<bool> used_samples(font.samples.size(), false);
    for (std::size_t i = 0; i < font.instruments.size(); ++i) {
        if (!used_instruments[i]) continue;
        for (const Zone& z : font.instruments[i].zones) {
            for (const Generator& g : z.generators) {
                if (g.oper == kGenSampleId && g.amount < font.samples.size()) {
                    used_samples[g.amount] = true;
                }
            }
        }
    }
    // Stereo partners come along, transitively, so that every link stays valid.
    for (bool grew = true; grew;) {
        // One pass may not be enough, since a sample can link to a lower index already passed. If
        // sample 5 links to 2 and 2 links to 7, the first pass adds 2 and the second adds 7. Each
        // further pass needs a newly marked sample, so circular links end too.
        grew = false;
        for (std::size_t s = 0; s < font.samples.size(); ++s) {
            const Sample& sample = font.samples[s];
            // The link is followed only for types other than 1, because it has no meaning for a
            // mono sample.
            if (used_samples[s] && sample.type != 1 && sample.link < font.samples.size() &&
                !used_samples[sample.link]) {
                used_samples[sample.link] = true;
                grew = true;
            }
        }
    }
    // Maps old positions to new ones. If only instruments 1 and 3 are used, they map to 0 and 1.
    // The entries of unused ones stay 0 and are not looked up, since every in-range reference in a
    // kept preset was marked above.
    std::vector<std::uint16_t> instrument_index(font.instruments.size(), 0);
    for (std::size_t i = 0; i < font.instruments.size(); ++i) {
        if (!used_instruments[i]) continue;
        instrument_index[i] = static_cast<std::uint16_t>(out.instruments.size());
        out.instruments.push_back(font.instruments[i]);
    }
    std::vector<std::uint16_t> sample_index(font.samples.size(), 0);
    for (std::size_t s = 0; s < font.samples.size(); ++s) {
        if (!used_samples[s]) continue;
        sample_index[s] = static_cast<std::uint16_t>(out.samples.size());
        out.samples.push_back(font.samples[s]);
    }
    for (Preset& p : out.presets) {
        for (Zone& z : p.zones) {
            for (Generator& g : z.generators) {
                // Each amount is translated once, from old index to new; running this step twice
                // would map an already new index again.
                if (g.oper == kGenInstrument && g.amount < font.instruments.size()) {
                    g.amount = instrument_index[g.amount];
                }
            }
        }
    }
    for (Instrument& i : out.instruments) {
        for (Zone& z : i.zones) {
            for (Generator& g : z.generators) {
                if (g.oper == kGenSampleId && g.amount < font.samples.size()) {
                    g.amount = sample_index[g.amount];
                }
            }
        }
    }
    for (Sample& s : out.samples) {
        // The partner is certain to have been copied, because the marking loop ran until no link
        // led to an unmarked sample. A mono sample's link is carried over unchanged.
        if (s.type != 1 && s.link < font.samples.size()) s.link = sample_index[s.link];
    }
    return out;
}

std::vector<InfoChunk> make_info(const std::string& name, const std::string& copyright,
                                 const std::string& comment) {
    std::vector<InfoChunk> info;
    auto text = [&](const char* id, const std::string& value) {
        InfoChunk c;
        std::memcpy(c.id.data(), id, 4);
        c.data.assign(value.begin(), value.end());
        c.data.push_back(0);
        // The extra zero becomes part of the data and its size, unlike the padding in put_chunk.
        // "Test bank" has 9 characters and reaches 10 bytes with its terminator, while a
        // 4-character name needs both zeros and takes 6.
        if (c.data.size() & 1U) c.data.push_back(0);  // text fields have even length
        info.push_back(std::move(c));
    };
    InfoChunk version;
    std::memcpy(version.id.data(), "ifil", 4);
    // Two 16-bit values, low byte first: major 2, minor 1.
    version.data = {2, 0, 1, 0};
    info.push_back(std::move(version));
    text("isng", "EMU8000");
    text("INAM", name);
    if (!copyright.empty()) text("ICOP", copyright);
    if (!comment.empty()) text("ICMT", comment);
    return info;
}

}  // namespace bankpack
