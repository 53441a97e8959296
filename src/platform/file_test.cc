#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/result_testing.h"
#include "platform/unique_fd.h"

namespace slx {
namespace {

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void putBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.flush()) << path;
}

// Bytes of every value, NULs and line feeds included, that no simple
// off-by-one in a copy loop would reproduce.
std::string noise(size_t size) {
  std::string text(size, '\0');
  uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 23);
  }
  return text;
}

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/slx_file_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr) << std::strerror(errno);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

using ReadWholeFile = ScratchDir;

TEST_F(ReadWholeFile, ReadsEveryByte) {
  const std::string large = noise(3 * 1024 * 1024 + 5);
  putBytes(path("large"), large);
  putBytes(path("empty"), "");
  Result<std::string> contents = readWholeFile(path("large"));
  ASSERT_TRUE(contents) << contents.what();
  EXPECT_TRUE(*contents == large) << "read " << contents->size() << " of " << large.size() << " bytes";
  contents = readWholeFile(path("empty"));
  ASSERT_TRUE(contents) << contents.what();
  EXPECT_EQ(*contents, "");
  // A file whose size the system reports as zero is read to its end all the same.
  contents = readWholeFile("/proc/self/status");
  ASSERT_TRUE(contents) << contents.what();
  EXPECT_EQ(contents->rfind("Name:", 0), 0u) << *contents;
  EXPECT_EQ(contents->back(), '\n');
}

TEST_F(ReadWholeFile, FailuresAsErrorLines) {
  EXPECT_EQ(words(readWholeFile(path("missing.json"))), "open " + path("missing.json") + ": no such file or directory");
  EXPECT_EQ(words(readWholeFile(dir_)), "read " + dir_ + ": is a directory");
  // Neither holds the read up: a FIFO with no writer would block a plain
  // open for ever, a device read for ever.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0) << std::strerror(errno);
  EXPECT_EQ(words(readWholeFile(path("fifo"))), "read " + path("fifo") + ": not a regular file");
  EXPECT_EQ(words(readWholeFile("/dev/zero")), "read /dev/zero: not a regular file");
}

TEST_F(ReadWholeFile, AtMostTheLimit) {
  const std::string file = path("blacklist.json");
  putBytes(file, std::string(1000, 'x'));
  const Result<std::string> contents = readWholeFile(file, 1000);
  ASSERT_TRUE(contents) << contents.what();
  EXPECT_EQ(contents->size(), 1000u);
  EXPECT_EQ(words(readWholeFile(file, 999)), "read " + file + ": file too large");
  // A file that doesn't tell its size is stopped by what was read.
  EXPECT_EQ(words(readWholeFile("/proc/self/status", 100)), "read /proc/self/status: file too large");
}

// The bound cuts the text, it doesn't fail it; reads of many chunks keep
// every byte in order.
TEST_F(ReadWholeFile, UpToTheBoundInOrder) {
  const std::string file = path("locks");
  const std::string bytes = noise(40000);
  putBytes(file, bytes);
  for (const size_t bound : {size_t{0}, size_t{1}, size_t{16384}, size_t{39999}, size_t{40000}, size_t{100000}}) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    const Result<std::string> text = readUpTo(fd.get(), file, bound);
    ASSERT_TRUE(text) << text.what();
    EXPECT_EQ(*text, bytes.substr(0, bound)) << bound;
  }
  const UniqueFd directory(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(words(readUpTo(directory.get(), dir_, 10)), "read " + dir_ + ": is a directory");
}

using RewriteInPlace = ScratchDir;

TEST_F(RewriteInPlace, LeavesExactlyTheNewText) {
  const std::string file = path("FreezerConfig.json");
  putBytes(file, "{\n  \"freezeMode\": \"old\",\n  \"whiteAppSet\": [\"0#com.a\"]\n}\n");
  // Each text over the one before: shorter ones cut the file, longer ones grow it.
  for (const std::string& text : {std::string(R"({"whiteAppSet":[]})"), noise(200000), std::string("ab"),
                                   std::string(), std::string("{\"speedMode\":true}")}) {
    EXPECT_EQ(words(rewriteInPlace(file, text)), std::nullopt);
    EXPECT_TRUE(bytesOf(file) == text) << "want " << text.size() << " bytes, file has " << bytesOf(file).size();
  }
}

TEST_F(RewriteInPlace, KeepsTheFileItsOwnerAndItsPermissionBits) {
  const std::string file = path("AdvanceConfig.json");
  putBytes(file, R"({"speedMode":false,"other":1})");
  ASSERT_EQ(::chmod(file.c_str(), 0604), 0) << std::strerror(errno);
  ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0) << std::strerror(errno);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);

  EXPECT_EQ(words(rewriteInPlace(file, R"({"speedMode":true})")), std::nullopt);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_EQ(after.st_uid, 1234u);
  EXPECT_EQ(after.st_gid, 5678u);
  EXPECT_EQ(bytesOf(file), R"({"speedMode":true})");
}

