#include "player/classes/LKLabelAtlas.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL_video.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/scenegraph/SGGLState.h"
#include "platform/media/GLError.h"
#include "player/classes/LKTexture.h"

namespace lk {

namespace {

// Places are a little wider than their first picture, so that a string that
// grows by a character or two still fits; heights are rounded so that labels
// of one font size share shelves.
constexpr int kWidthStep = 16;
constexpr int kGrowthRoom = 8;
constexpr int kHeightStep = 4;

bool atlasEnabled = true;
// Trivially destructible, so still readable after the thread's atlas is gone.
thread_local bool atlasGone = false;

int roundedUp(int value, int step) { return (value + step - 1) / step * step; }

// Whether name is still the page made in this context: a context made after
// the page's was destroyed may reuse both its address and the texture name.
bool pageAlive(GLuint name, int side) {
    if (!glIsTexture(name)) return false;
    SGGLBindTexture(name);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_HEIGHT, &height);
    return width == side && height == side;
}

} // namespace

void LKLabelAtlasSetEnabled(bool enabled) { atlasEnabled = enabled; }
bool LKLabelAtlasEnabled() { return atlasEnabled; }

LKLabelAtlas& LKLabelAtlas::current() {
    thread_local LKLabelAtlas atlas;
    return atlas;
}

LKLabelAtlas::~LKLabelAtlas() { atlasGone = true; }

std::optional<LKAtlasPlace> LKLabelAtlas::take(int width, int height) {
    void* context = SDL_GL_GetCurrentContext();
    if (!context || width <= 0 || height <= 0) return std::nullopt;
    int side = std::min(kPageSide, LKMaxRectangleTextureSize());
    if (width + 2 > side || height + 2 > side) return std::nullopt;
    int w = std::min(roundedUp(width + 2 + kGrowthRoom, kWidthStep), side);
    int h = std::min(roundedUp(height + 2, kHeightStep), side);
    for (Page& page : pages_) {
        if (page.context != context) continue;
        if (!pageAlive(page.texture, page.side)) {
            page.context = nullptr;
            continue;
        }
        if (auto place = takeInPage(page, w, h)) return place;
    }
    Page* page = newPage(context);
    return page ? takeInPage(*page, std::min(w, page->side), std::min(h, page->side)) : std::nullopt;
}

std::optional<LKAtlasPlace> LKLabelAtlas::takeInPage(Page& page, int width, int height) {
    for (Shelf& shelf : page.shelves) {
        if (shelf.height != height) continue;
        for (auto span = shelf.free.begin(); span != shelf.free.end(); ++span) {
            if (span->width < width) continue;
            LKAtlasPlace place{page.texture, span->x, shelf.y, width, height};
            // A remainder too narrow for another label stays with this place.
            if (span->width - width >= kWidthStep) {
                span->x += width;
                span->width -= width;
            } else {
                place.width = span->width;
                shelf.free.erase(span);
            }
            return place;
        }
        if (shelf.end + width <= page.side) {
            LKAtlasPlace place{page.texture, shelf.end, shelf.y, width, height};
            shelf.end += width;
            return place;
        }
    }
    if (page.shelvesEnd + height > page.side) return std::nullopt;
    page.shelves.push_back({page.shelvesEnd, height, width, {}});
    page.shelvesEnd += height;
    return LKAtlasPlace{page.texture, 0, page.shelves.back().y, width, height};
}

LKLabelAtlas::Page* LKLabelAtlas::newPage(void* context) {
    int side = std::min(kPageSide, LKMaxRectangleTextureSize());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return nullptr;
    SGGLBindTexture(texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    CheckGLError("glTexImage2D");
    auto* copy = static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(side) * side, 4));
    if (!copy) {
        glDeleteTextures(1, &texture);
        return nullptr;
    }
    pages_.push_back({texture, context, side, 0, {}, std::unique_ptr<uint8_t, FreeDeleter>(copy), {}});
    return &pages_.back();
}

void LKLabelAtlas::FreeDeleter::operator()(uint8_t* bytes) const { std::free(bytes); }

void LKLabelAtlas::Written::add(int x, int y, int width, int height) {
    if (empty()) {
        *this = {x, y, x + width, y + height};
        return;
    }
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x + width);
    y1 = std::max(y1, y + height);
}

