#pragma once

#include <dirent.h>

#include <memory>

namespace slx {

// Owns one open directory stream and closes it when it goes out of scope; a
// failed close of a directory read only is of no consequence.
struct DirectoryCloser {
  void operator()(DIR* directory) const { (void)::closedir(directory); }
};
using UniqueDirectory = std::unique_ptr<DIR, DirectoryCloser>;

}  // namespace slx
