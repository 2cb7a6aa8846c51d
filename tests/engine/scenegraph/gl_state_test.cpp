// Where the drawing nodes leave GL state: the defaults once drawing ends, the
// last node's state between the nodes of an environment, and a cache that
// forgets foreign changes when it is told to, when drawing starts afresh and
// around calls out to script code.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/scenegraph/SGGLState.h"
#include "engine/scenegraph/nodes/SGParticleSystemNode.h"
#include "engine/scenegraph/nodes/SGReplicatorNode.h"
#include "engine/scenegraph/nodes/SGSimpleNodes.h"
#include "engine/scenegraph/nodes/SGSpriteNode.h"
#include "engine/scenegraph/nodes/SGWrapNode.h"
#include "tests/engine/scenegraph/GLSupport.h"
#include "tests/engine/scenegraph/LuaSupport.h"
#include "tests/engine/scenegraph/SpriteScenes.h"

using namespace lk::test;
using namespace lk::scenes;

namespace {

struct GLState {
    GLint source = 0;
    GLint destination = 0;
    bool texturing = false;

    bool isDefault() const {
        return source == GL_SRC_ALPHA && destination == GL_ONE_MINUS_SRC_ALPHA && texturing;
    }
};

GLState currentState() {
    GLState state;
    glGetIntegerv(GL_BLEND_SRC, &state.source);
    glGetIntegerv(GL_BLEND_DST, &state.destination);
    state.texturing = glIsEnabled(GL_TEXTURE_RECTANGLE_ARB);
    return state;
}

// What a drawing must leave as it found it: the matrices (with their bits),
// their stacks and mode, and no client array enabled.
struct Frame {
    GLfloat projection[16] = {};
    GLfloat modelView[16] = {};
    GLint stacks[2] = {};
    GLint mode = 0;
    bool arrays = false;

    bool operator==(const Frame& other) const {
        return std::memcmp(projection, other.projection, sizeof projection) == 0 &&
               std::memcmp(modelView, other.modelView, sizeof modelView) == 0 &&
               stacks[0] == other.stacks[0] && stacks[1] == other.stacks[1] && mode == other.mode &&
               arrays == other.arrays;
    }
};

Frame currentFrame() {
    Frame frame;
    glGetFloatv(GL_PROJECTION_MATRIX, frame.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, frame.modelView);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &frame.stacks[0]);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &frame.stacks[1]);
    glGetIntegerv(GL_MATRIX_MODE, &frame.mode);
    frame.arrays =
        glIsEnabled(GL_VERTEX_ARRAY) || glIsEnabled(GL_COLOR_ARRAY) || glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    return frame;
}

// A node that runs test code where a drawing node would draw.
class ProbeNode : public SGNode {
public:
    explicit ProbeNode(std::function<void()> body) : body_(std::move(body)) {}
    void compute() override { body_(); }

private:
    std::function<void()> body_;
};

template <class Node> Node* adopt(SGRenderEnvironmentNode* environment, Node* node) {
    environment->addNode(node);
    node->release();
    return node;
}

SGSpriteNode* sprite(float x, float y, SGImage* image = nullptr) {
    auto* node = new SGSpriteNode;
    setNumber(node->x, x);
    setNumber(node->y, y);
    setNumber(node->width, 10);
    setNumber(node->height, 10);
    if (image) node->image.setImage(image);
    return node;
}

// An untextured additive sprite: the state furthest from the defaults.
SGSpriteNode* additiveSprite(float x, float y) {
    SGSpriteNode* node = sprite(x, y);
    setInteger(node->blendingMode, SGBlendAdditive);
    return node;
}

// Turned sprites that change texture and texturing from one to the next: the
// batch stays in clip space across the changes.
SGRenderEnvironmentNode* turnedSpritesChangingTexture(SGImage* image) {
    auto* root = new SGRenderEnvironmentNode;
    for (int i = 0; i < 6; ++i) {
        SGSpriteNode* node = adopt(root, sprite(20.0f + 15 * i, 30, i % 2 ? image : nullptr));
        setNumber(node->angle, 30.0f * i + 10);
    }
    return root;
}

SGParticleSystemNode* additiveFountain() {
    auto* node = new SGParticleSystemNode;
    using ID = SGParticleSystemNode::PortID;
    SGPortValue v{};
    v.integer = 4;
    node->portForID(ID::numParticlesID)->setValue(v);
    setInteger(*node->portForID(ID::blendingModeID), SGBlendAdditive);
    return node;
}

class GLStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetGL();
        image_ = new SGImage(makeTexture(4, 4, 0x0000ffff), 4, 4, 4, 4, 0);
    }
    void TearDown() override {
        SGGLStateSetCaching(true);
        image_->release();
    }
    SGImage* image_ = nullptr;
};

} // namespace