LKLabelAtlas::Page* LKLabelAtlas::pageOf(uint32_t texture) {
    void* context = SDL_GL_GetCurrentContext();
    for (Page& page : pages_) {
        if (page.texture == texture && page.context && page.context == context) return &page;
    }
    return nullptr;
}

void LKLabelAtlas::give(const LKAtlasPlace& place) {
    if (atlasGone) return;
    SGGLFlush();
    current().giveInPages(place);
}

void LKLabelAtlas::giveInPages(const LKAtlasPlace& place) {
    auto page = std::find_if(pages_.begin(), pages_.end(),
                             [&](const Page& p) { return p.texture == place.texture && p.context; });
    if (page == pages_.end()) return;
    auto shelf = std::find_if(page->shelves.begin(), page->shelves.end(),
                              [&](const Shelf& s) { return s.y == place.y; });
    if (shelf == page->shelves.end()) return;
    Span freed{place.x, place.width};
    // Free neighbours join the freed span, and a span at the shelf's end gives the room back to it.
    for (auto span = shelf->free.begin(); span != shelf->free.end();) {
        if (span->x + span->width == freed.x || freed.x + freed.width == span->x) {
            freed = {std::min(span->x, freed.x), span->width + freed.width};
            span = shelf->free.erase(span);
        } else {
            ++span;
        }
    }
    if (freed.x + freed.width == shelf->end) {
        shelf->end = freed.x;
    } else {
        shelf->free.push_back(freed);
    }
}

void LKLabelAtlas::write(const LKAtlasPlace& place, const media::Bitmap& picture) {
    if (atlasGone) return;
    Page* page = current().pageOf(place.texture);
    int w = picture.width, h = picture.height;
    if (!page || w <= 0 || h <= 0 || w + 2 > place.width || h + 2 > place.height) return;
    // Each row with its edge texels repeated, and the edge rows repeated above and below.
    const std::size_t pageRow = static_cast<std::size_t>(page->side) * 4;
    uint8_t* topLeft = page->copy.get() + static_cast<std::size_t>(place.y) * pageRow + place.x * 4;
    for (int y = 0; y < h + 2; ++y) {
        const uint8_t* source = picture.row(std::clamp(y - 1, 0, h - 1));
        uint8_t* row = topLeft + static_cast<std::size_t>(y) * pageRow;
        std::memcpy(row, source, 4);
        std::memcpy(row + 4, source, static_cast<std::size_t>(w) * 4);
        std::memcpy(row + static_cast<std::size_t>(w + 1) * 4, source + static_cast<std::size_t>(w - 1) * 4,
                    4);
    }
    page->written.add(place.x, place.y, w + 2, h + 2);
    current().anyWritten_ = true;
    SGGLSetBeforeDrawing(&LKLabelAtlas::uploadWritten);
}

bool LKLabelAtlas::inCurrentContext(const LKAtlasPlace& place) {
    return !atlasGone && current().pageOf(place.texture) != nullptr;
}

void LKLabelAtlas::uploadWritten() {
    // Called before every drawing: nothing to do is the usual answer, found without a call out.
    if (atlasGone || !current().anyWritten_) return;
    void* context = SDL_GL_GetCurrentContext();
    bool left = false;
    for (Page& page : current().pages_) {
        if (page.written.empty()) continue;
        if (context && page.context == context) {
            current().upload(page);
        } else {
            left = true;
        }
    }
    current().anyWritten_ = left;
}

// Binds by hand and binds back: this runs inside the scene graph's drawing,
// whose state cache must find the texture it last bound.
void LKLabelAtlas::upload(Page& page) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, page.texture);
    const Written& w = page.written;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, page.side);
    const uint8_t* first = page.copy.get() + (static_cast<std::size_t>(w.y0) * page.side + w.x0) * 4;
    glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, w.x0, w.y0, w.x1 - w.x0, w.y1 - w.y0, GL_RGBA,
                    GL_UNSIGNED_BYTE, first);
    CheckGLError("glTexSubImage2D");
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, static_cast<GLuint>(bound));
    page.written = {};
}

} // namespace lk
