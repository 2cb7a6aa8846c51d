// The scenegraph Lua module: node methods, image and sound constructors, the
// port type constants, the projection functions, and one class table per kind.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "engine/audio/SGSound.h"
#include "engine/core/LKModules.h"
#include "engine/scenegraph/SGAssert.h"
#include "engine/scenegraph/SGModuleKinds.h"
#include "engine/scenegraph/SGNode.h"

namespace {

constexpr const char* kUnit = "engine/scenegraph/scenegraph";

// Turns the port id at a stack index into the node's port. A missing or non-numeric id reads as 0,
// which is a real id on some kinds, such as x on the wrap node; an id the node doesn't know gives
// null and reaches the assertion.
SGPort* checkPort(lua_State* L, SGNode* node, int index) {
    SGPort* port = node->portForID(static_cast<int32_t>(lua_tointeger(L, index)));
    SG_ASSERT(kUnit, port);
    return port;
}

int node_compute(lua_State* L) {
    SGCheckNode(L, 1)->compute();
    SGEmptyReleasePool();
    return 0;
}

// Integral numbers print without decimals, others with two; nil, values
// without a text form, and so on give no text (the port is cleared).
bool textForPortString(lua_State* L, int index, char* buffer, std::size_t size, const char** text) {
    if (lua_isboolean(L, index)) {
        *text = lua_toboolean(L, index) ? "true" : "false";
        return true;
    }
    // lua_isnumber also accepts strings that look like numbers, so the string "007" is stored as
    // "7".
    if (lua_isnumber(L, index)) {
        auto number = static_cast<float>(lua_tonumber(L, index));
        if (std::isfinite(number)) {
            // The integral test uses the unrounded value: 3 gives "3", but 2.999 gives "3.00".
            std::snprintf(buffer, size, number == std::floor(number) ? "%.0f" : "%.2f", number);
            *text = buffer;
            return true;
        }
    }
    // Infinities and NaN arrive here too, because lua_isstring is true for numbers; they get Lua's
    // own text.
    if (lua_isstring(L, index)) {
        *text = lua_tostring(L, index);
        return true;
    }
    return false;
}

void setStringPort(lua_State* L, SGPort* port, bool markDirty) {
    // The longest result is a float near 3.4e38, with 39 digits, a sign and the terminator, so 72
    // bytes are enough. Floats with a fraction are far shorter.
    char buffer[72];
    const char* text = nullptr;
    if (!textForPortString(L, 2, buffer, sizeof buffer, &text)) {
        port->clearValue();
        return;
    }
    auto* string = new SGString(text);
    if (markDirty) {
        port->setString(string);
    } else {
        port->primitiveSetString(string);
    }
    // Gives up the reference that came with new, so the port has to hold one of its own to keep
    // the string.
    string->release();
}

void setObjectPort(lua_State* L, SGPort* port, bool markDirty) {
    SGObject* object = SGHandleObject(L, 2);
    // The port's type decides which class is accepted. An object of another class becomes null and
    // reaches the assertion; the static_casts to SGImage below rely on this check.
    SGObject* handle = port->type == IMAGE ? dynamic_cast<SGImage*>(object)
                       : SGIsSound(object) ? object
                                           : nullptr;
    SG_ASSERT(kUnit, handle);
    if (port->type == IMAGE) {
        if (markDirty) {
            port->setImage(static_cast<SGImage*>(handle));
        } else {
            port->primitiveSetImage(static_cast<SGImage*>(handle));
        }
    } else if (markDirty) {
        port->setSound(handle);
    } else {
        port->primitiveSetSound(handle);
    }
}

// Lua passes the node, the value, the port id and an optional flag. The flag chooses between the
// port's setter and a plain store; left out, it reads as false.
int node_setValueForPort(lua_State* L) {
    SGNode* node = SGCheckNode(L, 1);
    SGPort* port = checkPort(L, node, 3);
    bool markDirty = lua_toboolean(L, 4) != 0;
    SGPortValue value{};
    switch (port->type) {
    case STRING:
        setStringPort(L, port, markDirty);
        return 0;
    case SOUND:
    case IMAGE:
        setObjectPort(L, port, markDirty);
        return 0;
    case NUMBER:
        // A value that isn't a number, nil included, is stored as 0 rather than rejected; the
        // INTEGER case does the same.
        value.number = static_cast<float>(lua_tonumber(L, 2));
        break;
    case INTEGER:
        value.integer = static_cast<int32_t>(lua_tointeger(L, 2));
        break;
    case BOOLEAN:
        value.boolean = lua_toboolean(L, 2) ? 1 : 0;
        break;
    // NIL and COLOR have no conversion from Lua here.
    default:
        SG_ASSERT(kUnit, 0);
    }
    if (markDirty) {
        port->setValue(value);
    } else {
        port->value = value;
    }
    return 0;
}

void pushObjectValue(lua_State* L, SGObject* object) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    // The handle takes over one reference, just as it does for a new image. Without this retain,
    // collecting the handle would give up the reference the port relies on.
    object->retain();
    pushObject(L, object);
}