// Whatever drew last, whoever looks after drawing ends sees the defaults.
TEST_F(GLStateTest, DefaultsComeBackWhenDrawingEnds) {
    struct Case {
        const char* what;
        std::function<SGNode*()> make;
    } cases[] = {
        {"a sprite alone", [] { return additiveSprite(50, 50); }},
        {"a fountain alone", [] { return additiveFountain(); }},
        {"an environment",
         [] {
             auto* root = new SGRenderEnvironmentNode;
             adopt(root, additiveSprite(50, 50));
             return root;
         }},
        {"nested environments",
         [] {
             auto* root = new SGRenderEnvironmentNode;
             auto* inner = adopt(root, new SGRenderEnvironmentNode);
             adopt(inner, sprite(20, 20));
             adopt(inner, additiveFountain());
             return root;
         }},
        {"a replicator",
         [] {
             auto* replicator = new SGReplicatorNode;
             setInteger(replicator->copies, 3);
             adopt(replicator, additiveSprite(50, 50));
             return replicator;
         }},
        {"a wrap node",
         [] {
             auto* wrap = new SGWrapNode;
             SGPortValue on{};
             on.boolean = 1;
             wrap->wrapX.setValue(on);
             adopt(wrap, additiveSprite(50, 50));
             return wrap;
         }},
        {"turned sprites changing texture", [this] { return turnedSpritesChangingTexture(image_); }},
        {"turned sprites in a wrap node",
         [this] {
             auto* wrap = new SGWrapNode;
             SGPortValue on{};
             on.boolean = 1;
             wrap->wrapX.setValue(on);
             adopt(wrap, turnedSpritesChangingTexture(image_));
             return wrap;
         }},
    };
    glMatrixMode(GL_PROJECTION);
    glTranslatef(0.25f, 0, 0);
    glMatrixMode(GL_MODELVIEW);
    glRotatef(1, 0, 0, 1);
    const Frame before = currentFrame();
    for (bool caching : {true, false}) {
        for (const Case& c : cases) {
            SGGLStateSetCaching(caching);
            SGNode* node = c.make();
            node->compute();
            EXPECT_TRUE(currentState().isDefault()) << c.what << (caching ? "" : ", caching off");
            EXPECT_TRUE(currentFrame() == before) << c.what << (caching ? "" : ", caching off");
            node->release();
        }
    }
}

// No restoration after each node: the next node finds the state the last one
// left (with caching off, the defaults, as each node restores them).
TEST_F(GLStateTest, BetweenNodesTheLastNodesStateStays) {
    for (bool caching : {true, false}) {
        SGGLStateSetCaching(caching);
        auto* root = new SGRenderEnvironmentNode;
        adopt(root, additiveSprite(50, 50));
        GLState seen;
        adopt(root, new ProbeNode([&] { seen = currentState(); }));
        root->compute();
        if (caching) {
            EXPECT_EQ(seen.source, GL_SRC_ALPHA);
            EXPECT_EQ(seen.destination, GL_ONE);
            EXPECT_FALSE(seen.texturing);
        } else {
            EXPECT_TRUE(seen.isDefault());
        }
        root->release();
    }
}

namespace {

// A frame of a red-tinted textured sprite next to an untextured one; the
// texture is white, so a wrong colour, texture or blend shows.
class TwoSprites {
public:
    TwoSprites() : image_(new SGImage(makeTexture(4, 4, 0xffffffff), 4, 4, 4, 4, 0)) {
        root_ = new SGRenderEnvironmentNode;
        SGSpriteNode* red = adopt(root_, sprite(20, 20, image_));
        setColor(red->color, 1, 0, 0, 1);
        middle_ = adopt(root_, new SGRenderEnvironmentNode);
        SGSpriteNode* alsoRed = adopt(root_, sprite(40, 20, image_));
        setColor(alsoRed->color, 1, 0, 0, 1);
        adopt(root_, sprite(60, 20));
    }
    ~TwoSprites() {
        root_->release();
        image_->release();
    }

    // Something that runs between the two red sprites.
    void between(std::function<void()> body) { adopt(middle_, new ProbeNode(std::move(body))); }

    void drawAndCheck(const std::string& what) {
        glClear(GL_COLOR_BUFFER_BIT);
        root_->compute();
        EXPECT_EQ(glWindow().pixelAt(20, 20), 0xff0000ffu) << what;
        EXPECT_EQ(glWindow().pixelAt(40, 20), 0xff0000ffu) << what;
        EXPECT_EQ(glWindow().pixelAt(60, 20), 0xffffffffu) << what;
    }

private:
    SGImage* image_;
    SGRenderEnvironmentNode* root_;
    SGRenderEnvironmentNode* middle_;
};

// Foreign GL that sets every cached state to something else.
void spoilState() {
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    glColor4f(0, 1, 0, 1);
    glBlendFunc(GL_ZERO, GL_ONE);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
}

} // namespace

TEST_F(GLStateTest, ForeignChangesBetweenFramesAreForgotten) {
    TwoSprites scene;
    scene.drawAndCheck("first frame");
    spoilState();
    scene.drawAndCheck("after foreign calls, without invalidation");
}

TEST_F(GLStateTest, InvalidationAfterForeignCallsInsideDrawing) {
    TwoSprites scene;
    scene.between([] {
        spoilState();
        SGGLStateInvalidate();
    });
    scene.drawAndCheck("foreign calls between equal sprites");
    scene.drawAndCheck("again");
}

