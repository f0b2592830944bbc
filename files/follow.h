// Following a log by name while it is written: a source that waits at the
// end of the file for more bytes instead of ending, and goes with the name
// when the file is truncated or rotated.
#pragma once

#include <memory>
#include <string>

#include "files/fdio.h"
#include "source/byte_source.h"

namespace lorvex {

// A source over the regular file open at fd (read from where fd stands),
// followed by the name path. At the end of what the file holds a read waits
// for more instead of reporting the end, so the reader's line and chunk
// rules hold unchanged: a last line without its line end waits for it.
// - When the file shrinks below what was read from it (it was truncated),
//   reading starts again at its beginning.
// - When path comes to name another regular file that holds bytes (the log
//   was rotated), the old file is read to its end and then the new one from
//   its start. While path names nothing, or a new file that is still empty,
//   the old file is still read (a writer may not have moved yet).
// The wait uses the platform's file-change notification where it has one
// (inotify) and a short poll otherwise. A read never reports the end: once
// stop is set, it gives -1 with errno EINTR, also when a signal breaks off
// its wait. fd is left open for the caller; the source reads a duplicate.
std::unique_ptr<ByteSource> FollowSource(int fd, std::string path,
                                         StopFlag* stop);

}  // namespace lorvex
