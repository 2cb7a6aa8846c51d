#pragma once
// Unpacks a zipped game below the current working directory.

// Writes every entry of the archive below the current working directory, keeping
// folder paths and replacing existing files. Entries with an absolute name or a ".."
// component are skipped. An archive over the entry or size limits, or whose entries
// share compressed bytes, writes nothing and logs one line. Always returns 0; the
// first entry that fails ends the run.
int LK_ExtractGameAtPath(const char* archivePath);
