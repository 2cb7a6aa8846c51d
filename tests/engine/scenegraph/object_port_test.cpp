#include <gtest/gtest.h>

#include <string>

#include "engine/scenegraph/SGNode.h"
#include "engine/scenegraph/nodes/SGSimpleNodes.h"

namespace {

// Counts its own destruction; optionally hands another object to the pool as it goes.
struct Tracked : SGObject {
    explicit Tracked(int* destroyed, SGObject* autoreleaseOnDestroy = nullptr)
        : destroyed(destroyed), autoreleaseOnDestroy(autoreleaseOnDestroy) {}
    ~Tracked() override {
        ++*destroyed;
        // Runs while the pool may be in the middle of being emptied, so the pool can grow during
        // its own pass.
        if (autoreleaseOnDestroy) autoreleaseOnDestroy->autorelease();
    }
    int* destroyed;
    SGObject* autoreleaseOnDestroy;
};

// A node with one output and one input that counts its computations.
struct ProbeNode : SGNode {
    // Registering the ports ties them to this node, which lets a mark pass from the input to the
    // output and a read of the output reach compute.
    ProbeNode() {
        addOutputPort(&output, NUMBER);
        addInputPort(&input, NUMBER);
    }
    // Leaves the output value alone: the tests look at how often it runs, not at a result.
    void compute() override { ++computes; }
    // Any id other than 0 gives the output port.
    SGPort* portForID(int32_t id) override { return id == 0 ? &input : &output; }
    SGPort output;
    SGPort input;
    int computes = 0;
};

// Has two outputs, so a test can see whether a mark follows both or stops after the first.
struct SecondOutputNode : SGNode {
    SecondOutputNode() {
        addOutputPort(&out1, NUMBER);
        addOutputPort(&out2, NUMBER);
        addInputPort(&input, NUMBER);
    }
    SGPort out1, out2, input;
};

} // namespace

TEST(ReleasePool, AutoreleasedTwiceIsReleasedTwice) {
    int destroyed = 0;
    auto* object = new Tracked(&destroyed);
    // Two references now match the two pool entries below. A pool that merged duplicates would
    // release once and leave the object alive.
    object->retain();
    object->autorelease();
    object->autorelease();
    EXPECT_EQ(SGReleasePoolSize(), 2u);
    SGEmptyReleasePool();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(SGReleasePoolSize(), 0u);
    // The object is already gone, so an entry left behind would be released through a dangling
    // pointer.
    SGEmptyReleasePool(); // a second emptying releases nothing
    EXPECT_EQ(destroyed, 1);
}

TEST(ReleasePool, ObjectAutoreleasedByADestructorGoesInTheSamePass) {
    int destroyed = 0;
    auto* inner = new Tracked(&destroyed);
    auto* outer = new Tracked(&destroyed, inner);
    // Only outer is in the pool at first. Its destructor adds inner during the emptying, and that
    // late entry must be released before the call returns.
    outer->autorelease();
    SGEmptyReleasePool();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(SGReleasePoolSize(), 0u);
}

TEST(SGStringTest, EmptyTextHasLengthZero) {
    auto* s = new SGString("");
    EXPECT_EQ(s->size(), 0u);
    EXPECT_STREQ(s->c_str(), "");
    s->release();
}

TEST(Port, TextConversions) {
    struct Case {
        SGPortValueType type;
        SGPortValue value;
        const char* text;
    };
    // All start zeroed, so falseValue needs no assignment. The true case uses 5 to show that a
    // nonzero value other than 1 also counts as true.
    SGPortValue number{}, whole{}, integer{}, falseValue{}, trueValue{}, none{};
    number.number = 2.5f;
    whole.number = 3.0f;
    integer.integer = -7;
    trueValue.boolean = 5;
    const Case cases[] = {
        {NUMBER, number, "2.50"},       {NUMBER, whole, "3.00"},      {INTEGER, integer, "-7"},
        {BOOLEAN, falseValue, "false"}, {BOOLEAN, trueValue, "true"}, {COLOR, none, "<color>"},
        {SOUND, none, "<sound>"},       {IMAGE, none, "<image>"},     {NIL, none, "nil"},
    };
    for (const Case& c : cases) {
        auto* source = new SGAttributeNode(c.type);
        // Writes the port's stored value directly. The nodes are new for each case, so there is no
        // earlier result to mark as stale.
        source->value.value = c.value;
        auto* reader = new SGAttributeNode(STRING);
        reader->value.connectTo(&source->value);
        SGPortValue text = reader->value.getValue();
        ASSERT_NE(text.string, nullptr);
        EXPECT_EQ(*text.string, c.text) << "type " << c.type;
        EXPECT_EQ(SGReleasePoolSize(), 1u) << "the text is a pooled temporary";
        // Emptied in each round, or the next case would find two strings in the pool instead of
        // one.
        SGEmptyReleasePool();
        reader->release();
        source->release();
    }
}

