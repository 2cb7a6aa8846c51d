#include "engine/scenegraph/SGPort.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "engine/scenegraph/SGAssert.h"
#include "engine/scenegraph/SGNode.h"
#include "engine/scenegraph/SGStackDepth.h"
#include "platform/threading/Log.h"

namespace {

constexpr const char* kUnit = "engine/scenegraph/SGPort";

// Dirty nodes a read too deep in the stack took the stored value of, each
// holding a reference, waiting for a read higher up to bring them up to date.
thread_local std::vector<SGNode*> cutNodes;

bool isObjectType(SGPortValueType t) { return t == STRING || t == IMAGE || t == SOUND; }

bool isScalarType(SGPortValueType t) { return t == NUMBER || t == INTEGER || t == BOOLEAN; }

const char* typeName(SGPortValueType t) {
    static const char* const names[] = {"NIL",     "STRING", "NUMBER", "INTEGER",
                                        "BOOLEAN", "COLOR",  "SOUND",  "IMAGE"};
    return t >= NIL && t <= IMAGE ? names[t] : "unknown";
}

// The port's value as text, made by the port's own type. The result is a
// pooled temporary, except for a string, which is returned as it is.
SGPortValue textOf(const SGPortValue& v, SGPortValueType type) {
    if (type == STRING) return v;
    char text[72];
    switch (type) {
    case NUMBER:
        std::snprintf(text, sizeof text, "%.2f", v.number);
        break;
    case INTEGER:
        std::snprintf(text, sizeof text, "%d", v.integer);
        break;
    case BOOLEAN:
        std::snprintf(text, sizeof text, "%s", v.boolean ? "true" : "false");
        break;
    case COLOR:
        std::snprintf(text, sizeof text, "<color>");
        break;
    case SOUND:
        std::snprintf(text, sizeof text, "<sound>");
        break;
    case IMAGE:
        std::snprintf(text, sizeof text, "<image>");
        break;
    default:
        std::snprintf(text, sizeof text, "nil");
        break;
    }
    SGPortValue result{};
    result.string = new SGString(text);
    result.string->autorelease();
    return result;
}

// What a port of type `to` receives from a source port of type `from`. Text
// goes into strings; a scalar fed by an object tells whether there is one;
// no pointer reaches a port that would read it as something else.
SGPortValue converted(const SGPortValue& v, SGPortValueType from, SGPortValueType to) {
    if (to == STRING) return textOf(v, from);
    if (!isObjectType(from) && !isObjectType(to)) return v;
    if (from == to) return v;
    SGPortValue result{};
    if (!isObjectType(from) || !isScalarType(to)) return result;
    bool present = v.string != nullptr;
    if (to == NUMBER) {
        result.number = present ? 1.0f : 0.0f;
    } else {
        result.integer = present ? 1 : 0;
    }
    return result;
}

// Marks dirty whatever reads the outputs of node, which stays as it is.
void markReadersOf(SGNode* node) {
    for (SGPort* output : node->outputPorts) {
        for (SGPort* reader : output->destinations()) reader->markAsDirty();
    }
}

// Brings every node a deeper read stopped at up to date, the most upstream
// first; each then marks again what read its stored value, so that is
// computed once more with the fresh one. The list lives outside the stack so
// that a Lua error jumping out of a computation leaves nothing behind: the
// next read that gets here finishes the work.
void finishCutNodes() {
    while (!cutNodes.empty()) {
        SGNode* node = cutNodes.back();
        std::size_t before = cutNodes.size();
        if (node->dirty) {
            node->update();
            // Stopped again further up, or finished by a nested read: the list is read afresh.
            if (cutNodes.size() != before || cutNodes.back() != node) continue;
        }
        cutNodes.pop_back();
        markReadersOf(node);
        node->release();
    }
}

void bringUpToDate(SGNode* node) {
    if (!node->dirty) return;
    if (SGStackDepth() == SGStackDeep) {
        node->retain();
        cutNodes.push_back(node);
        return;
    }
    node->update();
    if (cutNodes.empty() || SGStackDepth() != SGStackShallow) return;
    node->retain();
    do {
        finishCutNodes();
        node->update();
    } while (!cutNodes.empty());
    node->release();
}

} // namespace

