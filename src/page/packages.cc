#include "page/packages.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>

#include "freezing/uid_groups.h"
#include "freezing/package_scan.h"
#include "platform/error_line.h"
#include "platform/line_reader.h"
#include "platform/unique_fd.h"

namespace slx::page {

Result<std::vector<PackageEntry>> readPackageLines(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    const int err = errno;
    return fileError("open", path, err);
  }
  std::vector<PackageEntry> lines;
  LineReader reader(fd.get(), path);
  for (;;) {
    std::optional<LineReader::Line> line;
    if (Result<void> read = reader.next(&line); !read) return read.error();
    if (!line) return lines;
    if (line->tooLong) continue;
    const PackageLine package = splitPackageLine(line->text);
    lines.push_back({std::string(package.name), std::string(package.uid)});
  }
}

std::string_view uidKind(std::string_view uid) {
  // The digits are checked first, so isSystemUid is asked only about numbers: "12a3" stops here,
  // "0001000" is "system" as 1000, and "10123" is "app".
  if (!isUid(uid)) return "invalid-uid";
  return isSystemUid(uid) ? "system" : "app";
}

}  // namespace slx::page
