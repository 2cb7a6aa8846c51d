#pragma once
// Typed ports: one value, an optional upstream connection, and the ports to
// mark dirty downstream. Reads pull through connections; writes only mark.
#include <cstdint>
#include <vector>

#include "engine/scenegraph/SGObject.h"
#include "engine/scenegraph/SGPortList.h"

class SGNode;

enum SGPortValueType : int32_t {
    NIL = 0,
    STRING = 1,
    NUMBER = 2,
    INTEGER = 3,
    BOOLEAN = 4,
    COLOR = 5,
    SOUND = 6,
    IMAGE = 7,
};

union SGPortValue {
    SGString* string;
    float number;
    int32_t integer;
    int32_t boolean;
    float color[4];
    // The audio code's SGSound, carried through its object base so that ports
    // count its references without depending on the audio headers.
    SGObject* sound;
    SGImage* image;
};
static_assert(sizeof(SGPortValue) == 16);

class SGPort {
public:
    SGPort() = default;
    SGPort(const SGPort&) = delete;
    SGPort& operator=(const SGPort&) = delete;
    ~SGPort();

    void setValue(const SGPortValue& v);
    void setString(SGString* s);
    void setImage(SGImage* i);
    void setSound(SGObject* s);
    SGString* primitiveSetString(SGString* s);
    SGImage* primitiveSetImage(SGImage* i);
    SGObject* primitiveSetSound(SGObject* s);
    void clearValue();

    SGPortValue getValue();
    SGPortValue getValueOfType(SGPortValueType t);
    SGPortValue getStringValue();

    void markAsDirty();
    // Refuses, with a log line and nothing changed, a source whose type this
    // port cannot take or one that would close a cycle.
    bool connectTo(SGPort* source);
    void disconnect();
    void addDestPort(SGPort* destPort);
    void removeDestPort(SGPort* destPort);

    // The node this port is a member of, or null for a port of no node.
    SGNode* owner() const {
        return ownerOffset_ == 0 ? nullptr
                                 : reinterpret_cast<SGNode*>(
                                       reinterpret_cast<char*>(const_cast<SGPort*>(this)) + ownerOffset_);
    }
    void setOwner(SGNode* node);

    SGPortValue value{};

private:
    // Where the owner starts, counted from this port: ports are members of
    // their node, and four bytes here keep a port at 40 bytes.
    int32_t ownerOffset_ = 0;

public:
    SGPortValueType type = NIL;
    SGPortList destPorts;
    SGPort* sourcePort = nullptr;

private:
    void markDestinations(int depth, std::vector<SGPort*>& deferred);
    SGObject* heldObject() const;
    void holdObject(SGObject* object);
    // Whether marking this port reaches a port of node.
    bool marksNode(const SGNode* node) const;
};
