// Resolution of the script's file names to files on disk: backslashes become slashes, and where
// the exact path does not exist every component is matched without regard to case, so content
// authored with Windows names plays unchanged. Every file open of the program goes through here,
// and so does every whole-file read (regular files only, held to a size bound). Readers that keep
// what they read from a file tell a changed file by its identity.
// Depends on platform/os/settings.h and the standard library.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/settings.h"

namespace os {

// The path to use on disk for a name as written in the script. Returns the exact path when it
// exists, else the first case-insensitive match component by component, else the name with
// slashes (so a later open fails as it should).
std::string ResolvePath(const std::string& name);

// The show folder. Once set (the player sets its working folder when a show starts), every name
// read through this file must lie inside it, links followed, so a show cannot put the computer's
// other files on the screen: such a name is refused like a missing one, with the reason "is
// outside the show folder" and nothing said (the script's diagnostics say it). `..` that stays
// inside is fine. Empty (the default, and for the tools) lets every name through, as does
// DEMO_ALLOW_OUTSIDE=1. Setting it starts a new record of the files read (below).
void SetShowFolder(const std::string& folder);
// Whether name (resolved as below) is refused for lying outside the show folder.
bool OutsideShowFolder(const std::string& name);

// fopen through ResolvePath. A read-only mode opens regular files only, without ever waiting on
// the open (a FIFO or a device is refused, also through a symbolic link); why a name that exists
// is refused is noted (os::NoteRefusal), as ReadFile does.
FILE* OpenFile(const std::string& name, const char* mode);

// Whether name (resolved as above) is a regular file a library may open by itself. Why a name
// that exists but is something else (a folder, a device) is refused is noted, as ReadFile does; a
// missing name, or one outside the show folder, is false without a word.
bool IsRegularFile(const std::string& name);

// Reads the whole regular file named name (resolved as above) into bytes, sized once from the
// file's size. Fails, with a one-line reason in error ("not found", "is a folder", "is larger
// than N bytes", ...), for anything that is not a regular file, a file larger than limit, or a
// read that comes up short. bytes is left empty on failure. Why a name that exists cannot be
// used (a folder, a device, too large, unreadable) is also noted (os::NoteRefusal), for the line
// that reports the file; a missing file is left to the caller's own message.
bool ReadFile(const std::string& name, std::vector<uint8_t>* bytes, std::string* error,
              uint64_t limit = MaxEntryBytes());

// What tells one file from another over time: the device and inode it lives at, its size and its
// modification time. A file rewritten in place or replaced under its name has another identity;
// FileIdentity{} (size -1) stands for no file.
struct FileIdentity {
  uint64_t device = 0, inode = 0;
  int64_t size = -1, modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of an open file, or FileIdentity{} when it cannot be looked at.
FileIdentity IdentityOf(FILE* file);
// The identity of the file at path as it is on disk (links followed; the name is used as given,
// not resolved), or FileIdentity{} when there is none.
FileIdentity IdentityOf(const std::string& path);

// The record of the files the show read: while a show folder is set, every file opened for
// reading through this file (OpenFile, ReadFile), and every name looked for there that is missing
// or no regular file, is noted as an absolute path, without repeats.
// SetShowFolder starts the record afresh, so it holds what the show being made reads. Safe to use
// from several threads (the load screen is read on one of its own).
std::vector<std::string> FilesRead();
// A count that changes whenever a file is added to the record or the record starts afresh, so a
// watcher can tell cheaply, once a frame, whether there is anything new to look at.
uint64_t FilesReadVersion();

}  // namespace os