void SGPort::setOwner(SGNode* node) {
    auto offset = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(node) -
                                             reinterpret_cast<std::uintptr_t>(this));
    // A port outside its node, at its very start or not aligned in it is a bug in the node class.
    if (offset == 0 || offset < INT32_MIN || offset > INT32_MAX || (offset & kFlagBits) != 0) std::abort();
    ownerOffset_ = static_cast<int32_t>(offset) | (ownerOffset_ & kFlagBits);
}

SGPort::~SGPort() {
    disconnect();
    clearValue();
}

SGPort* SGPort::source() const {
    if (!hasSource()) return nullptr;
    return owner()->existingLinks()->find(this)->source;
}

const SGPortList& SGPort::destinations() const {
    static const SGPortList none;
    if ((ownerOffset_ & kHasDestinations) == 0) return none;
    return owner()->existingLinks()->find(this)->destinations;
}

SGObject* SGPort::heldObject() const {
    switch (type) {
    case STRING:
        return value.string;
    case IMAGE:
        return value.image;
    case SOUND:
        return value.sound;
    default:
        return nullptr;
    }
}

// Retains before releasing, so storing the object already held is safe.
void SGPort::holdObject(SGObject* object) {
    if (object) object->retain();
    clearValue();
}

void SGPort::setValue(const SGPortValue& v) {
    value = v;
    markAsDirty();
}

void SGPort::setString(SGString* s) {
    primitiveSetString(s);
    markAsDirty();
}

void SGPort::setImage(SGImage* i) {
    primitiveSetImage(i);
    markAsDirty();
}

void SGPort::setSound(SGObject* s) {
    primitiveSetSound(s);
    markAsDirty();
}

SGString* SGPort::primitiveSetString(SGString* s) {
    holdObject(s);
    value.string = s;
    return s;
}

SGImage* SGPort::primitiveSetImage(SGImage* i) {
    holdObject(i);
    value.image = i;
    return i;
}

SGObject* SGPort::primitiveSetSound(SGObject* s) {
    holdObject(s);
    value.sound = s;
    return s;
}

void SGPort::clearValue() {
    if (SGObject* held = heldObject()) {
        held->release();
        value.sound = nullptr;
    }
}

// Walks up the connections to the first port without a source, brings its
// node up to date, and passes the value back down, converted at each step
// where the type changes.
SGPortValue SGPort::getValue() {
    if (!hasSource()) {
        bringUpToDate(owner());
        return value;
    }
    constexpr std::size_t kShortChain = 8;
    SGPort* shortChain[kShortChain];
    std::vector<SGPort*> longChain;
    std::size_t length = 0;
    for (SGPort* port = this; port; port = port->source()) {
        if (length < kShortChain) {
            shortChain[length] = port;
        } else {
            if (length == kShortChain) longChain.assign(shortChain, shortChain + kShortChain);
            longChain.push_back(port);
        }
        ++length;
    }
    SGPort* const* chain = length > kShortChain ? longChain.data() : shortChain;
    SGPort* top = chain[length - 1];
    bringUpToDate(top->owner());
    SGPortValue v = top->value;
    for (std::size_t i = length - 1; i-- > 0;) v = converted(v, chain[i + 1]->type, chain[i]->type);
    return v;
}

SGPortValue SGPort::getValueOfType(SGPortValueType t) { return t == STRING ? getStringValue() : getValue(); }

SGPortValue SGPort::getStringValue() { return textOf(getValue(), type); }

