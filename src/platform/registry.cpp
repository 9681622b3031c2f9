// The files open in the program: the refusal to open one for writing that
// is already open or is the input table, the console's flush before the user
// is waited for, and the flush and close of them all at the end of a run.
#include "platform/registry.h"

#include "platform/paths.h"
#include "platform/syscalls.h"

namespace velmaro {

namespace {

// The open files; a free slot is null. Process-wide: a run's end (end_run,
// which has no run in hand) flushes and closes every file the process has
// open, and no file is opened for writing twice whichever run opened it.
constexpr int max_open = 16;  // the message of enlist says so
TextIn* open_ins[max_open];
TextOut* open_outs[max_open];

// Lists f among the open files (once, however often it is opened). A full
// list is a fault of the program, which never keeps that many files open:
// the file's descriptor is closed (not the console's) and the run ends.
template <class File>
void enlist(File* (&list)[max_open], File* f) {
  for (File* slot : list)
    if (slot == f) return;
  for (File*& slot : list)
    if (slot == nullptr) {
      slot = f;
      return;
    }
  if (f->fd > 2) sys_close(f->fd);
  f->fd = -1;
  fail_internal("more than 16 files are open at once", name_of(*f));
}

template <class File>
void delist(File* (&list)[max_open], File* f) {
  for (File*& slot : list)
    if (slot == f) slot = nullptr;
}

}  // namespace

void enlist(TextIn& in) { enlist(open_ins, &in); }
void enlist(TextOut& out) { enlist(open_outs, &out); }
void delist(TextIn& in) { delist(open_ins, &in); }
void delist(TextOut& out) { delist(open_outs, &out); }

bool refused_for_writing(const FileId& id, IoError& why) {
  if (!id.valid) return false;
  if (same_file(id, files_in_use().input_table)) {
    why = IoError::is_input_table;
    return true;
  }
  for (const TextIn* in : open_ins)
    if (in != nullptr && same_file(id, in->id)) {
      why = IoError::already_open;
      return true;
    }
  for (const TextOut* out : open_outs)
    if (out != nullptr && same_file(id, out->id)) {
      why = IoError::already_open;
      return true;
    }
  return false;
}

void mark_input_table(RunFiles& files, const TextIn& in) { files.input_table = in.id; }

void flush_console_outs() {
  for (TextOut* out : open_outs)
    if (out != nullptr && out->console) write_buffer(*out);
}

void flush_all() {
  // A file that cannot take its bytes any more is left as it is.
  for (TextOut* out : open_outs)
    if (out != nullptr) write_buffer(*out);
}

void close_all() {
  flush_all();
  for (TextOut*& out : open_outs)
    if (out != nullptr) {
      if (out->fd > 2) sys_close(out->fd);
      out->fd = -1;
      out = nullptr;
    }
  for (TextIn*& in : open_ins)
    if (in != nullptr) {
      if (in->fd > 0) sys_close(in->fd);
      in->fd = -1;
      in = nullptr;
    }
}

}  // namespace velmaro
