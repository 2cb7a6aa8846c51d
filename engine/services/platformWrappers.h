#pragma once
// Host functions behind the platformWrappers module.

// When 0, LKOpenExternalURL opens nothing. Starts at 1.
extern int LKOpenExternalURLEnabled;

// Seconds since the process clock was first read; the first reading is 0.
float LKGetSystemTime();

// Opens an http, https or mailto URL with the desktop's default handler
// (xdg-open, started without a shell). Other URLs, and any URL while
// LKOpenExternalURLEnabled is 0, are ignored.
void LKOpenExternalURL(const char* url);

// Whether text is a URL LKOpenExternalURL hands on.
bool LKIsOpenableURL(const char* url);
