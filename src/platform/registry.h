// The files open in the program: the check that a file is not opened for
// writing twice, nor over the input table, and the flush at the end of a
// run (flush_all and close_all, in platform/files.h). Only the file layer's
// own parts use these.
#pragma once

#include "platform/fail.h"
#include "platform/files.h"

namespace velmaro {

// Lists a file among the open ones (its descriptor set), and takes it off
// the list. A full list ends the run with an internal error, the file's
// descriptor closed.
void enlist(TextIn& in);
void enlist(TextOut& out);
void delist(TextIn& in);
void delist(TextOut& out);

// Why a file may not be opened for writing, if it may not: it is the input
// table, or a file open in the program.
bool refused_for_writing(const FileId& id, IoError& why);

// Writes the buffers of the open console outputs: whatever the console
// shows must be on the screen before the user is waited for.
void flush_console_outs();

// Writes the buffered bytes of `out`; its first write cuts the file first
// (platform/write_lines.cpp). Returns false when the file does not take them.
bool write_buffer(TextOut& out);

}  // namespace velmaro
