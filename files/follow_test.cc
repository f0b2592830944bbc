#include "files/follow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace lorvex {
namespace {

namespace fs = std::filesystem;

// A followed log in a temporary directory removed at the end of the test.
class FollowedLog {
 public:
  FollowedLog() {
    std::string tmpl =
        (fs::temp_directory_path() / "lorvex-follow-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
    path_ = dir_ + "/game.log";
  }
  ~FollowedLog() {
    if (fd_ >= 0) close(fd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }
  void Write(const std::string& text, const std::string& path = {}) const {
    std::ofstream(path.empty() ? path_ : path, std::ios::binary) << text;
  }
  void Append(const std::string& text, const std::string& path = {}) const {
    std::ofstream(path.empty() ? path_ : path,
                  std::ios::binary | std::ios::app)
        << text;
  }
  // Opens the log and follows it; false when it cannot be opened.
  bool Start(StopFlag* stop) {
    fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    source_ = FollowSource(fd_, path_, stop);
    return true;
  }
  // One read of up to 100 bytes (it waits for bytes when there are none).
  std::string Read() {
    char buf[100];
    const long n = source_->Read(buf, sizeof buf);
    return n < 0 ? "<failed " + std::to_string(errno) + ">"
                 : std::string(buf, static_cast<size_t>(n));
  }

 private:
  std::string dir_;
  std::string path_;
  int fd_ = -1;
  std::unique_ptr<ByteSource> source_;
};

// The file is followed by name: truncated, it is read again from its start;
// rotated, the old file is read to its end (also while the name is missing
// or names a new, empty file) and then the new one from its start. Each
// read below finds bytes, so none of them waits.
TEST(FollowSource, TruncationAndRotation) {
  FollowedLog log;
  log.Write("one\ntwo\n");
  ASSERT_TRUE(log.Start(nullptr));
  EXPECT_EQ(log.Read(), "one\ntwo\n");
  log.Append("three\n");
  EXPECT_EQ(log.Read(), "three\n");
  log.Write("four\n");  // shorter than what was read
  EXPECT_EQ(log.Read(), "four\n");

  const std::string old = log.path() + ".1";
  fs::rename(log.path(), old);
  log.Append("five\n", old);  // the name is missing
  EXPECT_EQ(log.Read(), "five\n");
  log.Write("");  // a new file, empty: its writer has not moved yet
  log.Append("six\n", old);
  EXPECT_EQ(log.Read(), "six\n");
  log.Append("seven\n");
  log.Append("late\n", old);
  EXPECT_EQ(log.Read(), "late\n");
  EXPECT_EQ(log.Read(), "seven\n");
  log.Append("eight\n", old);  // read no more
  log.Append("nine\n");
  EXPECT_EQ(log.Read(), "nine\n");
}

// A read at the end waits for more bytes; a stop asked for ends it with
// EINTR instead.
TEST(FollowSource, WaitsForBytesUntilAStop) {
  FollowedLog log;
  log.Write("a\n");
  std::atomic<int> stop = 0;
  ASSERT_TRUE(log.Start(&stop));
  EXPECT_EQ(log.Read(), "a\n");
  std::thread writer([&log] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    log.Append("b\n");
  });
  EXPECT_EQ(log.Read(), "b\n");
  writer.join();
  stop = 1;
  EXPECT_EQ(log.Read(), "<failed " + std::to_string(EINTR) + ">");
}

}  // namespace
}  // namespace lorvex
