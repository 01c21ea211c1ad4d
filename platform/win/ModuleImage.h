#pragma once
// Whether a file is a whole shared object that this process can load.
//
// The dynamic loader maps each segment of a library straight from its file;
// a segment that reaches past the end of a file cut short is mapped all the
// same, and the first touch of a page beyond the end kills the process with
// SIGBUS inside dlopen.  So a module file is looked at before it is loaded:
// its ELF header must name this machine (the class, byte order and machine
// of the code that is running) and a shared object, and its program header
// table and every segment's bytes must lie inside the file.  Only the
// headers are read, never the segments themselves.
//
// The check and the load are two steps: a file replaced in between is not
// caught.  Only the plug-in's own folder is loaded from, and whoever may
// write there may put any library in place anyway.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace win {

// Reads `length` bytes at `offset` into `out`; false unless all were read.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t length, unsigned char* out)>;

// True when the `size` bytes that `read` reaches hold a shared object of
// this machine whose program headers and segments lie inside them.
bool isWholeModuleImage(const ReadAt& read, std::uint64_t size);

// The file at `path` (UTF-8) as above.  False with the last error ENOEXEC
// for a file that is not such an object (a folder, a device or a pipe
// included: none is opened for reading), or the error that opening or
// reading it gave.
bool isWholeModuleFile(const std::string& path);

}  // namespace win