// Marking recurses while the walk is short and hands ports further down to a
// list the outermost call works through, so chains of any length are marked
// in full without deep recursion. Flags are set on the way down: a node
// reached again is already dirty, and so is everything it leads to.
void SGPort::markAsDirty() {
    if (owner()->dirty) return;
    // Marking calls nothing outside the ports, so one list per thread serves
    // every walk and keeps marking free of allocations once it has grown.
    thread_local std::vector<SGPort*> deferredList;
    std::vector<SGPort*>& deferred = deferredList;
    owner()->dirty = 1;
    markDestinations(0, deferred);
    while (!deferred.empty()) {
        SGPort* port = deferred.back();
        deferred.pop_back();
        if (port->owner()->dirty) continue;
        port->owner()->dirty = 1;
        port->markDestinations(0, deferred);
    }
}

void SGPort::markDestinations(int depth, std::vector<SGPort*>& deferred) {
    constexpr int kRecursionDepth = 64;
    // The outputs of this port's own node are walked past without the owner
    // test, which the node has just passed; most lead nowhere.
    if (ownerOffset_ & kFeedsOutputs) {
        for (SGPort* output : owner()->outputPorts) {
            if (output->ownerOffset_ & kHasDestinations) output->markDestinations(depth + 1, deferred);
        }
    }
    if ((ownerOffset_ & kHasDestinations) == 0) return;
    for (SGPort* destination : destinations()) {
        SGNode* node = destination->owner();
        if (node == owner()) {
            destination->markDestinations(depth + 1, deferred);
        } else if (node->dirty) {
            continue;
        } else if (depth >= kRecursionDepth) {
            deferred.push_back(destination);
        } else {
            node->dirty = 1;
            destination->markDestinations(depth + 1, deferred);
        }
    }
}

bool SGPort::marksNode(const SGNode* node) const {
    std::vector<const SGPort*> pending{this};
    std::unordered_set<const SGPort*> seen{this};
    while (!pending.empty()) {
        const SGPort* port = pending.back();
        pending.pop_back();
        if (port->owner() == node) return true;
        auto visit = [&](const SGPort* destination) {
            if (seen.insert(destination).second) pending.push_back(destination);
        };
        // What marking the port marks directly: its node's outputs for an input, then its destinations.
        if (port->ownerOffset_ & kFeedsOutputs) {
            for (const SGPort* output : port->owner()->outputPorts) visit(output);
        }
        for (const SGPort* destination : port->destinations()) visit(destination);
    }
    return false;
}

bool SGPort::connectTo(SGPort* source) {
    if ((type == IMAGE || type == SOUND) && source->type != type) {
        lk::logFormat("scenegraph: a %s port cannot take its value from a %s port; not connected",
                      typeName(type), typeName(source->type));
        return false;
    }
    if (marksNode(source->owner())) {
        lk::logLine("scenegraph: this connection would close a cycle; not connected");
        return false;
    }
    disconnect();
    SG_ASSERT(kUnit, owner());
    source->owner()->retain();
    owner()->links().entryFor(this).source = source;
    setFlag(kHasSource, true);
    source->addDestPort(this);
    return true;
}

void SGPort::disconnect() {
    if (!hasSource()) return;
    SGPortLinks& links = *owner()->existingLinks();
    SGPortLinks::Entry* entry = links.find(this);
    SGPort* source = entry->source;
    entry->source = nullptr;
    links.dropIfEmpty(this);
    setFlag(kHasSource, false);
    source->removeDestPort(this);
    source->owner()->release();
}

void SGPort::addDestPort(SGPort* destPort) {
    SG_ASSERT(kUnit, destPort);
    SG_ASSERT(kUnit, owner());
    owner()->links().entryFor(this).destinations.push_back(destPort);
    setFlag(kHasDestinations, true);
}

void SGPort::removeDestPort(SGPort* destPort) {
    if ((ownerOffset_ & kHasDestinations) == 0) return;
    SGPortLinks& links = *owner()->existingLinks();
    SGPortList& destinations = links.find(this)->destinations;
    destinations.removeFirst(destPort);
    if (!destinations.empty()) return;
    setFlag(kHasDestinations, false);
    links.dropIfEmpty(this);
}
