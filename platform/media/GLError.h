#pragma once
// Reports one pending OpenGL error after the named call.

// Reads one error with glGetError and logs "OpenGL Error in <name> : <text>"
// when there was one. Never fails.
void CheckGLError(const char* name);
