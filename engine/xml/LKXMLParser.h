#pragma once
// Streaming XML reader: libxml2's SAX1 events build one Lua table per element
// directly on a Lua stack, with no document tree in between.
#include <libxml/parser.h>

#include <cstdint>
#include <string>

#include "engine/core/lua.hpp"

// Nesting levels the reader builds; elements below the last level are skipped.
constexpr uint32_t LKXMLMaxDepth = 100;
// Text up to this size minus one byte is gathered in the parse state itself; longer
// text moves to a heap string, so an element's text is kept whole at any length.
constexpr uint32_t LKXMLTextBufferSize = 16384;
// Slots of the per-parse cache of name strings (a power of two).
constexpr uint32_t LKXMLNameCacheSize = 256;

// libxml2 hands out each distinct name as one pointer into its parser dictionary; the
// entry maps such a pointer to the Lua string already made for it in this parse.
struct LKXMLNameCacheEntry {
    const xmlChar* name;
    const void* string;
};

struct LKXMLParseState {
    lua_State* L;
    uint32_t textLength;
    char text[LKXMLTextBufferSize];
    // The whole gathered text once it has outgrown text (then textLength is 0).
    std::string* longText;
    // Elements opened and not yet attached to a parent (their tables are on the stack).
    uint32_t depth;
    // nextChild[d]: integer key the next child of the open element at depth d receives.
    uint32_t nextChild[LKXMLMaxDepth];
    // Open elements that were not built (too deep, or no stack room): their whole
    // subtree is ignored until they close.
    uint32_t skippedDepth;
    // Valid for one parse only: a state is zero-filled before each.
    LKXMLNameCacheEntry names[LKXMLNameCacheSize];
};

// Return libxml2's result: 0 for a well-formed document. The result value is left on
// top of L's stack: the root's table, the innermost open table after an error, or
// whatever was on top before when no element was started.
int LKXMLParserLoadFile(lua_State* L, const char* filename);
int LKXMLParserLoadString(lua_State* L, const char* buffer, int size);

// Stores the reader's get-entity, start-element, end-element and characters callbacks
// into handler and leaves every other slot as it is.
void LKXMLInitializeCallbacks(xmlSAXHandler* handler);
