#include "lib/files.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "lib/error.h"

namespace mu {

namespace fs = std::filesystem;

TextFile::~TextFile() {
  if (out_.is_open()) out_.close();
}

bool TextFile::TryOpenNew(const fs::path& file) {
  if (out_.is_open()) out_.close();
  out_.clear();
  path_ = file;
  constexpr std::size_t kBufSize = 1 << 16;
  if (!buf_) buf_ = std::make_unique<char[]>(kBufSize);
  out_.rdbuf()->pubsetbuf(buf_.get(), static_cast<std::streamsize>(kBufSize));
  return OpenNewFile(out_, file);
}

void TextFile::OpenNew(const fs::path& file) {
  if (!TryOpenNew(file)) {
    Fail("OpenNewFile", "Cannot create file " + file.string(),
         "Check that the folder exists and that the file may be written");
  }
}

void TextFile::WriteLine(std::string_view text) {
  if (!out_.is_open()) {
    Fail("WriteLine", "File is not open: " + path_.string());
  }
  out_ << text << '\n';
  if (!out_) {
    Fail("WriteLine", "Cannot write to file " + path_.string());
  }
}

void TextFile::Close() {
  if (out_.is_open()) out_.close();
}

void TextFile::CloseDelete() {
  bool wasOpen = out_.is_open();
  Close();
  if (wasOpen) DeleteFile(path_);
}

bool OpenNewFile(std::ofstream& out, const fs::path& file) {
  out.open(file, std::ios::out | std::ios::trunc);
  return out.is_open();
}

void DeleteFile(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

void DeleteFileAnyCase(const fs::path& folder, std::string_view name) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  const std::string wanted = lower(std::string(name));
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return;
  std::vector<fs::path> doomed;
  for (const auto& entry : it) {
    std::error_code typeEc;
    if (entry.is_directory(typeEc)) continue;
    if (lower(entry.path().filename().string()) == wanted) doomed.push_back(entry.path());
  }
  for (const auto& p : doomed) DeleteFile(p);
}

bool FileExists(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

std::string GetPath(std::string_view fileName) {
  std::size_t end = fileName.find_last_not_of(' ');
  if (end == std::string_view::npos) return {};
  std::string_view name = fileName.substr(0, end + 1);
  std::size_t p = name.find_last_of("/\\");
  if (p == std::string_view::npos) return {};
  return std::string(name.substr(0, p + 1));
}

fs::path GetCurrentDir() {
  std::error_code ec;
  fs::path dir = fs::current_path(ec);
  return ec ? fs::path(".") : dir;
}

fs::path GetApplicationPath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) {
    Stop("Error in GetApplicationPath");
  }
  return exe.parent_path();
}

int UnitPool::FreeFil() const {
  for (int unit = kFirst; unit <= kLast; ++unit) {
    if (!IsConnected(unit)) return unit;
  }
  Fail("FreeFil", "Cannot find a free file", "There may be too many opened files");
}

void UnitPool::Connect(int unit, const fs::path& file) { units_[unit] = file; }

void UnitPool::Disconnect(int unit) { units_.erase(unit); }

std::optional<fs::path> UnitPool::FileOf(int unit) const {
  auto it = units_.find(unit);
  if (it == units_.end()) return std::nullopt;
  return it->second;
}

}  // namespace mu
