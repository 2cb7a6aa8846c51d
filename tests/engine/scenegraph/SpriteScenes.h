#pragma once
// The sprite scenes that the drawing benchmark times and the pixel test
// compares: each builds a tree of nodes in a 480 x 320 view and can be
// advanced frame by frame. Header-only, shared by the test and the benchmark.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/scenegraph/nodes/SGParticleSystemNode.h"
#include "engine/scenegraph/nodes/SGRenderEnvironmentNode.h"
#include "engine/scenegraph/nodes/SGReplicatorNode.h"
#include "engine/scenegraph/nodes/SGSpriteNode.h"
#include "engine/scenegraph/nodes/SGWrapNode.h"

namespace lk::scenes {

enum class Kind {
    Grid,       // textured and untextured sprites alternate
    Blocks,     // the untextured half, then the textured half
    Textured,   // every sprite textured with one texture
    Moving,     // textured sprites that move each frame, every other one turning
    Particles,  // a turning, textured particle fountain and an unturned, untextured one
    Wrap,       // a grid inside a wrap node that repeats it on both axes
    Replicator, // a tenth of a grid, replicated ten times
    Mixed,      // every blend mode, two images, wrap modes, tints and nested opacity
    Turned,     // sprites turned and scaled, each its own angle and size, most textured
    Spinning,   // a fountain of textured particles that all spin, as a burst does
};

inline const char* nameOf(Kind kind) {
    static const char* const names[] = {"grid", "blocks",     "textured", "moving", "particles",
                                        "wrap", "replicator", "mixed",    "turned", "spinning"};
    return names[static_cast<int>(kind)];
}

// An 8 x 8 rectangle texture with a different colour and alpha in each
// texel, so that a wrong texel or blend shows in the pixels.
inline GLuint patternTexture(unsigned seed) {
    unsigned char texels[8 * 8 * 4];
    for (int i = 0; i < 8 * 8; ++i) {
        texels[4 * i] = static_cast<unsigned char>(i * 37 + seed * 91);
        texels[4 * i + 1] = static_cast<unsigned char>(i * 11 + 128);
        texels[4 * i + 2] = static_cast<unsigned char>(255 - i * 3 - seed * 40);
        texels[4 * i + 3] = static_cast<unsigned char>(i % 3 == 0 ? 255 : 96 + i * 2);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Image and text uploads leave their row length in force.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    return name;
}

inline void setNumber(SGPort& port, float number) {
    SGPortValue v{};
    v.number = number;
    port.setValue(v);
}

inline void setInteger(SGPort& port, int32_t integer) {
    SGPortValue v{};
    v.integer = integer;
    port.setValue(v);
}

inline void setColor(SGPort& port, float r, float g, float b, float a) {
    SGPortValue v{};
    v.color[0] = r, v.color[1] = g, v.color[2] = b, v.color[3] = a;
    port.setValue(v);
}

class Scene {
public:
    Scene(Kind kind, int count) : kind_(kind), count_(count) {
        images_[0] = new SGImage(patternTexture(0), 8, 8, 8, 8, 0);
        images_[1] = new SGImage(patternTexture(1), 8, 8, 8, 8, 1);
        root_ = new SGRenderEnvironmentNode;
        switch (kind) {
        case Kind::Grid:
        case Kind::Blocks:
        case Kind::Textured:
        case Kind::Moving:
            fill(root_, count);
            break;
        case Kind::Particles:
            addParticles();
            break;
        case Kind::Wrap: {
            auto* wrap = new SGWrapNode;
            const float settings[] = {100, 300, 1, 1, 480, 320};
            for (int id = 0; id < 6; ++id) {
                SGPortValue v{};
                if (id == SGWrapNode::wrapXID || id == SGWrapNode::wrapYID) {
                    v.boolean = 1;
                } else {
                    v.number = settings[id];
                }
                wrap->portForID(id)->setValue(v);
            }
            fill(wrap, count / 4);
            adopt(wrap);
            break;
        }
        case Kind::Replicator: {
            auto* replicator = new SGReplicatorNode;
            setNumber(replicator->angle, 30);
            setNumber(replicator->spacing, 12.5f);
            setInteger(replicator->copies, 10);
            fill(replicator, count / 10);
            adopt(replicator);
            break;
        }
        case Kind::Mixed:
            addMixed();
            break;
        case Kind::Turned:
            addTurned();
            break;
        case Kind::Spinning:
            addFountain(count, images_[0], 200);
            break;
        }
    }

    ~Scene() {
        root_->release();
        for (SGImage* image : images_) image->release();
    }

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    SGRenderEnvironmentNode* root() const { return root_; }
    int count() const { return count_; }

    // Changes what moves between frames; the first frame is 0.
    void advance(int frame) {
        if (kind_ == Kind::Moving) {
            for (std::size_t i = 0; i < sprites_.size(); ++i) {
                SGSpriteNode* sprite = sprites_[i];
                float phase = 0.05f * static_cast<float>(frame) + static_cast<float>(i);
                setNumber(sprite->x, 240 + 200 * std::sin(phase * 0.7f) + 0.3f * static_cast<float>(frame));
                setNumber(sprite->y, 160 + 140 * std::cos(phase * 1.3f));
                if (i % 2) setNumber(sprite->angle, 7.5f * static_cast<float>(frame) + static_cast<float>(i));
            }
        }
        for (SGParticleSystemNode* fountain : fountains_) {
            setNumber(*fountain->portForID(SGParticleSystemNode::timeID), 1 + static_cast<float>(frame) / 60);
        }
    }

    // Every sprite at the same angle, and every particle born at it without spinning.
    void tintAll(float r, float g, float b, float a) {
        for (SGSpriteNode* sprite : sprites_) setColor(sprite->color, r, g, b, a);
    }

    void turnAll(float degrees) {
        for (SGSpriteNode* sprite : sprites_) setNumber(sprite->angle, degrees);
        for (SGParticleSystemNode* fountain : fountains_) {
            setNumber(*fountain->portForID(SGParticleSystemNode::rotationID), degrees);
            setNumber(*fountain->portForID(SGParticleSystemNode::angularVelocityID), 0);
        }
    }

private:
    bool textured(int i) const {
        switch (kind_) {
        case Kind::Blocks:
            return i >= count_ / 2;
        case Kind::Textured:
        case Kind::Moving:
            return true;
        default:
            return i % 2 != 0;
        }
    }

    void adopt(SGNode* node) {
        root_->addNode(node);
        node->release();
    }

    SGSpriteNode* sprite(float x, float y, float w, float h, SGImage* image) {
        auto* node = new SGSpriteNode;
        setNumber(node->x, x);
        setNumber(node->y, y);
        setNumber(node->width, w);
        setNumber(node->height, h);
        if (image) node->image.setImage(image);
        sprites_.push_back(node);
        return node;
    }

    void fill(SGRenderEnvironmentNode* environment, int count) {
        for (int i = 0; i < count; ++i) {
            float x = static_cast<float>(i % 480);
            float y = static_cast<float>((i / 480) * 8 % 320);
            SGSpriteNode* node = sprite(x, y, 8, 8, textured(i) ? images_[0] : nullptr);
            environment->addNode(node);
            node->release();
        }
    }

    // A textured fountain that turns, and an untextured one that does not.
    void addParticles() {
        addFountain(count_ - count_ / 2, images_[0], 45);
        addFountain(count_ / 2, nullptr, 0);
    }

    void addFountain(int count, SGImage* image, float angularVelocity) {
        auto* fountain = new SGParticleSystemNode;
        using ID = SGParticleSystemNode::PortID;
        SGPortValue v{};
        v.integer = count;
        fountain->portForID(ID::numParticlesID)->setValue(v);
        v.boolean = 1;
        fountain->portForID(ID::spawnParticlesID)->setValue(v);
        if (image) fountain->portForID(ID::imageID)->setImage(image);
        setColor(*fountain->portForID(ID::colorID), 1, 1, 1, 1);
        setColor(*fountain->portForID(ID::colorTargetID), 1, 0.5f, 0, 0.5f);
        const std::pair<ID, float> numbers[] = {
            {ID::xID, image ? 240.0f : 120.0f},
            {ID::yID, 40},
            {ID::directionID, 90},
            {ID::speedID, 100},
            {ID::gravityYID, -40},
            {ID::lifetimeID, 3},
            {ID::lifestartID, 3},
            {ID::sizeID, 6},
            {ID::sizeTargetID, 2},
            {ID::sizeTransitionTimeID, 3},
            {ID::angularVelocityID, angularVelocity},
            {ID::colorTransitionTimeID, 2},
        };
        for (auto [id, number] : numbers) setNumber(*fountain->portForID(id), number);
        adopt(fountain);
        fountains_.push_back(fountain);
    }

    // Off-grid centres, sizes that are not whole texels, one sprite in seven
    // untextured and one in fifty with the other image: runs of turned quads of one state.
    void addTurned() {
        for (int i = 0; i < count_; ++i) {
            float x = 6.25f + static_cast<float>(i * 37 % 468);
            float y = 5.5f + static_cast<float>(i * 23 % 310);
            SGImage* image = i % 7 == 3 ? nullptr : images_[i % 50 == 0 ? 1 : 0];
            SGSpriteNode* node =
                sprite(x, y, 5 + static_cast<float>(i % 5) * 2.5f, 4 + static_cast<float>(i % 3) * 3, image);
            setNumber(node->angle, static_cast<float>(i) * 7.3f - 400);
            setColor(node->color, 1, 0.5f + (i % 2) * 0.5f, 1, 0.75f + (i % 2) * 0.25f);
            root_->addNode(node);
            node->release();
        }
    }

    // Consecutive sprites differ in one state or another, and runs of equal
    // state sit between them.
    void addMixed() {
        auto* inner = new SGRenderEnvironmentNode;
        inner->setOpacity(0.5f);
        for (int i = 0; i < count_; ++i) {
            float x = 12.25f + static_cast<float>(i * 29 % 460);
            float y = 10.5f + static_cast<float>(i * 17 % 300);
            SGImage* image = i % 5 == 4 ? nullptr : images_[(i / 3) % 2];
            SGSpriteNode* node = sprite(x, y, 6 + static_cast<float>(i % 7) * 3, 10, image);
            setInteger(node->blendingMode, (i / 4) % 6);
            setColor(node->color, 1, (i % 3) * 0.5f, 0.25f, 0.5f + (i % 2) * 0.5f);
            if (i % 11 == 0) setNumber(node->angle, static_cast<float>(i));
            if (i % 13 == 0) {
                setInteger(node->horizontalWrapping, SGWrapTile);
                setInteger(node->verticalWrapping, SGWrapFixed);
            }
            (i % 4 == 3 ? inner : root_)->addNode(node);
            node->release();
        }
        adopt(inner);
        addParticles();
    }

    Kind kind_;
    int count_;
    SGImage* images_[2];
    SGRenderEnvironmentNode* root_;
    std::vector<SGParticleSystemNode*> fountains_; // borrowed, as the sprites
    std::vector<SGSpriteNode*> sprites_;           // borrowed: held by their environments
};

} // namespace lk::scenes
