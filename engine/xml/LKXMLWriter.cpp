#include "engine/xml/LKXMLWriter.h"

#include <libxml/entities.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The pointers are cleared by free, so a freed writer refuses every later call.
struct TextWriter {
    xmlTextWriterPtr writer;
    xmlBufferPtr buffer;
    // Attribute names of the element started last: libxml2 would write a repeated
    // one again, which no XML reader accepts.
    std::vector<std::string>* attributeNames;
};

const xmlChar* xmlText(lua_State* L, int index) {
    return reinterpret_cast<const xmlChar*>(lua_tostring(L, index));
}

// Decodes the UTF-8 sequence at the start of text into code; returns its length, or 0
// for a malformed, overlong, surrogate or out-of-range sequence.
size_t decodeUTF8(std::string_view text, uint32_t& code) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(0);
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (length == 0 || length > text.size()) return 0;
    static constexpr uint8_t leadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    code = lead & leadMasks[length];
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// The characters XML 1.0 allows in a document.
bool isXMLChar(uint32_t code) {
    if (code < 0x20) return code == 0x9 || code == 0xA || code == 0xD;
    return code != 0xFFFE && code != 0xFFFF;
}

// Text with every malformed sequence and every character XML cannot hold replaced by
// U+FFFD, so that whatever a script passes, the output stays well-formed.
std::string xmlCharacters(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        uint32_t code = 0;
        size_t length = decodeUTF8(text, code);
        if (length != 0 && isXMLChar(code)) {
            result.append(text.substr(0, length));
        } else {
            result.append("\xEF\xBF\xBD");
        }
        text.remove_prefix(length != 0 ? length : 1);
    }
    return result;
}

// The text at index made safe for the output, or null when there is no text there.
const xmlChar* xmlCharactersAt(lua_State* L, int index, std::string& storage) {
    size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    if (text == nullptr) return nullptr;
    storage = xmlCharacters(std::string_view(text, size));
    return reinterpret_cast<const xmlChar*>(storage.c_str());
}

// True when the value at index is text that libxml2 would write as one valid XML name.
// The writer itself checks nothing, so an unchecked name could inject markup.
bool isXMLName(lua_State* L, int index) {
    size_t size = 0;
    const char* name = lua_tolstring(L, index, &size);
    if (name == nullptr || size == 0) return false;
    std::string_view text(name, size);
    if (xmlCharacters(text) != text) return false;
    return xmlValidateName(reinterpret_cast<const xmlChar*>(name), 0) == 0;
}

// The writer object at index (negative, from the top), or null when that value is
// not one or the stack does not reach that far.
TextWriter* toTextWriter(lua_State* L, int index) {
    if (lua_gettop(L) < -index) return nullptr;
    auto* object = static_cast<TextWriter*>(lua_touserdata(L, index));
    if (object == nullptr || !lua_getmetatable(L, index)) return nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, LKXMLTextWriterMetatable);
    bool isWriter = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return isWriter ? object : nullptr;
}

// The live libxml2 writer at index, or null for anything else or a freed writer.
xmlTextWriterPtr liveWriter(lua_State* L, int index) {
    TextWriter* object = toTextWriter(L, index);
    return object != nullptr ? object->writer : nullptr;
}

int pushResult(lua_State* L, int result) {
    lua_pushinteger(L, result);
    return 1;
}

void pushTextWriter(lua_State* L, xmlTextWriterPtr writer, xmlBufferPtr buffer) {
    auto* object = static_cast<TextWriter*>(lua_newuserdata(L, sizeof(TextWriter)));
    object->writer = writer;
    object->buffer = buffer;
    object->attributeNames = nullptr;
    luaL_getmetatable(L, LKXMLTextWriterMetatable);
    lua_setmetatable(L, -2);
}

// File writers not yet freed, so that quitting can flush what they hold.
std::mutex openFileWritersLock;
std::set<xmlTextWriterPtr>& openFileWriters() {
    static auto* writers = new std::set<xmlTextWriterPtr>; // used until the process ends
    return *writers;
}

int newToFile(lua_State* L) {
    const char* path = lua_tostring(L, -1);
    xmlTextWriterPtr writer = path != nullptr ? xmlNewTextWriterFilename(path, 0) : nullptr;
    if (writer == nullptr) {
        lua_pushnil(L);
    } else {
        std::lock_guard<std::mutex> hold(openFileWritersLock);
        openFileWriters().insert(writer);
        pushTextWriter(L, writer, nullptr);
    }
    return 1;
}

int newToString(lua_State* L) {
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlTextWriterPtr writer = buffer != nullptr ? xmlNewTextWriterMemory(buffer, 0) : nullptr;
    if (writer == nullptr) {
        if (buffer != nullptr) xmlBufferFree(buffer);
        lua_pushnil(L);
    } else {
        pushTextWriter(L, writer, buffer);
    }
    return 1;
}