namespace {

GLState stateInCallout;

// Stands for a module of the script's that calls GL and does not invalidate.
int spoilFromScript(lua_State*) {
    stateInCallout = currentState();
    spoilState();
    return 0;
}

// An AssetManager whose answer comes after GL calls of its own.
const char* const assetManager = R"(
    AssetManager = {}
    function AssetManager:imageForName(name)
        if name == "broken" then error("no such image") end
        spoil()
        return image
    end
    root = scenegraph.renderEnvironmentNode.new()
    function addSprite(x, blending, loaderName)
        local s = scenegraph.spriteNode.new()
        s:setValueForPort(x, s.x, true)
        s:setValueForPort(20, s.y, true)
        s:setValueForPort(10, s.width, true)
        s:setValueForPort(10, s.height, true)
        s:setValueForPort(blending, s.blendingMode, true)
        if loaderName then
            local l = scenegraph.assetLoaderNode.new(scenegraph.IMAGE)
            l:setValueForPort(loaderName, l.name, true)
            s:connectPortTo(s.image, l, l.asset)
        end
        root:addRenderNode(s)
    end
)";

class Callout : public GLStateTest {
protected:
    void SetUp() override {
        GLStateTest::SetUp();
        lua_register(engine.L(), "spoil", spoilFromScript);
        GLuint texture = makeTexture(4, 4, 0x0000ffff);
        runLua(engine, "image = scenegraph.image.new(" + std::to_string(texture) + ", 4, 4, 4, 4, false)");
    }
    Engine engine{assetManager};
};

} // namespace

// The asset manager runs in the middle of drawing, after an additive
// untextured sprite: it finds the defaults, and what it does to GL does not
// reach the sprites drawn after it.
TEST_F(Callout, ScriptCodeCalledWhileDrawingSeesTheDefaultsAndIsForgotten) {
    stateInCallout = {};
    runLua(engine, R"(
        addSprite(20, 2)
        addSprite(40, 0, "blue")
        addSprite(60, 2)
        root:compute()
    )");
    EXPECT_TRUE(stateInCallout.isDefault());
    EXPECT_EQ(glWindow().pixelAt(20, 20), 0xffffffffu);
    EXPECT_EQ(glWindow().pixelAt(40, 20), 0x0000ffffu);
    EXPECT_EQ(glWindow().pixelAt(60, 20), 0xffffffffu);
    EXPECT_TRUE(currentState().isDefault());
}

// An error out of the asset manager jumps over the drawing in progress; the
// next drawing still starts afresh and ends with the defaults.
TEST_F(Callout, AnErrorOutOfScriptCodeLeavesNoDrawingOpen) {
    runLua(engine, R"(
        addSprite(20, 2)
        addSprite(40, 0, "broken")
        assert(not pcall(root.compute, root))
        root = scenegraph.renderEnvironmentNode.new()
        addSprite(60, 2)
    )");
    spoilState();
    glClear(GL_COLOR_BUFFER_BIT);
    runLua(engine, "root:compute()");
    EXPECT_EQ(glWindow().pixelAt(60, 20), 0xffffffffu);
    EXPECT_TRUE(currentState().isDefault());
}

namespace {

// Stands for a node that draws into the frame when a sprite pulls its output,
// keeping the contract: invalidation before and after its own GL calls.
class ClearingColorNode : public SGNode {
public:
    ClearingColorNode() {
        addOutputPort(&output, COLOR);
        for (float& channel : output.value.color) channel = 1;
    }
    void compute() override {
        SGGLStateInvalidate();
        glClear(GL_COLOR_BUFFER_BIT);
        SGGLStateInvalidate();
    }
    SGPort output;
};

} // namespace

// Quads waiting in a batch still land under what is drawn after them in the
// list: a clear node, or a node pulled through a port that draws.
TEST_F(GLStateTest, WaitingQuadsGoBeforeLaterDrawing) {
    struct Case {
        const char* what;
        std::function<void(SGRenderEnvironmentNode*)> addBetween;
    } cases[] = {
        {"a clear node", [](SGRenderEnvironmentNode* root) { adopt(root, new SGClearNode); }},
        {"a pulled node that clears",
         [](SGRenderEnvironmentNode* root) {
             auto* clearing = new ClearingColorNode;
             SGSpriteNode* pulling = adopt(root, sprite(40, 20));
             pulling->color.connectTo(&clearing->output);
             clearing->release();
         }},
    };
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        auto* root = new SGRenderEnvironmentNode;
        adopt(root, sprite(20, 20));
        adopt(root, sprite(30, 20));
        c.addBetween(root);
        adopt(root, sprite(60, 20));
        root->compute();
        EXPECT_EQ(glWindow().pixelAt(20, 20) >> 8, 0u) << c.what << ": drawn before, so cleared";
        EXPECT_EQ(glWindow().pixelAt(60, 20), 0xffffffffu) << c.what;
        root->release();
    }
}
