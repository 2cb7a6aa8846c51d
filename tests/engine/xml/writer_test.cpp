/*
 * Exercises xml.TextWriter from Lua: a script drives a writer and leaves return values and text in
 * globals, which the C++ side then reads with eval. Output is compared as text, or loaded again
 * with the xml reader and dumped, so that escaping is checked in both directions. The later tests
 * cover refused calls, bad names and bytes, and writers that are freed or left to the collector.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/xml/XmlScript.h"
#include "tests/support/Engine.h"

namespace {

using lk::test::Engine;

class XmlWriter : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object per test, so globals such as w never carry over from
    // one test to the next.
    Engine engine{lk::test::dumpScript};
};

TEST_F(XmlWriter, ModuleLayout) {
    EXPECT_EQ(engine.eval("type(xml.TextWriter)"), "table");
    const char* names[] = {"newToFile",    "newToString", "free",           "startDocument", "endDocument",
                           "startElement", "endElement",  "writeAttribute", "writeString",   "getString"};
    for (const char* name : names)
        EXPECT_EQ(engine.eval(std::string("type(xml.TextWriter.") + name + ")"), "function");
    ASSERT_TRUE(engine.run("w = xml.TextWriter.newToString() mt = getmetatable(w)"));
    // Methods are looked up in the module table itself, so w:free() and xml.TextWriter.free(w)
    // call the same function.
    EXPECT_EQ(engine.eval("rawequal(mt.__index, xml.TextWriter)"), "true");
    EXPECT_EQ(engine.eval("type(mt.__gc)"), "function");
    // The registry is out of reach for a plain script, so the metatable is copied to a global for
    // rawequal to compare. The getfield pushes one value and the setglobal pops it, leaving the
    // stack as it was.
    lua_getfield(engine.L(), LUA_REGISTRYINDEX, "xml.TextWriterMT");
    lua_setglobal(engine.L(), "registered");
    EXPECT_EQ(engine.eval("rawequal(mt, registered)"), "true");
    ASSERT_TRUE(engine.run("w:free()"));
}

TEST_F(XmlWriter, StringWriterOutputReadsBackWithTheReader) {
    ASSERT_TRUE(engine.run(R"lua(
        local w = xml.TextWriter.newToString()
        results = {
          w:startDocument(),
          w:startElement("scene"),
          w:writeAttribute("name", "Intro & <more>"),
          w:writeAttribute("quote", "say \"hi\""),
          w:startElement("actor"),
          w:writeAttribute("id", "1"),
          w:writeString("Hero <1> & co"),
          w:endElement(),
          w:startElement("empty"),
          w:endDocument(),
        }
        text = w:getString()
        again = w:getString()
        w:free()
    )lua"));
    // Two elements are still open when endDocument is called: it closes "empty", which has no
    // content and becomes a self-closing tag, and then "scene".
    EXPECT_EQ(engine.eval("text"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<scene name=\"Intro &amp; &lt;more&gt;\" quote=\"say &quot;hi&quot;\">"
                                   "<actor id=\"1\">Hero &lt;1&gt; &amp; co</actor><empty/></scene>\n");
    // Reading the string does not use it up.
    EXPECT_EQ(engine.eval("text == again"), "true");
    // Zero also counts as success; only a negative result is a refusal.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_GE(engine.number("results[" + std::to_string(i) + "]"), 0) << "call " << i;
    }
    EXPECT_EQ(engine.eval("dump(xml.loadString(text))"),
              "{[0]=\"scene\",[1]={[0]=\"actor\",[1]=\"Hero <1> & co\",id=\"1\"},[2]={[0]=\"empty\"},"
              "name=\"Intro & <more>\",quote=\"say \\\"hi\\\"\"}");
}

// The string can be read while elements are open. Nothing is closed for the caller, so the text
// may be an unfinished document, and later writes continue where it stopped: "<a>1" becomes
// "<a>12".
TEST_F(XmlWriter, GetStringReturnsEverythingWrittenSoFar) {
    ASSERT_TRUE(engine.run(R"lua(
        w = xml.TextWriter.newToString()
        empty = w:getString()
        w:startElement("a")
        w:writeString("1")
        first = w:getString()
        w:writeString("2")
        second = w:getString()
        w:free()
    )lua"));
    EXPECT_EQ(engine.eval("empty"), "");
    EXPECT_EQ(engine.eval("first"), "<a>1");
    EXPECT_EQ(engine.eval("second"), "<a>12");
}

TEST_F(XmlWriter, RefusedCallsReturnMinusOne) {
    ASSERT_TRUE(engine.run(R"lua(
        w = xml.TextWriter.newToString()
        noElement = w:endElement()
        w:startElement("a")
        w:writeString("text")
        lateAttribute = w:writeAttribute("x", "1")
        w:free()
    )lua"));
    // No element was open yet, so there was nothing to end.
    EXPECT_EQ(engine.eval("noElement"), "-1");
    // Writing text finishes the start tag, after which an attribute has no place to go.
    EXPECT_EQ(engine.eval("lateAttribute"), "-1");
}

TEST_F(XmlWriter, FileWriterWritesTheFile) {
    std::string path = engine.dir().pathOf("out.xml");
    ASSERT_TRUE(engine.run("w = xml.TextWriter.newToFile('" + path + "')" + R"lua(
        w:startDocument()
        w:startElement("project")
        w:writeAttribute("version", "2")
        w:startElement("scene")
        w:writeString("one")
        w:endDocument()
        fileString = w:getString()
        w:free()
    )lua"));
    // A file writer has no string to hand out, so the answer is nil even though the writer is
    // still open at that point.
    EXPECT_EQ(engine.eval("fileString"), "nil");
    EXPECT_EQ(engine.eval("dump(xml.loadFile('" + path + "'))"),
              "{[0]=\"project\",[1]={[0]=\"scene\",[1]=\"one\"},version=\"2\"}");
}

TEST_F(XmlWriter, UnwritablePathGivesNil) {
    // The parent folders do not exist. The failure comes back as nil, not as a Lua error.
    EXPECT_EQ(engine.eval("xml.TextWriter.newToFile('" + engine.dir().pathOf("no/such/dir/out.xml") + "')"),
              "nil");
}

// The Lua value outlives the writer it wraps, so methods can still be called after free. They must
// answer with -1 or nil, and a second free must do nothing.
TEST_F(XmlWriter, FreedWriterRefusesEveryCall) {
    ASSERT_TRUE(engine.run(R"lua(
        w = xml.TextWriter.newToString()
        w:startElement("a")
        w:free()
        w:free()
        after = {
          w:startDocument(), w:endDocument(), w:startElement("b"), w:endElement(),
          w:writeAttribute("x", "1"), w:writeString("t"),
        }
        afterString = w:getString()
    )lua"))
        << engine.lastError();
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(engine.eval("after[" + std::to_string(i) + "]"), "-1") << i;
    EXPECT_EQ(engine.eval("afterString"), "nil");
}

// Called with a dot, the functions receive whatever is passed as the writer. io.stdout matters
// most here: it is a userdata too, but of another type, so checking for userdata alone would not
// be enough. None of the calls may raise an error, or run would fail.
TEST_F(XmlWriter, NonWriterArgumentsAreRefused) {
    ASSERT_TRUE(engine.run(R"lua(
        local T = xml.TextWriter
        refused = { T.startDocument({}), T.endElement(io.stdout), T.writeString(nil, "x"), T.startElement() }
        T.free("not a writer")
        noString = T.getString(5)
    )lua"))
        << engine.lastError();
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(engine.eval("refused[" + std::to_string(i) + "]"), "-1") << i;
    EXPECT_EQ(engine.eval("noString"), "nil");
}

// The start tag of root stays open through the loop, so the attributes are refused for their names
// and not for coming too late. "a\0b" would pass as "a" if the name were cut at its zero byte.
TEST_F(XmlWriter, NamesThatAreNotXMLNamesAreRefused) {
    ASSERT_TRUE(engine.run(R"lua(
        w = xml.TextWriter.newToString()
        w:startElement("root")
        results = {}
        for _, name in ipairs({"a><evil/><b", "1x", "a b", "", "a=\"1\"", "\255", "a\0b", "-x"}) do
          results[#results + 1] = w:startElement(name)
          results[#results + 1] = w:writeAttribute(name, "v")
        end
        results[#results + 1] = w:startElement()
        w:writeAttribute("k", "1")
        repeated = w:writeAttribute("k", "2")
        accepted = { w:writeAttribute("ns:x", "1"), w:startElement("\195\169t\195\169"), w:startElement("_a.b-c") }
        w:endDocument()
        out = w:getString()
        w:free()
    )lua"));
    // Eight names with two calls apiece make 16 results, and startElement without a name is the
    // 17th.
    for (int i = 1; i <= 17; ++i) EXPECT_EQ(engine.eval("results[" + std::to_string(i) + "]"), "-1") << i;
    for (int i = 1; i <= 3; ++i) EXPECT_NE(engine.eval("accepted[" + std::to_string(i) + "]"), "-1") << i;
    EXPECT_EQ(engine.eval("repeated"), "-1");
    // Refused calls leave no trace in the output, and the repeated k keeps its first value.
    EXPECT_EQ(engine.eval("out"),
              "<root k=\"1\" ns:x=\"1\"><\xC3\xA9t\xC3\xA9><_a.b-c/></\xC3\xA9t\xC3\xA9></root>\n");
}

TEST_F(XmlWriter, TextThatIsNotXMLCharactersStaysWellFormed) {
    ASSERT_TRUE(engine.run(R"lua(
        w = xml.TextWriter.newToString()
        w:startDocument()
        w:startElement("a")
        w:writeAttribute("x", "\255\1ok\192\128")
        w:writeString("caf\195\169 \226\130 \237\160\128 \239\191\190 \8 <&> \240\159\152\128")
        w:endDocument()
        out = w:getString()
        w:free()
        parsed = xml.loadString(out)
    )lua"));
    EXPECT_EQ(engine.eval("type(parsed)"), "table") << engine.eval("out");
    const std::string replacement = "\xEF\xBF\xBD";
    // Bytes that do not form valid UTF-8 are replaced one by one: \255, \192 and \128 give one
    // mark apiece, as does the control character \1.
    EXPECT_EQ(engine.eval("parsed.x"), replacement + replacement + "ok" + replacement + replacement);
    // The cut-off sequence \226\130 gives two marks and the encoded surrogate \237\160\128 three,
    // one per byte. \239\191\190 is well-formed UTF-8 for U+FFFE, which XML does not allow, so the
    // whole character gives a single mark. The accented letter and the four-byte character pass
    // unchanged.
    EXPECT_EQ(engine.eval("parsed[1]"), "caf\xC3\xA9 " + replacement + replacement + " " + replacement +
                                            replacement + replacement + " " + replacement + " " +
                                            replacement + " <&> \xF0\x9F\x98\x80");
}

TEST_F(XmlWriter, TextOutsideAnElementIsEscapedToo) {
    ASSERT_TRUE(engine.run(R"lua(
        w = xml.TextWriter.newToString()
        w:writeString("<evil/>&")
        w:startElement("a")
        w:writeString("<b>")
        w:endElement()
        w:writeString("</a>")
        out = w:getString()
        w:free()
    )lua"));
    // Text before and after the root is escaped like text inside it. Such output is not a
    // well-formed document, so it is compared as text instead of being read back.
    EXPECT_EQ(engine.eval("out"), "&lt;evil/&gt;&amp;<a>&lt;b&gt;</a>&lt;/a&gt;");
}

TEST_F(XmlWriter, CollectedFileWriterCompletesItsFile) {
    std::string path = engine.dir().pathOf("dropped.xml");
    ASSERT_TRUE(engine.run("w = xml.TextWriter.newToFile('" + path + "')" + R"lua(
        w:startDocument()
        w:startElement("save")
        w:writeString("kept")
        w:endElement()
        w = nil
        collectgarbage("collect")
    )lua"));
    // Neither free nor endDocument was called, so the content can only be complete if the
    // finalizer run by collectgarbage wrote out what was pending.
    EXPECT_EQ(engine.eval("dump(xml.loadFile('" + path + "'))"), "{[0]=\"save\",[1]=\"kept\"}");
    // A string writer left to the collector gives its buffers back (the leak checker
    // of the sanitizer build sees it), and a freed writer is not freed again.
    ASSERT_TRUE(engine.run("s = xml.TextWriter.newToString() s:startElement('a') s:writeString('x') s = nil"
                           " w = xml.TextWriter.newToString() w:free() w = nil collectgarbage('collect')"));
}

} // namespace