TEST(Port, StringThroughStringIsTheSameObject) {
    auto* source = new SGAttributeNode(STRING);
    auto* text = new SGString("abc");
    source->value.primitiveSetString(text);
    auto* reader = new SGAttributeNode(STRING);
    reader->value.connectTo(&source->value);
    // Compares pointers, not text: a string passed to a string port is handed on without a copy,
    // and so the pool stays empty.
    EXPECT_EQ(reader->value.getValue().string, text);
    EXPECT_EQ(SGReleasePoolSize(), 0u);
    text->release();
    reader->release();
    source->release();
}

TEST(Port, SettingTheHeldObjectKeepsItAlive) {
    auto* node = new SGAttributeNode(STRING);
    auto* text = new SGString("x");
    node->value.setString(text);
    text->release(); // the port holds the only reference now
    ASSERT_EQ(text->retainCount, 1u);
    // The port has to retain the new string before it releases the old one. They are the same
    // object with a count of 1, so the other order would destroy it in between.
    node->value.setString(text);
    EXPECT_EQ(text->retainCount, 1u);
    EXPECT_EQ(*node->value.value.string, "x");
    node->release();
}

TEST(Port, ClearValueLeavesNumbers) {
    auto* node = new SGAttributeNode(NUMBER);
    node->value.value.number = 4.5f;
    node->value.clearValue();
    EXPECT_EQ(node->value.value.number, 4.5f);
    node->release();
}

TEST(Port, ReconnectingGivesTheFirstSourceBack) {
    auto* first = new ProbeNode;
    auto* second = new ProbeNode;
    auto* reader = new ProbeNode;
    reader->input.connectTo(&first->output);
    EXPECT_EQ(first->retainCount, 2u);
    reader->input.connectTo(&second->output);
    EXPECT_EQ(first->retainCount, 1u);
    EXPECT_EQ(second->retainCount, 2u);
    EXPECT_TRUE(first->output.destinations().empty());
    first->dirty = second->dirty = reader->dirty = 0;
    first->output.markAsDirty();
    EXPECT_EQ(reader->dirty, 0u);
    second->output.markAsDirty();
    EXPECT_EQ(reader->dirty, 1u);
    reader->release();
    EXPECT_EQ(second->retainCount, 1u);
    first->release();
    second->release();
}

TEST(Port, MarkingStopsAtADirtyNodeAndReachesEveryOutput) {
    auto* node = new SecondOutputNode;
    auto* down1 = new ProbeNode;
    auto* down2 = new ProbeNode;
    down1->input.connectTo(&node->out1);
    down2->input.connectTo(&node->out2);
    node->dirty = down1->dirty = down2->dirty = 0;
    node->input.markAsDirty();
    EXPECT_EQ(node->dirty, 1u);
    EXPECT_EQ(down1->dirty, 1u);
    EXPECT_EQ(down2->dirty, 1u);
    // With the owner dirty, nothing downstream is visited.
    down1->dirty = 0;
    // A dirty node normally means that everything after it is marked already, so the walk may end
    // there. Clearing down1 by hand breaks that on purpose: its 0 shows that it was not visited
    // again.
    node->input.markAsDirty();
    EXPECT_EQ(down1->dirty, 0u);
    down1->release();
    down2->release();
    node->release();
}

