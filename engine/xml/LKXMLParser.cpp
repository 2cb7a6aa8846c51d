#include "engine/xml/LKXMLParser.h"

#include <libxml/entities.h>

#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

extern "C" {
#include <lstate.h>
}

#include "engine/services/LKGamePaths.h"

namespace {

// Stack slots a start element needs: its table plus an attribute's name and value.
constexpr int startElementStackSlots = 3;

LKXMLParseState* parseState(void* context) { return static_cast<LKXMLParseState*>(context); }

uint32_t nameCacheIndex(const xmlChar* name) {
    auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name));
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >>
                                 (64 - std::countr_zero(LKXMLNameCacheSize)));
}

void pushCachedString(lua_State* L, TString* string) {
    setsvalue(L, L->top, string);
    ++L->top;
}

bool spells(const TString* string, const xmlChar* name) {
    const char* text = getstr(string);
    size_t length = string->tsv.len;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != static_cast<char>(name[i])) return false;
    }
    return name[length] == 0;
}

// Pushes the Lua string of an element or attribute name, made once per distinct name.
// A cached string needs no anchor of its own: it was stored into an element table when
// it was made, and every table built in a parse stays reachable from the stack until
// the parse ends. The text comparison keeps a hit correct even if a name pointer were
// ever reused for another name.
void pushName(LKXMLParseState* state, const xmlChar* name) {
    lua_State* L = state->L;
    LKXMLNameCacheEntry& entry = state->names[nameCacheIndex(name)];
    if (entry.name == name) {
        auto* string = static_cast<TString*>(const_cast<void*>(entry.string));
        if (spells(string, name)) {
            pushCachedString(L, string);
            return;
        }
    }
    lua_pushstring(L, reinterpret_cast<const char*>(name));
    entry.name = name;
    entry.string = rawtsvalue(L->top - 1);
}

// Without entity substitution, libxml2's SAX1 attribute parser hands every "&" of a
// value on as the reference "&#38;" (for its own tree builder to re-parse). No other
// "&" can reach a value, so turning each such reference back gives the resolved text.
void pushAttributeValue(lua_State* L, const char* value) {
    const char* ampersand = std::strchr(value, '&');
    if (ampersand == nullptr) {
        lua_pushstring(L, value);
        return;
    }
    static constexpr std::string_view encoded = "&#38;";
    std::string resolved(value, ampersand);
    for (std::string_view rest = ampersand; !rest.empty();) {
        if (rest.starts_with(encoded)) {
            resolved += '&';
            rest.remove_prefix(encoded.size());
        } else {
            resolved += rest.front();
            rest.remove_prefix(1);
        }
    }
    lua_pushlstring(L, resolved.data(), resolved.size());
}

void clearText(LKXMLParseState* state) {
    state->textLength = 0;
    state->longText->clear();
}

bool hasText(const LKXMLParseState* state) { return state->textLength != 0 || !state->longText->empty(); }

void pushText(LKXMLParseState* state) {
    if (state->longText->empty()) {
        lua_pushlstring(state->L, state->text, state->textLength);
    } else {
        lua_pushlstring(state->L, state->longText->data(), state->longText->size());
    }
}

xmlEntityPtr getEntity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }

void startElement(void* context, const xmlChar* name, const xmlChar** attributes) {
    LKXMLParseState* state = parseState(context);
    lua_State* L = state->L;
    clearText(state);

    if (state->skippedDepth > 0) {
        ++state->skippedDepth;
        return;
    }
    if (state->depth >= LKXMLMaxDepth || !lua_checkstack(L, startElementStackSlots)) {
        // The deepest built element counts the skipped child as a child, so that the
        // text around it is handled like mixed content. Its counter is never used as
        // a key because none of its children is built.
        if (state->depth == LKXMLMaxDepth) ++state->nextChild[state->depth - 1];
        state->skippedDepth = 1;
        return;
    }

    lua_createtable(L, 1, 4);
    pushName(state, name);
    lua_rawseti(L, -2, 0);
    if (attributes != nullptr) {
        for (const xmlChar** pair = attributes; pair[0] != nullptr && pair[1] != nullptr; pair += 2) {
            pushName(state, pair[0]);
            pushAttributeValue(L, reinterpret_cast<const char*>(pair[1]));
            lua_rawset(L, -3);
        }
    }
    state->nextChild[state->depth] = 1;
    ++state->depth;
}

void endElement(void* context, const xmlChar*) {
    LKXMLParseState* state = parseState(context);
    if (state->skippedDepth > 0) {
        --state->skippedDepth;
        return;
    }
    lua_State* L = state->L;
    uint32_t level = state->depth - 1;
    if (hasText(state) && state->nextChild[level] == 1) {
        pushText(state);
        lua_rawseti(L, -2, 1);
        clearText(state);
    }
    if (level == 0) return;

    state->depth = level;
    uint32_t key = state->nextChild[level - 1]++;
    lua_rawseti(L, -2, static_cast<int>(key));
}

void characters(void* context, const xmlChar* bytes, int length) {
    LKXMLParseState* state = parseState(context);
    if (state->skippedDepth > 0 || length <= 0) return;
    auto size = static_cast<uint32_t>(length);
    std::string& longText = *state->longText;
    if (longText.empty() && state->textLength + size <= LKXMLTextBufferSize - 1) {
        std::memcpy(state->text + state->textLength, bytes, size);
        state->textLength += size;
        return;
    }
    // No exception may unwind through libxml2: text that cannot be held is dropped.
    try {
        if (longText.empty()) longText.assign(state->text, state->textLength);
        longText.append(reinterpret_cast<const char*>(bytes), size);
        state->textLength = 0;
    } catch (const std::bad_alloc&) {
        clearText(state);
    }
}

// The parse state and the handler belong to one call and live in its frame, so a
// load allocates nothing but the Lua values it builds.
struct ParseSetup {
    LKXMLParseState state;
    xmlSAXHandler handler;
    std::string longText;

    explicit ParseSetup(lua_State* L) {
        std::memset(&state, 0, sizeof(state));
        std::memset(&handler, 0, sizeof(handler));
        state.L = L;
        state.longText = &longText;
        LKXMLInitializeCallbacks(&handler);
    }
};

} // namespace

void LKXMLInitializeCallbacks(xmlSAXHandler* handler) {
    handler->getEntity = getEntity;
    handler->startElement = startElement;
    handler->endElement = endElement;
    handler->characters = characters;
}

int LKXMLParserLoadFile(lua_State* L, const char* filename) {
    if (filename == nullptr) return -1;
    ParseSetup setup(L);
    return xmlSAXUserParseFile(&setup.handler, &setup.state, lk::resolveGamePath(filename).c_str());
}

int LKXMLParserLoadString(lua_State* L, const char* buffer, int size) {
    if (buffer == nullptr) return -1;
    ParseSetup setup(L);
    return xmlSAXUserParseMemory(&setup.handler, &setup.state, buffer, size);
}
