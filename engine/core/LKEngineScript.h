#pragma once
// The globals and methods of the engine script that the host calls or reads.
// Every call into the script names them from here.

namespace LKScript {

// Project loading
inline constexpr const char* Project = "Project";
inline constexpr const char* project = "project";
inline constexpr const char* newMethod = "new";
inline constexpr const char* load = "load";

// Play control and frames
inline constexpr const char* reset = "reset";
inline constexpr const char* play = "play";
inline constexpr const char* pause = "pause";
inline constexpr const char* stop = "stop";
inline constexpr const char* update = "update";

// Input
inline constexpr const char* mouseDown = "mouseDown";
inline constexpr const char* mouseUp = "mouseUp";
inline constexpr const char* mouseMoved = "mouseMoved";
inline constexpr const char* keyDown = "keyDown";
inline constexpr const char* keyUp = "keyUp";
inline constexpr const char* touchDown = "touchDown";
inline constexpr const char* touchUp = "touchUp";
inline constexpr const char* touchMoved = "touchMoved";
inline constexpr const char* accelerated = "accelerated";
inline constexpr const char* deviceOrientationChanged = "deviceOrientationChanged";
inline constexpr const char* getInterfaceOrientation = "getInterfaceOrientation";

// The game table and its fields
inline constexpr const char* game = "game";
inline constexpr const char* attributes = "attributes";
inline constexpr const char* displaySize = "displaySize";
inline constexpr const char* width = "width";
inline constexpr const char* height = "height";
inline constexpr const char* value = "_value";
inline constexpr const char* resolutionIndependence = "resolutionIndependence";
inline constexpr const char* resolution = "resolution";
inline constexpr const char* setNeedsToChangeScene = "setNeedsToChangeScene";
inline constexpr const char* switchToScene = "switchToScene";

// Host objects handed to the script
inline constexpr const char* setLuaState = "setLuaState";
inline constexpr const char* Renderer = "Renderer";
inline constexpr const char* setView = "setView";
inline constexpr const char* updateCurrentView = "updateCurrentView";
inline constexpr const char* removeCurrentView = "removeCurrentView";
inline constexpr const char* AssetManager = "AssetManager";
inline constexpr const char* freeGLAssets = "freeGLAssets";
inline constexpr const char* imageForName = "imageForName";
inline constexpr const char* soundForName = "soundForName";
inline constexpr const char* devices = "devices";
inline constexpr const char* setScreenSize = "setScreenSize";

// Physics contact handlers
inline constexpr const char* fixtureCollisionBegan = "fixtureCollisionBegan";
inline constexpr const char* fixtureCollisionEnded = "fixtureCollisionEnded";

// Bridge helpers
inline constexpr const char* stackTrace = "stackTrace";
inline constexpr const char* table = "table";
inline constexpr const char* keys = "keys";
inline constexpr const char* instanceOfClassType = "instanceOfClassType";

// Methods looked up on tables the host holds as objects
inline constexpr const char* addObjcObserver = "addObjcObserver";
inline constexpr const char* removeObjcObserver = "removeObjcObserver";
inline constexpr const char* valueForKey = "valueForKey";
inline constexpr const char* setValueForKey = "setValueForKey";
inline constexpr const char* count = "count";
inline constexpr const char* indexOfObject = "indexOfObject";
inline constexpr const char* addObjectAtIndex = "addObjectAtIndex";
inline constexpr const char* removeObjectAtIndex = "removeObjectAtIndex";
inline constexpr const char* setObjectForKey = "setObjectForKey";
inline constexpr const char* objectKey = "objectKey";

} // namespace LKScript
