#include "engine/scenegraph/SGPort.h"

#include <algorithm>
#include <cstdio>

#include "engine/scenegraph/SGAssert.h"
#include "engine/scenegraph/SGNode.h"

namespace {

constexpr const char* kUnit = "engine/scenegraph/SGPort";

} // namespace

SGPort::~SGPort() {
    if (sourcePort) {
        sourcePort->removeDestPort(this);
        sourcePort->owner->release();
        sourcePort = nullptr;
    }
    clearValue();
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

SGPortValue SGPort::getValue() {
    if (sourcePort) return sourcePort->getValueOfType(type);
    owner->update();
    return value;
}

SGPortValue SGPort::getValueOfType(SGPortValueType t) { return t == STRING ? getStringValue() : getValue(); }

SGPortValue SGPort::getStringValue() {
    SGPortValue v = getValue();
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

// Stops at a dirty owner: everything downstream of a dirty node is dirty too.
void SGPort::markAsDirty() {
    if (owner->dirty) return;
    markDestinations();
    owner->dirty = 1;
}

// The outputs of this port's own node are walked without the owner test: the
// first output's walk would otherwise flag the node and cut off its siblings.
void SGPort::markDestinations() {
    for (std::size_t i = 0; i < destPorts.size(); ++i) {
        SGPort* destination = destPorts[i];
        if (destination->owner == owner) {
            destination->markDestinations();
        } else {
            destination->markAsDirty();
        }
    }
}

void SGPort::connectTo(SGPort* source) {
    if (sourcePort) disconnect();
    source->owner->retain();
    sourcePort = source;
    source->addDestPort(this);
}

void SGPort::disconnect() {
    if (!sourcePort) return;
    SGPort* source = sourcePort;
    sourcePort = nullptr;
    source->removeDestPort(this);
    source->owner->release();
}

void SGPort::addDestPort(SGPort* destPort) {
    SG_ASSERT(kUnit, destPort);
    destPorts.push_back(destPort);
}

void SGPort::removeDestPort(SGPort* destPort) {
    auto found = std::find(destPorts.begin(), destPorts.end(), destPort);
    if (found != destPorts.end()) destPorts.erase(found);
}
