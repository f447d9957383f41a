/*
 * Keeps the current image of each texture and queues the changes a renderer has yet to apply.
 * Handles and the manager share one state behind a mutex: setting an image updates the kept copy
 * and the queue together, take_delta empties the queue, and resend_all rebuilds it from the kept
 * copies. A texture lives as long as the last handle sharing its entry, whose end queues the
 * identifier for freeing.
 */
#include "gui/texture.hpp"

#include <map>
#include <mutex>

namespace gui {

struct TextureManager::State {
    mutable std::mutex mutex;
    std::uint64_t next_number = 1;
    // Current whole image of every live texture, to resend it whole.
    std::map<TextureId, ImageDelta> live;
    // Order matters: a partial update must come after the whole image it changes.
    std::vector<std::pair<TextureId, ImageDelta>> pending;
    std::vector<TextureId> freed;
};

struct TextureHandle::Entry {
    // Keeps the state alive, so a handle may outlive its manager.
    std::shared_ptr<TextureManager::State> state;
    TextureId id;
    std::string name;
    ~Entry() {
        // The mutex is not recursive, so the last handle must not be dropped by code that holds
        // it.
        std::lock_guard lock(state->mutex);
        state->live.erase(id);
        // An update still pending for it is pointless now.
        std::erase_if(state->pending, [&](const auto& p) { return p.first == id; });
        state->freed.push_back(id);
    }
};

namespace {

bool well_formed(const ColorImage& image) {
    // Divides rather than multiplies, since width * height could overflow: 13 pixels for 4 x 3
    // give 3 with remainder 1 and are refused.
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() / image.width == image.height &&
           image.pixels.size() % image.width == 0;
}

}  // namespace

TextureId TextureHandle::id() const {
    return entry_ ? entry_->id : TextureId{};
}

const std::string& TextureHandle::name() const {
    static const std::string empty;
    return entry_ ? entry_->name : empty;
}

std::array<std::uint64_t, 2> TextureHandle::size() const {
    if (!entry_) return {0, 0};
    std::lock_guard lock(entry_->state->mutex);
    const auto it = entry_->state->live.find(entry_->id);
    if (it == entry_->state->live.end()) return {0, 0};
    return {it->second.image.width, it->second.image.height};
}

void TextureHandle::set(ColorImage image, TextureOptions options) {
    // A malformed image is ignored and the former one stays.
    if (!entry_ || !well_formed(image)) return;
    std::lock_guard lock(entry_->state->mutex);
    ImageDelta delta{std::move(image), options, std::nullopt};
    entry_->state->live.insert_or_assign(entry_->id, delta);
    entry_->state->pending.emplace_back(entry_->id, std::move(delta));
}

void TextureHandle::set_partial(std::array<std::uint64_t, 2> pos, ColorImage image,
                                TextureOptions options) {
    if (!entry_ || !well_formed(image)) return;
    std::lock_guard lock(entry_->state->mutex);
    const auto it = entry_->state->live.find(entry_->id);
    if (it == entry_->state->live.end()) return;
    ColorImage& whole = it->second.image;
    // The position tests keep the subtractions from wrapping: at 8 in a width of 10, 2 columns are
    // left, so an image 3 wide is refused whole.
    if (pos[0] > whole.width || image.width > whole.width - pos[0] || pos[1] > whole.height ||
        image.height > whole.height - pos[1]) {
        return;
    }
    // The kept copy is patched too, or resend_all would bring back the old pixels.
    for (std::uint64_t row = 0; row < image.height; ++row) {
        for (std::uint64_t col = 0; col < image.width; ++col) {
            whole.pixels[(pos[1] + row) * whole.width + pos[0] + col] =
                image.pixels[row * image.width + col];
        }
    }
    it->second.options = options;
    entry_->state->pending.emplace_back(entry_->id, ImageDelta{std::move(image), options, pos});
}

TextureManager::TextureManager() : state_(std::make_shared<State>()) {}
TextureManager::~TextureManager() = default;

TextureHandle TextureManager::load(std::string name, ColorImage image, TextureOptions options) {
    TextureId id;
    {
        // The lock ends with this block, because load_with_id locks the same mutex again through
        // set.
        std::lock_guard lock(state_->mutex);
        id = TextureId::managed(state_->next_number++);
    }
    return load_with_id(id, std::move(name), std::move(image), options);
}

TextureHandle TextureManager::load_with_id(TextureId id, std::string name, ColorImage image,
                                           TextureOptions options) {
    // Built in place: a temporary Entry's destructor would free the identifier.
    auto entry = std::make_shared<TextureHandle::Entry>(state_, id, std::move(name));
    TextureHandle handle(std::move(entry));
    handle.set(std::move(image), options);
    return handle;
}

TexturesDelta TextureManager::take_delta() {
    std::lock_guard lock(state_->mutex);
    TexturesDelta delta;
    delta.set = std::move(state_->pending);
    delta.free = std::move(state_->freed);
    state_->pending.clear();
    state_->freed.clear();
    return delta;
}

void TextureManager::resend_all() {
    std::lock_guard lock(state_->mutex);
    // The kept images already contain what was pending.
    state_->pending.clear();
    for (const auto& [id, whole] : state_->live) state_->pending.emplace_back(id, whole);
}

std::size_t TextureManager::live_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->live.size();
}

}  // namespace gui
