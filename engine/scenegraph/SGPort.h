#pragma once
// Typed ports: one value, an optional upstream connection, and the ports to
// mark dirty downstream. Reads pull through connections; writes only mark.
// An input port marks the outputs of its node; connections, which most ports
// never have, are kept by the node (SGPortLinks), so a port is 24 bytes.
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
        int32_t offset = ownerOffset_ & ~kFlagBits;
        return offset == 0
                   ? nullptr
                   : reinterpret_cast<SGNode*>(reinterpret_cast<char*>(const_cast<SGPort*>(this)) + offset);
    }
    void setOwner(SGNode* node);
    // Set by the node for its input ports: marking one marks the node's outputs.
    void setFeedsOwnOutputs() { ownerOffset_ |= kFeedsOutputs; }

    bool hasSource() const { return (ownerOffset_ & kHasSource) != 0; }
    // The port this one takes its value from, or null.
    SGPort* source() const;
    // The ports connected to take their value from this one (not the outputs
    // an input port feeds).
    const SGPortList& destinations() const;

    SGPortValue value{};

private:
    static constexpr int32_t kFeedsOutputs = 1;
    static constexpr int32_t kHasSource = 2;
    static constexpr int32_t kHasDestinations = 4;
    static constexpr int32_t kFlagBits = 7;

    // Where the owner starts, counted from this port, with the flags above in
    // the low bits: ports are members of their node and 8-byte aligned, so an
    // offset has them clear.
    int32_t ownerOffset_ = 0;

public:
    SGPortValueType type = NIL;

private:
    void setFlag(int32_t flag, bool on) { ownerOffset_ = on ? ownerOffset_ | flag : ownerOffset_ & ~flag; }
    void markDestinations(int depth, std::vector<SGPort*>& deferred);
    SGObject* heldObject() const;
    void holdObject(SGObject* object);
    // Whether marking this port reaches a port of node.
    bool marksNode(const SGNode* node) const;
};
static_assert(sizeof(SGPort) == 24);