int node_valueForPort(lua_State* L) {
    SGNode* node = SGCheckNode(L, 1);
    SGPort* port = checkPort(L, node, 2);
    SGPortValue value = port->getValue();
    switch (port->type) {
    case STRING:
        if (value.string) {
            lua_pushstring(L, value.string->c_str());
        } else {
            lua_pushnil(L);
        }
        break;
    case NUMBER:
        lua_pushnumber(L, value.number);
        break;
    case INTEGER:
        lua_pushnumber(L, static_cast<lua_Number>(value.integer));
        break;
    case BOOLEAN:
        lua_pushboolean(L, value.boolean);
        break;
    case SOUND:
        pushObjectValue(L, value.sound);
        break;
    case IMAGE:
        if (value.image) value.image->seenByScript = true;
        pushObjectValue(L, value.image);
        break;
    default:
        lua_pushnil(L);
        break;
    }
    SGEmptyReleasePool();
    return 1;
}

int image_new(lua_State* L) {
    auto* image =
        new SGImage(static_cast<uint32_t>(lua_tointeger(L, 1)), static_cast<int32_t>(lua_tointeger(L, 2)),
                    static_cast<int32_t>(lua_tointeger(L, 3)), static_cast<float>(lua_tonumber(L, 4)),
                    static_cast<float>(lua_tonumber(L, 5)), lua_toboolean(L, 6) ? 1 : 0);
    pushObject(L, image);
    return 1;
}

// A file that cannot be decoded gives nil; the decoder has logged why.
int sound_new(lua_State* L) {
    const char* path = lua_tostring(L, 1);
    // An exception must not travel through Lua's C frames. If the constructor throws, nothing has
    // been pushed yet, so nil becomes the single result.
    try {
        pushObject(L, new SGSound(path));
    } catch (...) {
        lua_pushnil(L);
    }
    return 1;
}

// Leaves GL_PROJECTION as the current matrix mode, so matrix calls that follow act on the
// projection until one of the other two functions switches back.
int scenegraph_pushProjection(lua_State*) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    return 0;
}

// Pairs with pushProjection. The modelview matrix is not restored: one set by loadOrthoProjection
// stays in place.
int scenegraph_popProjection(lua_State*) {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return 0;
}

