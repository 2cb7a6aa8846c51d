#pragma once
// The LuaState of the player: it owns a whole engine state, whose engine script
// has run before luaObjc is opened, and answers the display queries.
#include <functional>
#include <optional>
#include <string>

#include "engine/bridge/LuaState.h"
#include "engine/core/LKState.h"

struct LKSize {
    double width;
    double height;
};

class LKLuaState : public LuaState {
public:
    LKLuaState() = default;
    ~LKLuaState() override;

    // Creates the engine state (system allocator, external-function dispatcher) and
    // runs the engine script. beforeInit, when given, sees the engine state after the
    // callbacks are set and before LK_Init, for hosts that need more in place first.
    static lk::Ref<LKLuaState> initWithEnginePath(const std::string& enginePath,
                                                  const std::optional<std::string>& savePath,
                                                  const std::function<void(LK_State*)>& beforeInit = {});

    LK_State* S() const { return S_; }
    lk::Ref<LuaObject> game();
    int targetDisplayResolution();
    int resolutionIndependence();
    LKSize intendedDisplaySize();
    void makeOpenALContextCurrent();
    void close() override;

private:
    LK_State* S_ = nullptr;
};
