// quillo-record: a user record file (MS-NRBF) as JSON and back.
//
//   quillo-record dump FILE    prints the record as one compact JSON object (the 51 members in
//                              order, null for an absent text), as in the fixtures' .json files
//   quillo-record write FILE   reads such an object from stdin and writes FILE atomically
//                              (a temporary file in the same folder, then a rename); the
//                              temporary files that interrupted writes of FILE left behind
//                              are removed first
//
// Exit codes: 0 done; 1 unreadable or damaged file, bad JSON, or a write failure (reason on
// stderr); 2 usage error (usage text on stderr).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/record/PlayerData.h"
#include "state/record/nrbf.h"

namespace {

constexpr const char* kUsage =
    "usage: quillo-record dump FILE     print the user record FILE as one JSON object\n"
    "       quillo-record write FILE    write the user record FILE from a JSON object on stdin\n";

int fail(const std::string& message) {
  std::cerr << "quillo-record: " << message << "\n";
  return 1;
}

int dump(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path + ": cannot open: " + std::strerror(errno));
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(path + ": cannot read: " + std::strerror(errno));
  const auto record = quillo::read_record(bytes);
  if (!record) return fail(path + ": not a readable user record: " + record.error());
  std::cout << quillo::to_json(record.value()).dump() << "\n";
  std::cout.flush();
  return std::cout ? 0 : fail("cannot write to stdout");
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The temporary files of FILE are ".<FILE>.tmp-" and six characters; a long FILE is cut (at a
// character) so the temporary name still fits the file system's 255 bytes.
std::string temp_name_prefix(const std::string& file_name) {
  size_t keep = std::min<size_t>(file_name.size(), 200);
  while (keep > 0 && keep < file_name.size() && (static_cast<unsigned char>(file_name[keep]) & 0xC0) == 0x80) --keep;
  return "." + file_name.substr(0, keep) + ".tmp-";
}

// A write that was interrupted (killed, power lost) leaves its temporary file. Those of FILE
// that no running write holds locked are removed.
void remove_abandoned_temporaries(const std::filesystem::path& dir, const std::string& prefix) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (::unlink(it->path().c_str()) == 0)
        std::cerr << "quillo-record: removed " << it->path().string() << ", left by an interrupted write\n";
    }
    ::close(fd);
  }
}

int write(const std::string& path) {
  std::ostringstream text;
  text << std::cin.rdbuf();
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text.str());
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("bad JSON on stdin: ") + e.what());
  }
  const auto record = quillo::try_player_data_from_json(j);
  if (!record) return fail("bad record JSON on stdin: " + record.error());
  const std::vector<uint8_t> bytes = quillo::write_record(record.value());
  if (const auto check = quillo::read_record(bytes); !check || check.value() != record.value())
    return fail("internal error: the written record does not read back");

  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string temp_prefix = temp_name_prefix(target.filename().string());
  remove_abandoned_temporaries(dir, temp_prefix);
  std::string temp = (dir / (temp_prefix + "XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(path + ": cannot create a temporary file in " + dir.string() + ": " + std::strerror(errno));
  // Held until the file is closed: the lock tells a write in progress from an abandoned one.
  ::flock(fd, LOCK_EX);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  const bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  const int write_errno = errno;
  if (::close(fd) != 0 || !ok) {
    ::unlink(temp.c_str());
    return fail(path + ": cannot write the temporary file: " + std::strerror(ok ? errno : write_errno));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return fail(path + ": cannot replace the file: " + std::strerror(e));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 3) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = argv[1];
  const std::string file = argv[2];
  if (file.empty()) {
    std::cerr << "quillo-record: FILE must not be empty\n" << kUsage;
    return 2;
  }
  try {
    if (command == "dump") return dump(file);
    if (command == "write") return write(file);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  std::cerr << "quillo-record: unknown command \"" << command << "\"\n" << kUsage;
  return 2;
}
