// xml.loadString of a game-project-like document against libxml2 alone: the same
// SAX1 parse with empty callbacks (the floor for a streaming builder), and a DOM.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/core/LKModules.h"
#include "engine/core/lua.hpp"
#include "engine/xml/LKXMLParser.h"

namespace {

constexpr size_t documentSize = 5 * 1024 * 1024;

// Scenes of layers of actors with attributes, behaviours and text, like the
// descriptions a game project is made of.
std::string makeProject() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<project name=\"Demo\" version=\"2\">\n";
    for (int scene = 0; text.size() < documentSize; ++scene) {
        text += "  <scene name=\"scene_" + std::to_string(scene) +
                "\" width=\"480\" height=\"320\" color=\"0.2 0.3 0.4 1\">\n    <layer name=\"main\">\n";
        for (int actor = 0; actor < 40; ++actor) {
            std::string id = std::to_string(scene * 100 + actor);
            text += "      <actor id=\"" + id + "\" name=\"actor_" + id + "\" x=\"" +
                    std::to_string(actor * 12) +
                    ".5\" y=\"40\" rotation=\"0\" scaleX=\"1\" scaleY=\"1\" image=\"images/hero_" +
                    std::to_string(actor % 7) + ".png\" visible=\"true\">\n";
            text += "        <attribute name=\"speed\" type=\"real\" value=\"3.5\"/>\n"
                    "        <attribute name=\"lives\" type=\"integer\" value=\"3\"/>\n"
                    "        <behavior type=\"move\" direction=\"90\" speed=\"120\">on touch</behavior>\n"
                    "        <text font=\"Arial\" size=\"14\">Collect the stars &amp; reach the door</text>\n"
                    "      </actor>\n";
        }
        text += "    </layer>\n  </scene>\n";
    }
    return text + "</project>\n";
}

const std::string& project() {
    static const std::string text = makeProject();
    return text;
}

// Lua's heap on the system allocator, with its size and its peak.
struct CountedHeap {
    size_t bytes = 0;
    size_t peak = 0;

    static void* allocate(void* context, void* block, size_t oldSize, size_t newSize) {
        auto* heap = static_cast<CountedHeap*>(context);
        if (newSize == 0) {
            std::free(block);
            heap->bytes -= oldSize;
            return nullptr;
        }
        void* resized = std::realloc(block, newSize);
        if (resized == nullptr) return nullptr;
        heap->bytes += newSize - oldSize;
        heap->peak = std::max(heap->peak, heap->bytes);
        return resized;
    }
};

enum class Collector {
    // Runs normally during a load; the previous result is collected, untimed, before it.
    CollectedBefore,
    // Stopped during the load: the share of the loader's cost that is collection.
    Stopped,
    // Runs normally and nothing is forced: each load's garbage is the previous result,
    // and every collection step, during or after a load, is timed.
    Steady,
};

void loadProject(benchmark::State& state, Collector collector) {
    CountedHeap heap;
    lua_State* L = lua_newstate(CountedHeap::allocate, &heap);
    luaopen_LuaXML_lib(L);
    lua_settop(L, 0);
    lua_getglobal(L, "xml");
    lua_getfield(L, -1, "loadString");
    lua_pushlstring(L, project().data(), project().size());
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (collector == Collector::Stopped) lua_gc(L, LUA_GCSTOP, 0);
    size_t baseline = heap.bytes;
    heap.peak = 0;
    for (auto _ : state) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 1, 1);
        benchmark::DoNotOptimize(lua_istable(L, -1));
        lua_pop(L, 1);
        if (collector == Collector::Steady) continue;
        state.PauseTiming();
        lua_gc(L, LUA_GCCOLLECT, 0);
        if (collector == Collector::Stopped) lua_gc(L, LUA_GCSTOP, 0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * project().size()));
    // The heap's growth over the state's size before the first load, in MB.
    state.counters["peakMB"] = static_cast<double>(heap.peak - baseline) / (1024.0 * 1024.0);
    lua_close(L);
}

void BM_LoadString(benchmark::State& state) { loadProject(state, Collector::CollectedBefore); }

void BM_LoadStringCollectorStopped(benchmark::State& state) { loadProject(state, Collector::Stopped); }

// Loads one after another with the collector left alone, as a game loading its
// scenes does: what the loader costs once its deferred collection is paid too.
void BM_LoadStringSteady(benchmark::State& state) { loadProject(state, Collector::Steady); }

void ignoreStart(void*, const xmlChar*, const xmlChar**) {}
void ignoreEnd(void*, const xmlChar*) {}
void ignoreCharacters(void*, const xmlChar*, int) {}
xmlEntityPtr predefinedEntity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }

void BM_EmptySaxParse(benchmark::State& state) {
    xmlSAXHandler handler{};
    handler.getEntity = predefinedEntity;
    handler.startElement = ignoreStart;
    handler.endElement = ignoreEnd;
    handler.characters = ignoreCharacters;
    for (auto _ : state) {
        int result =
            xmlSAXUserParseMemory(&handler, nullptr, project().data(), static_cast<int>(project().size()));
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * project().size()));
}

void BM_DomReadMemory(benchmark::State& state) {
    for (auto _ : state) {
        xmlDocPtr document =
            xmlReadMemory(project().data(), static_cast<int>(project().size()), "project.xml", nullptr, 0);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * project().size()));
}

} // namespace

BENCHMARK(BM_LoadString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStringCollectorStopped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStringSteady)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptySaxParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomReadMemory)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
