#include <gtest/gtest.h>

#include <string>

#include "player/bundle/LKLocalizedStrings.h"
#include "tests/support/TempDir.h"

namespace {

using lk::parseStringsFile;
using lk::StringsTable;

struct StringsCase {
    std::string text;
    StringsTable expected;
};

class StringsFile : public ::testing::TestWithParam<StringsCase> {};

TEST_P(StringsFile, Parses) { EXPECT_EQ(parseStringsFile(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, StringsFile,
    ::testing::Values(
        StringsCase{"", {}}, StringsCase{"\"a\" = \"b\";", {{"a", "b"}}},
        StringsCase{"/* comment \"x\" = \"y\"; */\n// line \"p\" = \"q\";\n\"a\"=\"b\"; /* tail */",
                    {{"a", "b"}}},
        StringsCase{"\"q\\\"uote\" = \"back\\\\slash\\n\\ttab\";", {{"q\"uote", "back\\slash\n\ttab"}}},
        StringsCase{"\"u\" = \"caf\\U00e9 \\U2603 \\UD83D\\UDE00\";",
                    {{"u", "caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80"}}},
        StringsCase{"\"o\" = \"\\101\\102\";", {{"o", "AB"}}},
        StringsCase{"bare_key = bare.value-1;", {{"bare_key", "bare.value-1"}}},
        StringsCase{"\"same\";", {{"same", "same"}}},
        StringsCase{"\xEF\xBB\xBF\"bom\" = \"\xC3\xBC\";", {{"bom", "\xC3\xBC"}}},
        StringsCase{"\"a\" = \"1\";\n\"a\" = \"2\";", {{"a", "2"}}},
        // A broken entry is skipped up to its ";" and the rest still counts.
        StringsCase{"\"a\" = ;\n\"b\" \"c\";\n\"d\" = \"e\";", {{"d", "e"}}},
        StringsCase{"\"a\" = \"1\"\n\"b\" = \"2\";\n\"c\" = \"3\";", {{"c", "3"}}},
        StringsCase{"\"x\" = \"unterminated", {}}, StringsCase{"\"x\" = \"y\"", {}},
        StringsCase{"/* never closed \"a\" = \"b\";", {}}));

std::string utf16(const std::u16string& text, bool bigEndian, bool mark) {
    std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char16_t unit : text) {
        char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

TEST(StringsFileEncoding, ReadsUtf16WithAndWithoutMark) {
    const std::u16string text = u"\"K\u00e9y\" = \"V\u00e4lue \U0001F600\";";
    const StringsTable expected{{"K\xC3\xA9y", "V\xC3\xA4lue \xF0\x9F\x98\x80"}};
    for (bool bigEndian : {false, true}) {
        for (bool mark : {false, true}) {
            EXPECT_EQ(parseStringsFile(utf16(text, bigEndian, mark)), expected)
                << "big endian " << bigEndian << ", mark " << mark;
        }
    }
}

TEST(LocalizationTable, LooksUpKeysOfTheFileSet) {
    lk::test::TempDir folder;
    lk::setLocalizationTablePath(folder.write("Localizable.strings", "\"Hello\" = \"Hallo\";"));
    EXPECT_EQ(lk::localizedString("Hello"), "Hallo");
    EXPECT_EQ(lk::localizedString("Other"), "Other");
    lk::setLocalizationTablePath(folder.pathOf("missing.strings"));
    EXPECT_EQ(lk::localizedString("Hello"), "Hello");
}

struct FormatCase {
    const char* format;
    const char* expected;
};

class WordingFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WordingFormat, SubstitutesOnlyItsOwnConversion) {
    EXPECT_EQ(lk::formatWording(GetParam().format, 7L), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WordingFormat,
                         ::testing::Values(FormatCase{"%d days ago", "7 days ago"},
                                           FormatCase{"vor %1$d Tagen", "vor 7 Tagen"},
                                           FormatCase{"%ld / %i", "7 / %i"}, FormatCase{"100%% %d", "100% 7"},
                                           FormatCase{"%s %n %@ %", "%s %n %@ %"},
                                           FormatCase{"no count", "no count"}));

TEST(WordingFormat, TextConversion) {
    EXPECT_EQ(lk::formatWording("Yesterday at %@", std::string_view("9:05 PM")), "Yesterday at 9:05 PM");
    EXPECT_EQ(lk::formatWording("%1$@ %d", std::string_view("x")), "x %d");
}

} // namespace
