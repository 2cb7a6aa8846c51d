#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/xml/LKXMLParser.h"
#include "tests/engine/xml/XmlScript.h"
#include "tests/support/Capture.h"
#include "tests/support/Engine.h"

namespace {

using lk::test::Engine;

class XmlReader : public ::testing::Test {
protected:
    Engine engine{lk::test::dumpScript};

    // Loads text with xml.loadString and returns the dump of the result.
    std::string load(const std::string& text) {
        lua_State* L = engine.L();
        lua_pushlstring(L, text.data(), text.size());
        lua_setglobal(L, "input");
        return engine.eval("dump(xml.loadString(input))");
    }
};

TEST_F(XmlReader, WorkedExampleGivesNestedTables) {
    const std::string document = "<scene name=\"Intro\" width=\"480\">\n"
                                 "    <actor id=\"1\">Hero</actor>\n"
                                 "    <actor id=\"2\"/>\n"
                                 "    <note>  two  words  </note>\n"
                                 "</scene>\n";
    EXPECT_EQ(load(document), "{[0]=\"scene\",[1]={[0]=\"actor\",[1]=\"Hero\",id=\"1\"},"
                              "[2]={[0]=\"actor\",id=\"2\"},[3]={[0]=\"note\",[1]=\"  two  words  \"},"
                              "name=\"Intro\",width=\"480\"}");
}

struct ShapeCase {
    const char* document;
    const char* expected;
};

class XmlShapes : public XmlReader, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(XmlShapes, BuildsTheTable) { EXPECT_EQ(load(GetParam().document), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlShapes,
    ::testing::Values(ShapeCase{"<a/>", "{[0]=\"a\"}"}, ShapeCase{"<a></a>", "{[0]=\"a\"}"},
                      ShapeCase{"<a>   </a>", "{[0]=\"a\",[1]=\"   \"}"},
                      ShapeCase{"<a>line\r\n\tnext\n</a>", "{[0]=\"a\",[1]=\"line\\\n\tnext\\\n\"}"},
                      ShapeCase{"<a x=\"1\"><b/>tail</a>", "{[0]=\"a\",[1]={[0]=\"b\"},x=\"1\"}"},
                      ShapeCase{"<p>Hello <b>World</b>!</p>", "{[0]=\"p\",[1]={[0]=\"b\",[1]=\"World\"}}"},
                      ShapeCase{"<a>x &amp; y</a>", "{[0]=\"a\",[1]=\"x & y\"}"},
                      ShapeCase{"<a>&lt;&gt;&quot;&apos;&#65;&#x42;</a>", "{[0]=\"a\",[1]=\"<>\\\"'AB\"}"},
                      ShapeCase{"<a t=\"&lt;1&amp;&#65;&#38;&#x26;&gt;\" u='&apos;&quot;'/>",
                                "{[0]=\"a\",t=\"<1&A&&>\",u=\"'\\\"\"}"},
                      // The text &#38; itself, written escaped, stays as written.
                      ShapeCase{"<a t=\"&amp;#38;\"/>", "{[0]=\"a\",t=\"&#38;\"}"},
                      ShapeCase{"<n:a xmlns:n=\"urn:x\" n:k=\"v\"/>",
                                "{[0]=\"n:a\",n:k=\"v\",xmlns:n=\"urn:x\"}"},
                      ShapeCase{"<a><![CDATA[<raw>]]></a>", "{[0]=\"a\",[1]=\"<raw>\"}"},
                      ShapeCase{"<a>1<!-- c -->2</a>", "{[0]=\"a\",[1]=\"12\"}"},
                      ShapeCase{"<a n=\"3.5\">42</a>", "{[0]=\"a\",[1]=\"42\",n=\"3.5\"}"},
                      ShapeCase{"<a/><b/>", "{[0]=\"a\"}"},
                      // Each start tag drops the text gathered before it; text after a child is never kept.
                      ShapeCase{"<r><a>1</a>between<b>2</b>after</r>",
                                "{[0]=\"r\",[1]={[0]=\"a\",[1]=\"1\"},[2]={[0]=\"b\",[1]=\"2\"}}"}));

// Builds a document of many elements whose element and attribute names repeat, with
// values and texts that repeat or differ in one byte, and checks every element
// against what it was written from.
const char* repeatedValuesScript = R"lua(
values = { "1", "0", "true", "3.5", "a&b", "" }
for c = 65, 75 do values[#values + 1] = "abcdefgh" .. string.char(c) .. "12345678" end
for c = 65, 70 do values[#values + 1] = "x" .. string.char(c) .. "y" end
function element(i)
  local v = values[i % #values + 1]
  local t = values[(i * 7) % #values + 1]
  return "e" .. i % 5, "k" .. i % 3, v, t
end
function document(count, prefix)
  local parts = { "<" .. prefix .. "root>" }
  for i = 1, count do
    local tag, key, v, t = element(i)
    tag = prefix .. tag
    parts[#parts + 1] = "<" .. tag .. " " .. prefix .. key .. "=\"" .. v:gsub("&", "&amp;") .. "\">" ..
                        t:gsub("&", "&amp;") .. "</" .. tag .. ">"
  end
  parts[#parts + 1] = "</" .. prefix .. "root>"
  return table.concat(parts, "\n")
end
function check(root, count, prefix)
  if root[0] ~= prefix .. "root" or #root ~= count then return "root " .. tostring(root[0]) end
  for i = 1, count do
    local tag, key, v, t = element(i)
    local e = root[i]
    if e[0] ~= prefix .. tag or e[prefix .. key] ~= v or e[1] ~= (t ~= "" and t or nil) then
      return "element " .. i
    end
  end
  return "ok"
end
)lua";

TEST_F(XmlReader, RepeatedNamesAndValuesKeepTheirText) {
    ASSERT_TRUE(engine.run(repeatedValuesScript));
    EXPECT_EQ(engine.eval("check(xml.loadString(document(2000, '')), 2000, '')"), "ok");
}

TEST_F(XmlReader, NamesOfOneDocumentDoNotLeakIntoTheNext) {
    // The second document's names have other text but, with the first one's strings
    // collected in between, may well be handed out at the same addresses.
    ASSERT_TRUE(engine.run(repeatedValuesScript));
    ASSERT_TRUE(engine.run("first = check(xml.loadString(document(500, 'p')), 500, 'p') collectgarbage()"));
    EXPECT_EQ(engine.eval("first"), "ok");
    EXPECT_EQ(engine.eval("check(xml.loadString(document(500, 'q')), 500, 'q')"), "ok");
    EXPECT_EQ(engine.eval("check(xml.loadString(document(500, 'p')), 500, 'p')"), "ok");
}

TEST_F(XmlReader, StringsSurviveACollectorThatRunsThroughTheLoad) {
    // A pause of 1 starts each cycle at once and a large step multiplier finishes it
    // within a few allocations, so many whole cycles run while the tables are built.
    ASSERT_TRUE(engine.run(repeatedValuesScript));
    ASSERT_TRUE(engine.run("collectgarbage('setpause', 1) collectgarbage('setstepmul', 100000)"
                           " text = document(1500, '')"));
    EXPECT_EQ(engine.eval("check(xml.loadString(text), 1500, '')"), "ok");
}

TEST_F(XmlReader, LongTextIsKeptWhole) {
    struct Case {
        std::string text;     // the element's content as written
        std::string expected; // its text as read
    };
    const std::string a(16380, 'A'), b(50, 'B'), x(16383, 'x');
    const Case cases[] = {
        {x, x},
        {x + "y", x + "y"},
        {x + "y&amp;", x + "y&"},
        {a + "&amp;" + b, a + "&" + b},
        {std::string(100000, 'z') + "&lt;end", std::string(100000, 'z') + "<end"},
    };
    for (const Case& c : cases) {
        engine.run("text = xml.loadString('<a>" + c.text + "</a>')[1]");
        EXPECT_EQ(engine.number("#text"), static_cast<double>(c.expected.size()));
        EXPECT_EQ(engine.eval("text"), c.expected);
    }
    // Long text is still dropped where short text is: before a child.
    EXPECT_EQ(load("<a>" + x + x + "<b/></a>"), "{[0]=\"a\",[1]={[0]=\"b\"}}");
}

TEST_F(XmlReader, DocumentWithoutElementsGivesTheArgumentBack) {
    EXPECT_EQ(load(""), "\"\"");
    EXPECT_EQ(load("not xml"), "\"not xml\"");
    EXPECT_EQ(engine.eval("xml.loadString(42)"), "42");
    EXPECT_EQ(engine.eval("type(xml.loadString({}))"), "table");
    EXPECT_EQ(engine.eval("xml.loadString(nil)"), "nil");
    EXPECT_EQ(engine.eval("xml.loadString()"), "nil");
    EXPECT_EQ(engine.eval("xml.loadFile(true)"), "true");
}

TEST_F(XmlReader, MidDocumentErrorGivesTheInnermostOpenElement) {
    EXPECT_EQ(load("<scene><actor id=\"1\"><image>a.png</image>more"),
              "{[0]=\"actor\",[1]={[0]=\"image\",[1]=\"a.png\"},id=\"1\"}");
    EXPECT_EQ(load("<a><b>text</c></a>"), "{[0]=\"b\"}");
    // A start tag cut short is still reported as an element before the error.
    EXPECT_EQ(load("<scene><actor id=\"1\"><sound"), "{[0]=\"sound\"}");
}

TEST_F(XmlReader, OnlyPredefinedEntitiesAreKnown) {
    const std::string document = "<!DOCTYPE a [<!ENTITY me \"declared\">]><a><b>&lt;</b><c>&me;</c></a>";
    // The declared entity is undefined to the reader, so the parse stops inside c.
    EXPECT_EQ(load(document), "{[0]=\"c\"}");
}

TEST_F(XmlReader, LoadFileReadsAFileAndReturnsThePathOfAMissingOne) {
    std::string path = engine.dir().write("project.xml", "<project><scene name=\"s\"/></project>");
    EXPECT_EQ(engine.eval("dump(xml.loadFile('" + path + "'))"),
              "{[0]=\"project\",[1]={[0]=\"scene\",name=\"s\"}}");
    std::string missing = engine.dir().pathOf("missing.xml");
    EXPECT_EQ(engine.eval("xml.loadFile('" + missing + "')"), missing);
}

std::string nested(int levels, const std::string& innermost) {
    std::string text;
    for (int i = 1; i <= levels; ++i) text += "<e" + std::to_string(i) + ">";
    text += innermost;
    for (int i = levels; i >= 1; --i) text += "</e" + std::to_string(i) + ">";
    return text;
}

TEST_F(XmlReader, BuildsOneHundredLevels) {
    lua_pushstring(engine.L(), nested(100, "deep").c_str());
    lua_setglobal(engine.L(), "input");
    ASSERT_TRUE(engine.run("t = xml.loadString(input) for i = 1, 99 do t = t[1] end"));
    EXPECT_EQ(engine.eval("dump(t)"), "{[0]=\"e100\",[1]=\"deep\"}");
}

TEST_F(XmlReader, StopsBuildingBelowOneHundredLevels) {
    // 150 levels, then a sibling of the outermost child to show the parse stayed sound.
    std::string document = "<root>" + nested(149, "deep") + "<after>ok</after></root>";
    lua_pushstring(engine.L(), document.c_str());
    lua_setglobal(engine.L(), "input");
    ASSERT_TRUE(engine.run("root = xml.loadString(input) t = root for i = 1, 99 do t = t[1] end"));
    EXPECT_EQ(engine.eval("root[0]"), "root");
    EXPECT_EQ(engine.eval("dump(root[2])"), "{[0]=\"after\",[1]=\"ok\"}");
    // Level 100 is the deepest built element; its skipped child counts as a child,
    // so neither the child nor the text around it is stored.
    EXPECT_EQ(engine.eval("dump(t)"), "{[0]=\"e99\"}");
}

TEST_F(XmlReader, DeepDocumentAtTheTopOfACoroutineStack) {
    // A coroutine starts with a small stack: the reader must grow it for every open element.
    std::string document = nested(100, "x");
    lua_pushstring(engine.L(), document.c_str());
    lua_setglobal(engine.L(), "input");
    ASSERT_TRUE(engine.run("co = coroutine.create(function() return xml.loadString(input) end)"
                           " ok, t = coroutine.resume(co)"));
    EXPECT_EQ(engine.eval("ok and t[0]"), "e1");
}

TEST_F(XmlReader, HostOperationsReturnLibxmlResults) {
    lua_State* L = engine.L();
    int top = lua_gettop(L);
    const char good[] = "<a/>";
    EXPECT_EQ(LKXMLParserLoadString(L, good, sizeof(good) - 1), 0);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, top);
    const char bad[] = "<a>";
    EXPECT_NE(LKXMLParserLoadString(L, bad, sizeof(bad) - 1), 0);
    lua_settop(L, top);
    EXPECT_NE(LKXMLParserLoadFile(L, engine.dir().pathOf("none.xml").c_str()), 0);
    EXPECT_EQ(lua_gettop(L), top);
}

TEST(XmlCallbacks, InitializeFillsOnlyTheFourCallbacks) {
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof(handler));
    handler.comment = reinterpret_cast<commentSAXFunc>(1);
    LKXMLInitializeCallbacks(&handler);
    EXPECT_NE(handler.getEntity, nullptr);
    EXPECT_NE(handler.startElement, nullptr);
    EXPECT_NE(handler.endElement, nullptr);
    EXPECT_NE(handler.characters, nullptr);
    EXPECT_EQ(handler.comment, reinterpret_cast<commentSAXFunc>(1));
    EXPECT_EQ(handler.initialized, 0u);
    EXPECT_EQ(handler.startElementNs, nullptr);
    EXPECT_EQ(handler.error, nullptr);
}

} // namespace
