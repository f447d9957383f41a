/*
 * Scripts what a fake does with a state stream and records what it was given. A test builds write
 * and seek steps, run_stream_steps plays them in order when a fake saves its state, and read_rest
 * drains the stream when a fake restores. FakeStateLog keeps the restored bytes under the method's
 * name; its mutex lets a test read the entries while another thread adds to them.
 */
#include "vst3_host/testing/fake_state.hpp"

#include <algorithm>

namespace vst3_host::testing {

FakeStreamStep FakeStreamStep::write(std::vector<std::uint8_t> bytes, std::size_t piece) {
    FakeStreamStep step;
    step.kind = Kind::Write;
    step.bytes = std::move(bytes);
    step.piece = piece;
    return step;
}

FakeStreamStep FakeStreamStep::seek(std::int64_t offset, std::int32_t mode) {
    FakeStreamStep step;
    step.kind = Kind::Seek;
    step.offset = offset;
    step.mode = mode;
    return step;
}

void FakeStateLog::add(std::string method, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    entries_.emplace_back(std::move(method), std::move(bytes));
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> FakeStateLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

// Stops at the first stream call that does not return kResultOk and hands that result back, so
// later steps never run.
vst3::tresult run_stream_steps(const std::vector<FakeStreamStep>& steps, vst3::IBStream* stream) {
    if (stream == nullptr) {
        return vst3::kInvalidArgument;
    }
    for (const FakeStreamStep& step : steps) {
        if (step.kind == FakeStreamStep::Kind::Seek) {
            const vst3::tresult result = stream->seek(step.offset, step.mode, nullptr);
            if (result != vst3::kResultOk) {
                return result;
            }
            continue;
        }
        // A piece of 0 means one write for everything. Ten bytes with a piece of 4 go out as 4, 4
        // and 2.
        const std::size_t piece = step.piece == 0 ? step.bytes.size() : step.piece;
        std::size_t done = 0;
        // The body runs before the test, so a step without bytes still makes one write call of
        // length 0.
        do {
            const std::size_t n = std::min(piece, step.bytes.size() - done);
            vst3::int32 written = -1;
            const vst3::tresult result =
                stream->write(const_cast<std::uint8_t*>(step.bytes.data() + done),
                              static_cast<vst3::int32>(n), &written);
            if (result != vst3::kResultOk) {
                return result;
            }
            done += n;
        } while (done < step.bytes.size());
    }
    return vst3::kResultOk;
}

std::vector<std::uint8_t> read_rest(vst3::IBStream* stream) {
    std::vector<std::uint8_t> bytes;
    if (stream == nullptr) {
        return bytes;
    }
    std::uint8_t piece[4096];
    for (;;) {
        vst3::int32 read = 0;
        // Short reads are fine: the loop goes on until a read fails or delivers nothing.
        if (stream->read(piece, sizeof piece, &read) != vst3::kResultOk || read <= 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), piece, piece + read);
    }
}

}  // namespace vst3_host::testing
