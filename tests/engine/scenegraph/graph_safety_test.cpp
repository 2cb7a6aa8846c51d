// Wiring a script may attempt that the graph must refuse or survive: ports of
// types that cannot feed each other, cycles of connections or children, and
// chains longer than the stack would hold as recursion.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/scenegraph/SGNode.h"
#include "engine/scenegraph/nodes/SGRenderEnvironmentNode.h"
#include "engine/scenegraph/nodes/SGSimpleNodes.h"
#include "tests/engine/scenegraph/GLSupport.h"
#include "tests/engine/scenegraph/LuaSupport.h"
#include "tests/support/Capture.h"

using namespace lk::test;

namespace {

// Runs code and returns how many log lines it wrote that contain needle.
int logLinesOf(Engine& engine, const std::string& code, const std::string& needle) {
    // The capture has to begin before the script runs, since a line written earlier would be
    // missed. It is local to this call, so a count never includes what a previous call logged.
    CapturedOutput err = captureStderr();
    runLua(engine, code);
    return countOf(err.text(), needle);
}

// Shared by every ChainNode. The chain test sets it to zero just before the release it wants to
// measure, so the count starts from that point and not from construction.
int chainNodesDestroyed = 0;

// Behaves as a plain arithmetic node and only adds the count on destruction, which is the one
// thing a test can still see once the node is gone.
struct ChainNode : SGArithmeticNode {
    ~ChainNode() override { ++chainNodesDestroyed; }
};

// Runs body on a thread with a 1 MB stack, where unbounded recursion over a
// long chain fails in any build.
void onSmallStack(const std::function<void()>& body) {
    // The size is 1 << 20, that is 1,048,576 bytes. A chain of 100,000 nodes would leave a
    // recursion about ten bytes per level, less than a single call needs.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t(1) << 20);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes,
    // so body travels through the void pointer instead. Only its address is passed, which is valid
    // because the join below keeps this call from returning while the thread runs.
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // On failure the assertion returns at once, so pthread_join never sees a thread handle that
    // was not filled in. The const_cast only satisfies the void pointer parameter; the lambda
    // casts back to const before calling.
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Goes through setValue and not straight to the field, because the set must also mark the owner
// and the nodes downstream. The chain test depends on that mark to get a new sum.
void setNumber(SGPort& port, float number) {
    SGPortValue v{};
    v.number = number;
    port.setValue(v);
}

} // namespace

TEST(PortList, KeepsOrderAcrossTheInPlaceAndHeapForms) {
    SGPort ports[5];
    SGPortList list;
    auto contents = [&list, &ports] {
        std::string text;
        for (std::size_t i = 0; i < list.size(); ++i) text += char('0' + (list[i] - ports));
        return text;
    };
    EXPECT_TRUE(list.empty());
    for (SGPort& port : ports) list.push_back(&port);
    EXPECT_EQ(contents(), "01234");
    list.removeFirst(&ports[1]);
    list.removeFirst(&ports[3]);
    EXPECT_EQ(contents(), "024");
    list.removeFirst(&ports[0]);
    EXPECT_EQ(contents(), "24");
    list.push_back(&ports[0]);
    EXPECT_EQ(contents(), "240");
    list.removeFirst(&ports[4]);
    list.removeFirst(&ports[4]); // not there: nothing happens
    EXPECT_EQ(contents(), "20");
    list.removeFirst(&ports[2]); // back to one, in place
    EXPECT_EQ(contents(), "0");
    list.push_back(&ports[3]);
    EXPECT_EQ(contents(), "03");
    list.removeFirst(&ports[0]);
    list.removeFirst(&ports[3]);
    EXPECT_TRUE(list.empty());
    list.removeFirst(&ports[3]);
    EXPECT_TRUE(list.empty());
}

TEST(PortTypes, ObjectPortsRefuseOtherTypes) {
    resetGL();
    Engine engine;
    struct Case {
        const char* destination;
        const char* source;
        bool connects;
    };
    // IMAGE and SOUND destinations take only their own type, while STRING and scalar destinations
    // also accept a source of another type, which is converted on reading.
    const Case cases[] = {
        {"IMAGE", "NUMBER", false}, {"IMAGE", "STRING", false},  {"IMAGE", "SOUND", false},
        {"SOUND", "IMAGE", false},  {"SOUND", "INTEGER", false}, {"IMAGE", "IMAGE", true},
        {"STRING", "IMAGE", true},  {"NUMBER", "INTEGER", true}, {"BOOLEAN", "STRING", true},
    };
    for (const Case& c : cases) {
        std::string code =
            std::string("local sg = scenegraph\n") + "local source = sg.attributeNode.new(sg." + c.source +
            ")\n" + "local destination = sg.attributeNode.new(sg." + c.destination + ")\n" +
            "destination:connectPortTo(0, source, 0)\n" + "connected = destination:valueForPort(0) ~= nil\n";
        int lines = logLinesOf(engine, code, "not connected");
        // A refusal must log exactly one line and an accepted connection none, so both silence and
        // repeated messages fail the case.
        EXPECT_EQ(lines, c.connects ? 0 : 1) << c.destination << " <- " << c.source;
    }
}

// The source really holds 1.5, set with marking, before the connection is tried. A nil from the
// image port shows that the number did not get through as an object.
TEST(PortTypes, TheReportedNumberIntoImageReadsNothing) {
    Engine engine;
    runLua(engine, R"(
        local sg = scenegraph
        local n = sg.attributeNode.new(sg.NUMBER)
        n:setValueForPort(1.5, 0, true)
        local i = sg.attributeNode.new(sg.IMAGE)
        i:connectPortTo(0, n, 0)
        assert(i:valueForPort(0) == nil)
    )");
}

// A scalar fed by an object port tells whether the object is there; it never
// sees the pointer.
TEST(PortTypes, ScalarsFedByObjectsReadOneOrZero) {
    resetGL();
    Engine engine;
    // The three readers are connected once and read twice. With no text and no picture they give
    // 0, 0 and false; after both objects are set they give 1, 1 and true through the same
    // connections.
    runLua(engine, R"(
        local sg = scenegraph
        local text = sg.attributeNode.new(sg.STRING)
        local picture = sg.attributeNode.new(sg.IMAGE)
        local number = sg.attributeNode.new(sg.NUMBER)
        local integer = sg.attributeNode.new(sg.INTEGER)
        local flag = sg.attributeNode.new(sg.BOOLEAN)
        number:connectPortTo(0, text, 0)
        integer:connectPortTo(0, text, 0)
        flag:connectPortTo(0, picture, 0)
        assert(number:valueForPort(0) == 0 and integer:valueForPort(0) == 0 and flag:valueForPort(0) == false)
        text:setValueForPort("abc", 0, true)
        picture:setValueForPort(sg.image.new(0, 1, 1, 1, 1, false), 0, true)
        assert(number:valueForPort(0) == 1, number:valueForPort(0))
        assert(integer:valueForPort(0) == 1, integer:valueForPort(0))
        assert(flag:valueForPort(0) == true)
        -- past a scalar, the has-object value is an ordinary number
        local shown = sg.attributeNode.new(sg.STRING)
        shown:connectPortTo(0, number, 0)
        assert(shown:valueForPort(0) == "1.00", shown:valueForPort(0))
    )");
}

TEST(GraphCycles, RefusedWithOneLineAndNothingChanged) {
    Engine engine;
    // Builds an acyclic graph of each kind: e holds f, which holds g; m reads n; b reads a. The
    // names are Lua globals because the later scripts run as separate chunks. With n at 0 + 2, m
    // comes to 2 + 5 = 7.
    runLua(engine, R"(
        sg = scenegraph
        A = sg.arithmeticNode
        e, f, g = sg.renderEnvironmentNode.new(), sg.renderEnvironmentNode.new(), sg.renderEnvironmentNode.new()
        e:addRenderNode(f)
        f:addRenderNode(g)
        n, m = A.new(), A.new()
        m:connectPortTo(A.input1, n, A.output)
        m:setValueForPort(5, A.input2, true)
        n:setValueForPort(2, A.input2, true)
        a, b = sg.attributeNode.new(sg.NUMBER), sg.attributeNode.new(sg.NUMBER)
        b:connectPortTo(0, a, 0)
    )");
    // Each entry would close a loop in the graph above, either directly on one object or through
    // one or two others, for child environments, arithmetic ports and attribute ports alike.
    const char* refused[] = {
        "e:addRenderNode(e)",
        "g:addRenderNode(e)", // e holds f, which holds g
        "n:connectPortTo(A.input1, n, A.output)",
        "n:connectPortTo(A.input2, m, A.output)", // m reads n
        "a:connectPortTo(0, a, 0)",
        "a:connectPortTo(0, b, 0)",
    };
    for (const char* code : refused) {
        EXPECT_EQ(logLinesOf(engine, code, "scenegraph: "), 1) << code;
    }
    // Computing e and reading m would not end if a refused link had been kept. The values also
    // show the old links intact: n rising from 2 to 3 moves m from 7 to 8, and d adds them to 3 +
    // 8 = 11.
    runLua(engine, R"(
        e:compute()
        assert(m:valueForPort(A.output) == 7, m:valueForPort(A.output))
        n:setValueForPort(3, A.input2, true)
        assert(m:valueForPort(A.output) == 8)
        a:setValueForPort(4, 0, true)
        assert(b:valueForPort(0) == 4)
        -- a side branch that joins again is no cycle
        local d = A.new()
        d:connectPortTo(A.input1, n, A.output)
        d:connectPortTo(A.input2, m, A.output)
        assert(d:valueForPort(A.output) == 11)
        -- nor is one environment held twice
        local h = sg.renderEnvironmentNode.new()
        h:addRenderNode(g)
        e:addRenderNode(h)
    )");
}

TEST(GraphCycles, RefusedCyclesLeaveNothingToLeak) {
    int destroyed = 0;
    struct Tracked : SGRenderEnvironmentNode {
        explicit Tracked(int* destroyed) : destroyed(destroyed) {}
        ~Tracked() override { ++*destroyed; }
        int* destroyed;
    };
    auto* first = new Tracked(&destroyed);
    auto* second = new Tracked(&destroyed);
    CapturedOutput err = captureStderr();
    EXPECT_TRUE(first->addNode(second));
    EXPECT_FALSE(second->addNode(first));
    EXPECT_FALSE(first->addNode(first));
    EXPECT_EQ(countOf(err.text(), "cannot contain itself"), 2);
    // The first object holds a reference to the second, so this release destroys the first and
    // leaves the second with the test's own reference. Had a refused add kept a reference, one of
    // the two would survive and the count would stay below 2.
    first->release();
    second->release();
    EXPECT_EQ(destroyed, 2);
}

// 100,000 nodes, each adding 1 to the one before: read, marked from the far
// end, read again and taken down, all without running out of stack.
TEST(LongChains, ReadMarkAndDestroyAHundredThousandNodes) {
    onSmallStack([] {
        constexpr int kLength = 100000;
        auto* first = new ChainNode;
        // The first node has nothing on input1 and so yields 1; the node at index i then yields i
        // + 1.
        setNumber(first->input2, 1);
        std::vector<SGArithmeticNode*> chain{first};
        for (int i = 1; i < kLength; ++i) {
            auto* node = new ChainNode;
            // The connection makes each node hold a reference to the one before it, which is what
            // later keeps the chain alive.
            node->input1.connectTo(&chain.back()->output);
            setNumber(node->input2, 1);
            chain.push_back(node);
        }
        SGArithmeticNode* last = chain.back();
        SGArithmeticNode* middle = chain[kLength / 2];
        // One read at the end pulls the sum through the whole chain. The result is 100,000, which
        // a float holds exactly, so an exact comparison is sound.
        EXPECT_EQ(last->output.getValue().number, float(kLength));
        // The read has to leave the nodes it passed through clean; otherwise the marking below
        // would stop early or prove nothing.
        EXPECT_EQ(middle->dirty, 0u);

        setNumber(first->input2, 2); // every node downstream is marked, however far
        EXPECT_EQ(middle->dirty, 1u);
        EXPECT_EQ(last->dirty, 1u);
        EXPECT_EQ(last->output.getValue().number, float(kLength + 1));

        // Only the downstream connections keep the chain alive now.
        for (SGArithmeticNode* node : chain) {
            // The last node is spared because nothing reads it: its only reference is the test's,
            // and giving that up is what starts the teardown.
            if (node != last) node->release();
        }
        // Reset after the loop, so a node destroyed too early in it goes uncounted and leaves the
        // final total short of kLength.
        chainNodesDestroyed = 0;
        last->release();
        EXPECT_EQ(chainNodesDestroyed, kLength);
    });
}

// There is nothing to compare at the end: the test passes by returning from compute and release on
// the small stack.
TEST(LongChains, NestedEnvironmentsAreComputedAndTakenDownWithoutRunningOutOfStack) {
    onSmallStack([] {
        auto* root = new SGRenderEnvironmentNode;
        SGRenderEnvironmentNode* inner = root;
        for (int i = 0; i < 100000; ++i) {
            auto* child = new SGRenderEnvironmentNode;
            inner->addNode(child);
            // The parent took its own reference in addNode, so after this release it is the sole
            // owner. The raw pointer kept in inner stays valid because root still holds the line
            // of parents above it.
            child->release();
            inner = child;
        }
        root->compute();
        root->release();
    });
}
