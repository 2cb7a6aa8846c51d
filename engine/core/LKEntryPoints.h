#pragma once
// Plain entry points through which a host feeds input, time and play control
// to the engine script and reads the game's display settings.
#include <cstdint>

struct LK_State;

void LK_Accelerated(LK_State* state, float x, float y, float z);
void LK_MouseDown(LK_State* state, float x, float y);
void LK_MouseUp(LK_State* state, float x, float y);
void LK_MouseMoved(LK_State* state, float x, float y);
void LK_TouchDown(LK_State* state, float x, float y, int64_t n1, int64_t n2);
void LK_TouchUp(LK_State* state, float x, float y, int64_t n1, int64_t n2);
void LK_TouchMoved(LK_State* state, float x, float y, int64_t n1);
void LK_KeyDown(LK_State* state, const char* key);
void LK_KeyUp(LK_State* state, const char* key);
void LK_Update(LK_State* state, float seconds);
void LK_Reset(LK_State* state);
void LK_Stop(LK_State* state);
void LK_Pause(LK_State* state);
void LK_Play(LK_State* state);
void LK_SetShouldChangeToScene(LK_State* state, const char* sceneName);
void LK_SetDeviceOrientation(LK_State* state, uint32_t orientation, int flag);
// 0 when the call fails.
int LK_GetInterfaceOrientation(LK_State* state);
// The queries read 0 when game or a table on the way is missing.
void LK_GetIntendedDisplaySize(LK_State* state, int* width, int* height);
int LK_GetResolutionIndependence(LK_State* state);
int LK_GetTargetDisplayResolution(LK_State* state);
