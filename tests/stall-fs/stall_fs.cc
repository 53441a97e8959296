// A FUSE file system that stops answering, as a hung shared-storage daemon
// does: the tests mount it where the blacklist's folder is. It serves one
// folder holding blacklist.json (the bytes of the file named on the command
// line), read only. After SIGUSR1 it takes every request but a look at the
// folder's own attributes and answers none of them: a program that asked
// then waits in the kernel, where no signal ends it, until the daemon goes
// (SIGTERM: it unmounts, and the kernel ends every request with an error).
//
//   slx-stall-fs MOUNTPOINT FILE [--stalled]
//
// It prints "ready" once mounted. --stalled: it never answers from the start.
#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr fuse_ino_t kFile = 2;
constexpr const char* kName = "blacklist.json";
// Long enough that the kernel asks again for nothing it was told once.
constexpr double kCacheSeconds = 86400;

std::string content;
volatile sig_atomic_t stalled = 0;

void onStall(int) { stalled = 1; }

struct stat attributes(fuse_ino_t ino) {
  struct stat st {};
  st.st_ino = ino;
  st.st_uid = ::getuid();
  st.st_gid = ::getgid();
  if (ino == FUSE_ROOT_ID) {
    st.st_mode = S_IFDIR | 0755;
    st.st_nlink = 2;
  } else {
    st.st_mode = S_IFREG | 0644;
    st.st_nlink = 1;
    st.st_size = static_cast<off_t>(content.size());
  }
  return st;
}

// Whether the request is taken and left unanswered.
bool held() { return stalled != 0; }

void lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  if (held()) return;
  if (parent != FUSE_ROOT_ID || std::strcmp(name, kName) != 0) {
    fuse_reply_err(req, ENOENT);
    return;
  }
  fuse_entry_param entry {};
  entry.ino = kFile;
  entry.attr = attributes(kFile);
  entry.attr_timeout = kCacheSeconds;
  entry.entry_timeout = kCacheSeconds;
  fuse_reply_entry(req, &entry);
}

void getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  // The folder's own attributes are what a look at the mount point asks:
  // those stay answered, as the kernel keeps them for a hung daemon too.
  if (held() && ino != FUSE_ROOT_ID) return;
  const struct stat st = attributes(ino);
  fuse_reply_attr(req, &st, kCacheSeconds);
}

void open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
  if (held()) return;
  if (ino != kFile) {
    fuse_reply_err(req, EISDIR);
    return;
  }
  if ((fi->flags & O_ACCMODE) != O_RDONLY) {
    fuse_reply_err(req, EROFS);
    return;
  }
  fuse_reply_open(req, fi);
}

void read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info*) {
  if (held()) return;
  const size_t from = std::min(content.size(), static_cast<size_t>(offset));
  fuse_reply_buf(req, content.data() + from, std::min(size, content.size() - from));
}

void opendir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  if (held()) return;
  fuse_reply_open(req, fi);
}

void readdir(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info*) {
  if (held()) return;
  char buffer[512];
  size_t used = 0;
  const char* names[] = {".", "..", kName};
  const fuse_ino_t inos[] = {FUSE_ROOT_ID, FUSE_ROOT_ID, kFile};
  for (off_t i = offset; i < 3; ++i) {
    const struct stat st = attributes(inos[i]);
    const size_t entry = fuse_add_direntry(req, buffer + used, sizeof buffer - used, names[i], &st, i + 1);
    if (used + entry > std::min(size, sizeof buffer)) break;
    used += entry;
  }
  fuse_reply_buf(req, buffer, used);
}

void release(fuse_req_t req, fuse_ino_t, fuse_file_info*) {
  if (held()) return;
  fuse_reply_err(req, 0);
}

void refuse(fuse_req_t req) {
  if (held()) return;
  fuse_reply_err(req, EROFS);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--stalled") != 0)) {
    std::fprintf(stderr, "usage: %s MOUNTPOINT FILE [--stalled]\n", argv[0]);
    return 64;
  }
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "%s: can't read %s\n", argv[0], argv[2]);
    return 66;
  }
  content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (argc == 4) stalled = 1;

  struct sigaction stall {};
  stall.sa_handler = onStall;
  stall.sa_flags = SA_RESTART;
  if (sigaction(SIGUSR1, &stall, nullptr) != 0) return 71;

  fuse_lowlevel_ops ops {};
  ops.lookup = lookup;
  ops.getattr = getattr;
  ops.open = open;
  ops.read = read;
  ops.opendir = opendir;
  ops.readdir = readdir;
  ops.release = release;
  ops.releasedir = release;
  ops.mkdir = [](fuse_req_t req, fuse_ino_t, const char*, mode_t) { refuse(req); };
  ops.create = [](fuse_req_t req, fuse_ino_t, const char*, mode_t, fuse_file_info*) { refuse(req); };
  ops.unlink = [](fuse_req_t req, fuse_ino_t, const char*) { refuse(req); };
  ops.rename = [](fuse_req_t req, fuse_ino_t, const char*, fuse_ino_t, const char*, unsigned) { refuse(req); };

  char name[] = "slx-stall-fs";
  char* args[] = {name, nullptr};
  fuse_args fargs = FUSE_ARGS_INIT(1, args);
  fuse_session* session = fuse_session_new(&fargs, &ops, sizeof ops, nullptr);
  if (session == nullptr) return 71;
  if (fuse_set_signal_handlers(session) != 0 || fuse_session_mount(session, argv[1]) != 0) {
    fuse_session_destroy(session);
    return 71;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const int rc = fuse_session_loop(session);
  fuse_session_unmount(session);
  fuse_remove_signal_handlers(session);
  fuse_session_destroy(session);
  return rc < 0 ? 1 : 0;
}
