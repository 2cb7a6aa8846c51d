#include "engine/xml/LKXMLWriter.h"

#include <libxml/xmlwriter.h>

namespace {

// Both pointers are cleared by free, so a freed writer refuses every later call.
struct TextWriter {
    xmlTextWriterPtr writer;
    xmlBufferPtr buffer;
};

const xmlChar* xmlText(lua_State* L, int index) {
    return reinterpret_cast<const xmlChar*>(lua_tostring(L, index));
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
    luaL_getmetatable(L, LKXMLTextWriterMetatable);
    lua_setmetatable(L, -2);
}

int newToFile(lua_State* L) {
    const char* path = lua_tostring(L, -1);
    xmlTextWriterPtr writer = path != nullptr ? xmlNewTextWriterFilename(path, 0) : nullptr;
    if (writer == nullptr) {
        lua_pushnil(L);
    } else {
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

int freeWriter(lua_State* L) {
    TextWriter* object = toTextWriter(L, -1);
    if (object == nullptr) return 0;
    if (object->writer != nullptr) xmlFreeTextWriter(object->writer);
    if (object->buffer != nullptr) xmlBufferFree(object->buffer);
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
    xmlTextWriterPtr writer = liveWriter(L, -2);
    return pushResult(L, writer != nullptr ? xmlTextWriterStartElement(writer, xmlText(L, -1)) : -1);
}

int endElement(lua_State* L) {
    xmlTextWriterPtr writer = liveWriter(L, -1);
    return pushResult(L, writer != nullptr ? xmlTextWriterEndElement(writer) : -1);
}

int writeAttribute(lua_State* L) {
    xmlTextWriterPtr writer = liveWriter(L, -3);
    if (writer == nullptr) return pushResult(L, -1);
    return pushResult(L, xmlTextWriterWriteAttribute(writer, xmlText(L, -2), xmlText(L, -1)));
}

int writeString(lua_State* L) {
    xmlTextWriterPtr writer = liveWriter(L, -2);
    return pushResult(L, writer != nullptr ? xmlTextWriterWriteString(writer, xmlText(L, -1)) : -1);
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

void LKXMLPushTextWriterFunctions(lua_State* L) {
    constexpr int count = sizeof(textWriterFunctions) / sizeof(textWriterFunctions[0]);
    lua_createtable(L, 0, count);
    for (const luaL_Reg& function : textWriterFunctions) {
        lua_pushcfunction(L, function.func);
        lua_setfield(L, -2, function.name);
    }
}
