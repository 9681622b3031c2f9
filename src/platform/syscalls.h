// The file layer's system calls: each goes to the files in memory while a
// run has switched them on (platform/memory_files.h), else to the system's.
// The console's standard streams are always the system's. Each call returns
// what the system call does (-1 with errno set when it fails); nothing here
// ends the run. Only the file layer's own parts (platform/files.h) use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace velmaro {

// The open modes: reading, and writing to a file that is created when it is
// missing and not cut (the writer cuts it at its first write).
int sys_open_for_reading(const char* name);
int sys_open_for_writing(const char* name);
// Opens the file at a UTF-8 path for reading, not placed in the output
// folder. `folder` tells whether it failed because the path is a folder
// where the system tells so (Windows); elsewhere a folder opens, and the
// reader finds it is one.
int sys_open_path(std::string_view path, bool& folder);
long sys_read(int fd, char* p, std::size_t n);
long sys_write(int fd, const char* p, std::size_t n);
int sys_close(int fd);
// Cuts the file to no length.
int sys_truncate(int fd);
// Moves to the first byte; returns the new offset (0).
long long sys_seek0(int fd);
// The size in bytes of the open file, 0 when it cannot be told.
std::uint64_t sys_size(int fd);
// The position of an open file (-1 when it has none), a move to a byte
// offset (false when it fails), and the same file opened again with a
// position of its own (-1 when the system will not).
long long sys_tell(int fd);
bool sys_seek_to(int fd, std::uint64_t offset);
int sys_open_again(int fd);

// The identity of an open file, and of a file by its name (placed in the
// output folder as open_in and open_out place it); not valid when it cannot
// be told.
FileId identity_of_fd(int fd);
FileId identity_of_name(const char* name);
bool same_file(const FileId& a, const FileId& b);
bool is_folder_name(const char* name);
bool is_folder_fd(int fd);
// Makes the folder and those above it where they are missing.
bool sys_make_folders(std::string_view folder);

}  // namespace velmaro
