// Drives an xml.TextWriter string writer with a fuzzed sequence of calls, then checks
// that whatever it wrote is well-formed XML once every element is closed.
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"

namespace {

// Calls xml.TextWriter[name](writer, arguments...) and returns its integer result.
int call(lua_State* L, const char* name, std::initializer_list<std::string_view> arguments = {}) {
    // The writer must sit at stack index 1: it is pushed again from there as the first argument,
    // ahead of the given texts.
    lua_getglobal(L, "xml");
    lua_getfield(L, -1, "TextWriter");
    lua_getfield(L, -1, name);
    lua_pushvalue(L, 1);
    for (std::string_view argument : arguments) lua_pushlstring(L, argument.data(), argument.size());
    if (lua_pcall(L, static_cast<int>(arguments.size()) + 1, 1, 0) != 0) std::abort();
    // getString gives text, which is not converted: digits could overflow an integer.
    int result = lua_type(L, -1) == LUA_TNUMBER ? static_cast<int>(lua_tointeger(L, -1)) : 0;
    // The call has replaced the function and its arguments with one result, so xml, TextWriter and
    // that result go, and the writer stays at index 1.
    lua_pop(L, 3);
    return result;
}

// Wraps the output in one root element, since a writer may leave bare text or several top-level
// elements, which alone are no document. An XML declaration is legal only at the very start, so it
// is cut off first.
void checkWellFormed(std::string_view output) {
    if (output.starts_with("<?xml")) {
        size_t end = output.find("?>");
        if (end == std::string_view::npos) std::abort();
        output.remove_prefix(end + 2);
    }
    std::string document = "<r>";
    document.append(output);
    document += "</r>";
    xmlDocPtr parsed = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (parsed == nullptr) {
        std::fprintf(stderr, "ill-formed output: %s\n", document.c_str());
        std::abort();
    }
    xmlFreeDoc(parsed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* L = lk::fuzz::xmlState();
    lk::fuzz::Input input(data, size);
    uint8_t mode = input.byte();

    lua_getglobal(L, "xml");
    lua_getfield(L, -1, "TextWriter");
    lua_getfield(L, -1, "newToString");
    lua_call(L, 0, 1);
    // The new writer takes the place of the xml table at index 1, where call() looks for it; the
    // next line drops the TextWriter table.
    lua_replace(L, 1);
    lua_settop(L, 1);

    bool document = (mode & 1) != 0;
    if (document) call(L, "startDocument");
    // Counts only starts and ends the writer accepted, so the closing loop below matches the
    // elements really open.
    int open = 0;
    while (!input.empty()) {
        switch (input.byte() % 5) {
        case 0:
            if (call(L, "startElement", {input.text()}) >= 0) ++open;
            break;
        case 1:
            if (call(L, "endElement") >= 0) --open;
            break;
        case 2: {
            std::string_view name = input.text();
            call(L, "writeAttribute", {name, input.text()});
            break;
        }
        case 3:
            call(L, "writeString", {input.text()});
            break;
        default:
            call(L, "getString");
            break;
        }
    }
    if (document) {
        call(L, "endDocument");
    } else {
        while (open-- > 0) call(L, "endElement");
    }
    // Done by hand because call() would turn the text into 0 and pop it. The string has to stay on
    // the stack while it is checked, as output points into it.
    lua_getglobal(L, "xml");
    lua_getfield(L, -1, "TextWriter");
    lua_getfield(L, -1, "getString");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    size_t length = 0;
    const char* output = lua_tolstring(L, -1, &length);
    if (output != nullptr) checkWellFormed(std::string_view(output, length));
    // Half the writers are left to the collector instead of being freed.
    if ((mode & 2) != 0) call(L, "free");
    // Drops the last stack reference to the writer, so the full collection below can finalise it
    // within this same input, and leaves the shared state's stack empty for the next.
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