TEST(Port, DestroyingANodeReleasesItsUpstreamNode) {
    int destroyed = 0;
    struct TrackedSource : ProbeNode {
        explicit TrackedSource(int* destroyed) : destroyed(destroyed) {}
        ~TrackedSource() override { ++*destroyed; }
        int* destroyed;
    };
    auto* source = new TrackedSource(&destroyed);
    auto* reader = new ProbeNode;
    reader->input.connectTo(&source->output);
    // The reader's connection now holds the last reference, so the source lives exactly as long as
    // the reader.
    source->release();
    EXPECT_EQ(destroyed, 0);
    reader->release();
    EXPECT_EQ(destroyed, 1);
}

TEST(Port, ReadsComputeOnlyDirtyNodes) {
    auto* source = new ProbeNode;
    auto* reader = new ProbeNode;
    reader->input.connectTo(&source->output);
    // A new node starts dirty, so this first read computes the source. The second finds it clean
    // and leaves the count at 1.
    reader->input.getValue();
    reader->input.getValue();
    EXPECT_EQ(source->computes, 1);
    SGPortValue v{};
    v.number = 2;
    // Setting the source's input marks the source, and the next read computes it a second time.
    source->input.setValue(v);
    reader->input.getValue();
    EXPECT_EQ(source->computes, 2);
    reader->release();
    source->release();
}

// The node keeps its ports' connections: a port with a source and
// destinations of its own, an input port that is another's source, a list of
// destinations that grows and shrinks, and every way of taking them down.
TEST(Port, ConnectionsHeldByTheNodeFollowEveryConnectAndDisconnect) {
    auto* source = new ProbeNode;
    auto* hub = new ProbeNode;
    ProbeNode* readers[3] = {new ProbeNode, new ProbeNode, new ProbeNode};
    auto* second = new ProbeNode;
    ASSERT_TRUE(hub->input.connectTo(&source->output));
    for (ProbeNode* reader : readers) ASSERT_TRUE(reader->input.connectTo(&hub->output));
    ASSERT_TRUE(second->input.connectTo(&readers[0]->input));
    EXPECT_EQ(hub->output.destinations().size(), 3u);
    EXPECT_EQ(hub->input.source(), &source->output);
    EXPECT_EQ(readers[0]->input.destinations().size(), 1u);

    hub->output.value.number = 7;
    hub->dirty = 0;
    EXPECT_EQ(second->input.getValue().number, 7.0f);

    auto clean = [&] {
        for (SGNode* node :
             {static_cast<SGNode*>(source), static_cast<SGNode*>(hub), static_cast<SGNode*>(second)})
            node->dirty = 0;
        for (ProbeNode* reader : readers) reader->dirty = 0;
    };
    clean();
    source->input.markAsDirty();
    for (SGNode* node :
         {static_cast<SGNode*>(hub), static_cast<SGNode*>(readers[0]), static_cast<SGNode*>(readers[1]),
          static_cast<SGNode*>(readers[2]), static_cast<SGNode*>(second)})
        EXPECT_EQ(node->dirty, 1u);

    readers[1]->input.disconnect();
    EXPECT_EQ(readers[1]->input.source(), nullptr);
    EXPECT_EQ(hub->output.destinations().size(), 2u);
    clean();
    hub->input.markAsDirty();
    EXPECT_EQ(readers[1]->dirty, 0u);
    EXPECT_EQ(readers[2]->dirty, 1u);

    // The first reader lives on as the second's source, then goes with it.
    readers[0]->release();
    EXPECT_EQ(hub->output.destinations().size(), 2u);
    second->release();
    EXPECT_EQ(hub->output.destinations().size(), 1u);
    EXPECT_EQ(hub->output.destinations()[0], &readers[2]->input);
    readers[2]->release();
    EXPECT_TRUE(hub->output.destinations().empty());
    EXPECT_EQ(hub->retainCount, 1u);

    // Connected again after everything was undone.
    ASSERT_TRUE(readers[1]->input.connectTo(&hub->output));
    EXPECT_EQ(readers[1]->input.getValue().number, 7.0f);
    readers[1]->release();
    hub->release();
    EXPECT_EQ(source->retainCount, 1u);
    source->release();
}