int scenegraph_loadOrthoProjection(lua_State* L) {
    auto arg = [L](int index) { return static_cast<float>(lua_tonumber(L, index)); };
    float left = arg(1), right = arg(2), bottom = arg(3), top = arg(4);
    float nearPlane = arg(5), farPlane = arg(6), projectionAngle = arg(7), viewAngle = arg(8);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Issued before glOrtho, so it applies to vertices after the projection and turns the finished
    // picture about the centre of the viewport.
    glRotatef(projectionAngle, 0, 0, 1);
    glOrtho(left, right, bottom, top, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The view turns about the middle of the visible area. For 0 to 320 by 0 to 480 that is (160,
    // 240): vertices move by (-160, -240), rotate, then move back. Without the two translations
    // they would swing around the origin.
    float cx = (left + right) * 0.5f;
    float cy = 0.5f * (bottom + top);
    glTranslatef(cx, cy, 0);
    glRotatef(viewAngle, 0, 0, 1);
    glTranslatef(-cx, -cy, 0);
    return 0;
}

const luaL_Reg projectionFunctions[] = {
    {"pushProjection", scenegraph_pushProjection},
    {"popProjection", scenegraph_popProjection},
    {"loadOrthoProjection", scenegraph_loadOrthoProjection},
    {nullptr, nullptr},
};

const SGConst_reg typeConstants[] = {
    {"NIL", NIL},     {"STRING", STRING}, {"NUMBER", NUMBER}, {"INTEGER", INTEGER}, {"BOOLEAN", BOOLEAN},
    {"COLOR", COLOR}, {"SOUND", SOUND},   {"IMAGE", IMAGE},   {nullptr, 0},
};

const luaL_Reg imageFunctions[] = {{"new", image_new}, {nullptr, nullptr}};
const luaL_Reg soundFunctions[] = {{"new", sound_new}, {nullptr, nullptr}};
const luaL_Reg nodeFunctions[] = {
    {"compute", node_compute},
    {"connectPortTo", node_connectPortTo},
    {"setValueForPort", node_setValueForPort},
    {"valueForPort", node_valueForPort},
    {nullptr, nullptr},
};

// A node kind's class table: its field in the module, its base kind's
// registry name, and its own registry name (null for the two plain kinds
// whose handles use the node table).
struct KindTable {
    const char* field;
    const char* baseRegistryName;
    const char* registryName;
    // Held by reference, so this table can be set up before the library objects defined in other
    // source files have their contents.
    const SGKindLib& lib;
};

const char* const environmentMT = "scenegraph.renderEnvironmentNodeMT";

// The order of rows is free, since the bases named here are registered before the loop in
// luaopen_scenegraph. A registry name must match the one the kind's constructor passes to
// SGPushNewNode, as wrapNode_new does.
const KindTable kindTables[] = {
    {"attributeNode", nullptr, nullptr, SGAttributeNodeLib},
    {"arithmeticNode", SGNodeMT, "scenegraph.arithmeticNodeMT", SGArithmeticNodeLib},
    {"assetLoaderNode", SGNodeMT, "scenegraph.assetLoaderNodeMT", SGAssetLoaderNodeLib},
    {"clearNode", nullptr, nullptr, SGClearNodeLib},
    {"colorNode", SGNodeMT, "scenegraph.colorNodeMT", SGColorNodeLib},
    {"particleSystemNode", SGNodeMT, "scenegraph.particleSystemNodeMT", SGParticleSystemNodeLib},
    {"replicatorNode", environmentMT, "scenegraph.replicatorNodeMT", SGReplicatorNodeLib},
    {"soundListenerNode", SGNodeMT, "scenegraph.soundListenerNodeMT", SGSoundListenerNodeLib},
    {"soundPlayerNode", SGNodeMT, "scenegraph.soundPlayerNodeMT", SGSoundPlayerNodeLib},
    {"spriteNode", SGNodeMT, "scenegraph.spriteNodeMT", SGSpriteNodeLib},
    {"stringToImageNode", SGNodeMT, "scenegraph.stringToImageNodeMT", SGStringToImageNodeLib},
    {"wrapNode", environmentMT, "scenegraph.wrapNodeMT", SGWrapNodeLib},
};

// Copies the functions of the base class table on top of the stack into the
// class table below it, where the class has none of that name: a method call
// on a handle then finds its function in the first table it looks in.
void copyInheritedFunctions(lua_State* L) {
    if (!lua_istable(L, -1)) return;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_iscfunction(L, -1) && lua_type(L, -2) == LUA_TSTRING) {
            lua_pushvalue(L, -2);
            lua_rawget(L, -5);
            bool own = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (!own) {
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, -5);
                continue;
            }
        }
        lua_pop(L, 1);
    }
}

// Builds a class table and stores it in the module table just below it.
void addClassTable(lua_State* L, const char* field, const char* baseRegistryName, const char* registryName,
                   const luaL_Reg* functions, const SGConst_reg* constants) {
    lua_newtable(L);
    lua_loadFunctions_ext(L, functions);
    if (baseRegistryName) {
        luaL_getmetatable(L, baseRegistryName);
        copyInheritedFunctions(L);
        lua_setmetatable(L, -2);
    }
    if (registryName) {
        lua_loadConstants_ext(L, constants);
        addStandardMetamethods(L);
        storeInRegistry(L, registryName);
    }
    lua_setfield(L, -2, field);
}

} // namespace

// Takes the receiving node and its port id first, then the source node and its port id, so values
// flow from the second pair to the first.
int node_connectPortTo(lua_State* L) {
    SGPort* destination = checkPort(L, SGCheckNode(L, 1), 2);
    SGNode* sourceNode = SGCheckNode(L, 3);
    SGPort* sourcePort = sourceNode->portForID(static_cast<int32_t>(lua_tointeger(L, 4)));
    SG_ASSERT(kUnit, sourcePort);
    destination->connectTo(sourcePort);
    return 0;
}

int luaopen_scenegraph(lua_State* L) {
    luaL_openlib(L, "scenegraph", projectionFunctions, 0);
    lua_loadConstants_ext(L, typeConstants);

    luaL_newmetatable(L, SGStandardMT);
    lua_pushcfunction(L, object_GC);
    lua_setfield(L, -2, "__gc");
    SGRecordStandardMetatable(L);
    lua_pop(L, 1);

    addClassTable(L, "image", nullptr, nullptr, imageFunctions, nullptr);
    addClassTable(L, "sound", nullptr, nullptr, soundFunctions, nullptr);
    addClassTable(L, "node", nullptr, SGNodeMT, nodeFunctions, SGNoConstants);
    addClassTable(L, "renderEnvironmentNode", SGNodeMT, environmentMT, SGRenderEnvironmentNodeLib.functions,
                  SGRenderEnvironmentNodeLib.constants);
    for (const KindTable& kind : kindTables) {
        addClassTable(L, kind.field, kind.baseRegistryName, kind.registryName, kind.lib.functions,
                      kind.lib.constants);
    }
    return 1;
}