TEST_F(RewriteInPlace, CreatesAMissingFileWithTheUmaskApplied) {
  const mode_t old = ::umask(027);
  const auto failure = words(rewriteInPlace(path("new.json"), "{}"));
  ::umask(old);
  EXPECT_EQ(failure, std::nullopt);
  struct stat st {};
  ASSERT_EQ(::stat(path("new.json").c_str(), &st), 0) << std::strerror(errno);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(bytesOf(path("new.json")), "{}");
}

TEST_F(RewriteInPlace, OpenFailuresAsErrorLines) {
  EXPECT_EQ(words(rewriteInPlace(path("no/such.json"), "{}")),
            "open " + path("no/such.json") + ": no such file or directory");
  EXPECT_EQ(words(rewriteInPlace(dir_, "{}")), "open " + dir_ + ": is a directory");
}

using LockFolder = ScratchDir;

TEST_F(LockFolder, ExcludesEveryOtherHolderUntilReleased) {
  Result<UniqueFd> held = lockFolder(dir_, std::chrono::milliseconds(0));
  ASSERT_TRUE(held) << held.what();
  ASSERT_TRUE(held->valid());
  // flock belongs to the open file, so a second open in this same process
  // stands for another run.
  UniqueFd other(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(other.valid()) << std::strerror(errno);
  EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  held->reset();
  EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
}

TEST_F(LockFolder, WaitsForAHolderAtMostItsPatience) {
  UniqueFd holder(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(holder.valid()) << std::strerror(errno);
  ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0) << std::strerror(errno);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(words(lockFolder(dir_, std::chrono::milliseconds(300))),
            "lock " + dir_ + ": resource temporarily unavailable");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

  // Let go while it waits: it takes the lock then.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder.reset();
  });
  const Result<UniqueFd> lock = lockFolder(dir_, std::chrono::seconds(30));
  EXPECT_TRUE(lock && lock->valid()) << lock.what();
  release.join();
}

TEST_F(LockFolder, NoFolderNoLock) {
  EXPECT_EQ(words(lockFolder(path("missing"), std::chrono::milliseconds(0))),
            "open " + path("missing") + ": no such file or directory");
  putBytes(path("file"), "{}");
  EXPECT_EQ(words(lockFolder(path("file"), std::chrono::milliseconds(0))),
            "open " + path("file") + ": not a directory");
}

// A file system of its own, small enough to fill, that can also be made
// read-only. Mounting needs root; elsewhere these tests are skipped.
class SmallFileSystem : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    if (HasFatalFailure()) return;
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "can't mount a 64 KiB tmpfs on " << dir_ << " (" << std::strerror(errno)
                   << "); these tests need root";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_ && ::umount2(dir_.c_str(), 0) != 0) {
      ADD_FAILURE() << "umount " << dir_ << ": " << std::strerror(errno);
      (void)::umount2(dir_.c_str(), MNT_DETACH);
    }
    ScratchDir::TearDown();
  }

  // Takes every free block with a file of its own.
  void fill() {
    UniqueFd filler(::open(path("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(filler.valid()) << std::strerror(errno);
    const std::string block(4096, 'f');
    for (int i = 0; i < 1000; ++i) {
      if (::write(filler.get(), block.data(), block.size()) < 0) {
        ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
        return;
      }
    }
    FAIL() << "a 64 KiB file system took 4 MB";
  }

  bool mounted_ = false;
};

TEST_F(SmallFileSystem, FullFileSystemKeepsTheOldTextByteForByte) {
  const std::string file = path("FreezerConfig.json");
  const std::string old = R"({"blackPendingSet":null,"freezeMode":"2","whiteAppSet":["0#com.a","0#com.b"]})";
  putBytes(file, old);
  fill();
  if (HasFatalFailure()) return;

  EXPECT_EQ(words(rewriteInPlace(file, noise(8192))), "write " + file + ": no space left on device");
  EXPECT_EQ(bytesOf(file), old);

  // A text that fits in the room the file already holds can still be saved.
  EXPECT_EQ(words(rewriteInPlace(file, R"({"whiteAppSet":[]})")), std::nullopt);
  EXPECT_EQ(bytesOf(file), R"({"whiteAppSet":[]})");
}

TEST_F(SmallFileSystem, ReadOnlyFileSystemIsAnOpenFailure) {
  const std::string file = path("AdvanceConfig.json");
  putBytes(file, R"({"speedMode":false})");
  ASSERT_EQ(::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);

  EXPECT_EQ(words(rewriteInPlace(file, R"({"speedMode":true})")), "open " + file + ": read-only file system");
  EXPECT_EQ(bytesOf(file), R"({"speedMode":false})");
  EXPECT_EQ(words(rewriteInPlace(path("missing.json"), "{}")),
            "open " + path("missing.json") + ": read-only file system");
}

}  // namespace
}  // namespace slx
