// Resolution of the script's file names to files on disk: backslashes become slashes, and where
// the exact path does not exist every component is matched without regard to case, so content
// authored with Windows names plays unchanged. Every file open of the program goes through here.
// Depends on nothing but the standard library.
#pragma once
#include <cstdio>
#include <string>

namespace os {

// The path to use on disk for a name as written in the script. Returns the exact path when it
// exists, else the first case-insensitive match component by component, else the name with
// slashes (so a later open fails as it should).
std::string ResolvePath(const std::string& name);

// fopen through ResolvePath.
FILE* OpenFile(const std::string& name, const char* mode);

}  // namespace os
