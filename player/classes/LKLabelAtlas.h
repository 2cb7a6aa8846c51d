#pragma once
// Large rectangle textures that text pictures share, each picture in a
// rectangle of its own, so that sprites showing different labels draw from one
// texture and batch together. A picture that changes is written into its
// rectangle again while it fits there, without a new texture.
//
// Pictures are written into a copy of the page in memory and reach the
// texture in one upload, of the rectangle around what changed, just before
// the scene graph next draws: a frame whose labels all change makes one
// upload, not one per label.
//
// Each rectangle carries a one-texel border copied from the picture's edges:
// linear sampling then reads at the picture's edges what clamping to the edge
// of a texture of its own would give, so pixels drawn from here are those of
// a picture in its own texture.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/media/Bitmap.h"

namespace lk {

// A rectangle of a page, its border included.
struct LKAtlasPlace {
    uint32_t texture = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // The picture's own texels start inside the border.
    int originX() const { return x + 1; }
    int originY() const { return y + 1; }
    bool holds(int pictureWidth, int pictureHeight) const {
        return pictureWidth + 2 <= width && pictureHeight + 2 <= height;
    }
};

// The places of the current GL context's pages (one set per thread, as the
// scene graph's GL state). Places are taken and written by code that runs
// while a drawing is under way: the texture is bound through the scene
// graph's state cache, so quads of the same page keep waiting in their batch.
class LKLabelAtlas {
public:
    static LKLabelAtlas& current();

    // A place for a picture of width x height texels (with room to grow a
    // little), or nothing when the picture is larger than a page or there is
    // no GL context.
    std::optional<LKAtlasPlace> take(int width, int height);
    // The place is free for other pictures. Quads still waiting in the batch
    // are drawn first, as they may show it. Images released after the
    // thread's atlas has gone (at exit) give nothing back.
    static void give(const LKAtlasPlace& place);
    // The picture (rows bottom first, RGBA) and its border into place, which
    // holds it.
    static void write(const LKAtlasPlace& place, const media::Bitmap& picture);
    // Uploads what was written since the last upload into the pages of the
    // current context (the scene graph calls it before it draws).
    static void uploadWritten();
    // Whether place is in a page of the current GL context, where it can be
    // written again.
    static bool inCurrentContext(const LKAtlasPlace& place);

    // Pages are this many texels on a side, or the largest texture if smaller.
    static constexpr int kPageSide = 1024;

private:
    struct Span {
        int x;
        int width;
    };
    struct Shelf {
        int y;
        int height;
        int end; // where the untouched part of the shelf starts
        std::vector<Span> free;
    };
    struct FreeDeleter {
        void operator()(uint8_t* bytes) const;
    };
    // The rows of a page's copy written since its last upload.
    struct Written {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x0 >= x1 || y0 >= y1; }
        void add(int x, int y, int width, int height);
    };
    struct Page {
        uint32_t texture;
        void* context; // the GL context current when it was made
        int side;
        int shelvesEnd; // where the untouched part of the page starts
        std::vector<Shelf> shelves;
        // The page's texels (RGBA, side x side), zeroed memory the system
        // backs only where pictures are written.
        std::unique_ptr<uint8_t, FreeDeleter> copy;
        Written written;
    };

    LKLabelAtlas() = default;
    ~LKLabelAtlas();
    void giveInPages(const LKAtlasPlace& place);
    static std::optional<LKAtlasPlace> takeInPage(Page& page, int width, int height);
    Page* newPage(void* context);
    Page* pageOf(uint32_t texture);
    void upload(Page& page);

    std::vector<Page> pages_;
    bool anyWritten_ = false;
};

// A debug switch, on by default. Off, every label gets a texture of its own,
// as any text texture does: the plain way, against which the pixels drawn
// from the atlas are checked.
void LKLabelAtlasSetEnabled(bool enabled);
bool LKLabelAtlasEnabled();

} // namespace lk