// Also the finaliser: a writer the script drops without free still completes its
// file and gives its memory back.
int freeWriter(lua_State* L) {
    TextWriter* object = toTextWriter(L, -1);
    if (object == nullptr) return 0;
    if (object->writer != nullptr) {
        std::lock_guard<std::mutex> hold(openFileWritersLock);
        openFileWriters().erase(object->writer);
        xmlTextWriterFlush(object->writer);
        xmlFreeTextWriter(object->writer);
    }
    if (object->buffer != nullptr) xmlBufferFree(object->buffer);
    delete object->attributeNames;
    object->attributeNames = nullptr;
    object->writer = nullptr;
    object->buffer = nullptr;
    return 0;
}

int startDocument(lua_State* L) {
    xmlTextWriterPtr writer = liveWriter(L, -1);
    if (writer == nullptr) return pushResult(L, -1);
    return pushResult(L, xmlTextWriterStartDocument(writer, nullptr, "UTF-8", nullptr));
}

int endDocument(lua_State* L) {
    xmlTextWriterPtr writer = liveWriter(L, -1);
    return pushResult(L, writer != nullptr ? xmlTextWriterEndDocument(writer) : -1);
}

int startElement(lua_State* L) {
    TextWriter* object = toTextWriter(L, -2);
    if (object == nullptr || object->writer == nullptr || !isXMLName(L, -1)) return pushResult(L, -1);
    int result = xmlTextWriterStartElement(object->writer, xmlText(L, -1));
    if (result >= 0 && object->attributeNames != nullptr) object->attributeNames->clear();
    return pushResult(L, result);
}

int endElement(lua_State* L) {
    xmlTextWriterPtr writer = liveWriter(L, -1);
    return pushResult(L, writer != nullptr ? xmlTextWriterEndElement(writer) : -1);
}

int writeAttribute(lua_State* L) {
    TextWriter* object = toTextWriter(L, -3);
    if (object == nullptr || object->writer == nullptr || !isXMLName(L, -2)) return pushResult(L, -1);
    std::string name = lua_tostring(L, -2);
    if (object->attributeNames == nullptr) object->attributeNames = new std::vector<std::string>;
    std::vector<std::string>& names = *object->attributeNames;
    if (std::find(names.begin(), names.end(), name) != names.end()) return pushResult(L, -1);
    std::string value;
    int result = xmlTextWriterWriteAttribute(object->writer, xmlText(L, -2), xmlCharactersAt(L, -1, value));
    if (result >= 0) names.push_back(std::move(name));
    return pushResult(L, result);
}

int writeString(lua_State* L) {
    xmlTextWriterPtr writer = liveWriter(L, -2);
    if (writer == nullptr) return pushResult(L, -1);
    std::string text;
    const xmlChar* characters = xmlCharactersAt(L, -1, text);
    if (characters == nullptr) return pushResult(L, -1);
    // libxml2 escapes text only inside an element and writes it raw anywhere else, so
    // it is escaped here, the same way, wherever the writer is.
    xmlChar* escaped = xmlEncodeSpecialChars(nullptr, characters);
    if (escaped == nullptr) return pushResult(L, -1);
    int result = xmlTextWriterWriteRaw(writer, escaped);
    xmlFree(escaped);
    return pushResult(L, result);
}

int getString(lua_State* L) {
    TextWriter* object = toTextWriter(L, -1);
    if (object == nullptr || object->writer == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    // A file writer is flushed too; only a string writer has text to give back.
    xmlTextWriterFlush(object->writer);
    if (object->buffer == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, reinterpret_cast<const char*>(xmlBufferContent(object->buffer)),
                    static_cast<size_t>(xmlBufferLength(object->buffer)));
    return 1;
}

const luaL_Reg textWriterFunctions[] = {
    {"newToFile", newToFile},         {"newToString", newToString},       {"free", freeWriter},
    {"startDocument", startDocument}, {"endDocument", endDocument},       {"startElement", startElement},
    {"endElement", endElement},       {"writeAttribute", writeAttribute}, {"writeString", writeString},
    {"getString", getString},
};

} // namespace

int LKXMLFreeTextWriter(lua_State* L) { return freeWriter(L); }

void LKXMLPushTextWriterFunctions(lua_State* L) {
    constexpr int count = sizeof(textWriterFunctions) / sizeof(textWriterFunctions[0]);
    lua_createtable(L, 0, count);
    for (const luaL_Reg& function : textWriterFunctions) {
        lua_pushcfunction(L, function.func);
        lua_setfield(L, -2, function.name);
    }
}

void LKXMLFlushFileWriters() {
    std::lock_guard<std::mutex> hold(openFileWritersLock);
    for (xmlTextWriterPtr writer : openFileWriters()) xmlTextWriterFlush(writer);
}
