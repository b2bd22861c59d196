/*
 * Reads the archive password from a key file, extracts AES-256-encrypted ".met" entries from a ZIP
 * archive through libzip, and builds such archives. Extraction checks each entry's name with
 * IsPlainWeatherName and refuses any selected entry that lacks AES-256. It then streams the
 * decrypted bytes into a mkstemp file in the target folder and renames that file into place, so a
 * partly written file never carries the final name. IsWeatherScratchName recognises those
 * temporary names, so leftovers can be told apart from a user's files. Writing adds each file as
 * an encrypted entry, and libzip reads the files only when the archive is closed.
 */
#include "workbench/chain/weather_archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>

#include "workbench/chain/chain_text.h"

namespace wb::chain {

namespace {

// The characters that make a weather file's temporary name unique (the
// XXXXXX of mkstemp).
constexpr std::size_t kUniqueChars = 6;
// What marks a weather file's temporary name as the extraction's own:
// after the weather file's name, before the characters that make it
// unique. A file of the user's in the weather folder does not carry it.
constexpr std::string_view kScratchMark = ".morvel-extract.";

// Deleter for the archive handle. zip_discard drops the handle without writing anything, so an
// archive abandoned by an exception leaves no changes behind. A successful write calls zip_close
// itself and then releases the pointer, so the handle is not freed twice.
struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z != nullptr) zip_discard(z);
  }
};
// Deleter that closes an entry opened for reading, including when an error is thrown partway
// through extracting it.
struct ZipFileCloser {
  void operator()(zip_file_t* f) const {
    if (f != nullptr) zip_fclose(f);
  }
};

// The ZIP library's words for an error of zip_open.
std::string OpenReason(int code) {
  // zip_open reports only an integer code, so a temporary zip_error_t is built from that code to
  // get the library's text and is then finalised.
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string why = zip_error_strerror(&error);
  zip_error_fini(&error);
  return why;
}

}  // namespace

// The length floor of 5 admits the shortest name with one character before the extension, such as
// "a.met", and rejects ".met" itself. Because "/" is not an allowed character, a name with a
// folder part never passes.
bool IsPlainWeatherName(const std::string& name) {
  if (name.size() < 5 || name == "." || name == "..") return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '+'))
      return false;
  // Only the last four characters are lowered, so "A.MET" and "a.Met" both pass while the rest of
  // the name keeps its case.
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return ext == ".met";
}

bool IsWeatherScratchName(const std::string& name) {
  if (name.size() < 1 + kScratchMark.size() + kUniqueChars || name.front() != '.') return false;
  // Worked example: ".191_pot.met.morvel-extract.Ab12Cd" has 34 characters, so mark = 34 - 6 - 16
  // = 12, the index of the mark's first dot. The minimum length of 23 checked above keeps mark at
  // 1 or more, so mark - 1 cannot wrap.
  const std::size_t mark = name.size() - kUniqueChars - kScratchMark.size();
  if (name.compare(mark, kScratchMark.size(), kScratchMark) != 0) return false;
  for (std::size_t i = mark + kScratchMark.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  // The part between the leading dot and the mark, "191_pot.met" in the example, must itself be a
  // plain weather name.
  return IsPlainWeatherName(name.substr(1, mark - 1));
}

std::string ReadArchiveKey(const std::filesystem::path& keyFile) {
  struct stat st {};
  // stat follows a link, so the mode checked is that of the file the link points to.
  if (::stat(keyFile.c_str(), &st) != 0)
    throw ChainError("The key file of the weather archives \"" + keyFile.string() + "\" does not exist.");
  // Any group or others bit fails the check. Mode 0644 has 044 set and is refused, while 0600
  // passes.
  if ((st.st_mode & 077) != 0)
    throw ChainError("The key file of the weather archives \"" + keyFile.string() +
                     "\" can be read by others; make it readable by its owner only (chmod 600).");
  std::ifstream in(keyFile);
  std::string line;
  std::getline(in, line);
  // Any byte up to and including space counts as blank, which covers tabs and the "\r" of a
  // Windows line ending. The cast keeps bytes above 127 from being taken as blank.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!line.empty() && blank(line.back())) line.pop_back();
  std::size_t first = 0;
  while (first < line.size() && blank(line[first])) ++first;
  line.erase(0, first);
  // An empty file and a blank first line both end here, since only the first line is read.
  if (line.empty())
    throw ChainError("The key file of the weather archives \"" + keyFile.string() + "\" holds no password.");
  return line;
}

// Entries skipped by the name or `only` test are still listed in `entries`. If an error is thrown
// after earlier entries were renamed into place, those files stay in target.
std::vector<std::string> ExtractWeatherArchive(const std::filesystem::path& archive,
                                               const std::string& password,
                                               const std::filesystem::path& target,
                                               const std::string& only) {
  const std::string where = "The weather archive \"" + archive.string() + "\"";
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(archive.c_str(), ZIP_RDONLY, &err));
  if (!zip) throw ChainError(where + " cannot be opened as a ZIP archive (" + OpenReason(err) + ").");
  std::vector<std::string> names;
  std::string entries;  // every entry's name, for the message when `only` is not among them
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // An entry whose metadata cannot be read, or which has no name, is skipped and is left out of
    // the entries listed in the message.
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || st.name == nullptr) continue;
    const std::string name = st.name;
    entries += (entries.empty() ? "\"" : ", \"") + name + "\"";
    if (!IsPlainWeatherName(name) || (!only.empty() && name != only)) continue;
    // An entry that is not encrypted would open under any password.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0 || st.encryption_method != ZIP_EM_AES_256)
      throw ChainError(where + ": the entry \"" + name +
                       "\" is not encrypted with AES-256; the archive is refused.");
    std::unique_ptr<zip_file_t, ZipFileCloser> f(
        zip_fopen_index_encrypted(zip.get(), static_cast<zip_uint64_t>(i), 0, password.c_str()));
    if (!f)
      throw ChainError(where + " cannot be read: wrong key or damaged entry \"" + name + "\" (" +
                       zip_strerror(zip.get()) + ").");
    // The name has passed IsPlainWeatherName, so it has no folder part and out stays directly
    // inside target.
    const std::filesystem::path out = target / name;
    // A new file of an unpredictable name, made by this call alone and never
    // through a link, renamed into place once complete.
    std::string tmpName =
        (target / ("." + name + std::string(kScratchMark) + std::string(kUniqueChars, 'X'))).string();
    // mkstemp replaces the trailing six X characters in tmpName's own buffer, so tmpName then
    // holds the real path. It creates the file exclusively, so an existing file or link at that
    // name is never reused.
    const int fd = ::mkstemp(tmpName.data());
    if (fd < 0) {
      // errno is saved at once, before building the message can change it.
      const int err = errno;
      throw ChainError("The weather file \"" + out.string() + "\" cannot be written (" + SystemReason(err) + ").");
    }
    const std::filesystem::path tmp = tmpName;
    auto discard = [&] {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
    };
    char buf[8192];
    zip_int64_t n;
    int writeErr = 0;  // why the file could not be written
    // writeErr is tested before each read, so no more is decrypted after a failed write. In that
    // case n keeps its last positive count, and the n < 0 test below applies only to a failed
    // read.
    while (writeErr == 0 && (n = zip_fread(f.get(), buf, sizeof buf)) > 0) {
      for (zip_int64_t done = 0; done < n;) {
        const ssize_t w = ::write(fd, buf + done, static_cast<std::size_t>(n - done));
        // A write interrupted by a signal is retried at the same offset. A short write advances
        // done: 8192 bytes read and 5000 written leaves 3192 for the next pass.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          // A write of zero bytes sets no errno, so EIO is reported for it.
          writeErr = w < 0 ? errno : EIO;
          break;
        }
        done += w;
      }
    }
    // The descriptor is closed on every path. A failing close is reported only when no write error
    // came first, because close can report a write that failed late.
    if (::close(fd) != 0 && writeErr == 0) writeErr = errno;
    if (writeErr != 0) {
      discard();
      throw ChainError("The weather file \"" + out.string() + "\" cannot be written (" + SystemReason(writeErr) +
                       ").");
    }
    // A negative count means the entry could not be decrypted or decompressed after it opened, for
    // example a damaged entry. The partial file is removed first.
    if (n < 0) {
      const std::string why = zip_file_strerror(f.get());
      discard();
      throw ChainError(where + " cannot be read: wrong key or damaged entry \"" + name + "\" (" + why + ").");
    }
    std::error_code ec;
    // rename replaces any file already at out in one step, so a reader sees either the old weather
    // file or the complete new one.
    std::filesystem::rename(tmp, out, ec);
    if (ec) {
      discard();
      throw ChainError("The weather file \"" + out.string() + "\" cannot be written (" + ec.message() + ").");
    }
    names.push_back(name);
  }
  // An `only` that is not a plain weather name can never match, so it always ends here.
  if (!only.empty() && names.empty())
    throw ChainError(where + " holds no weather file \"" + only + "\" (its entries: " +
                     (entries.empty() ? std::string("none") : entries) + ").");
  return names;
}

void WriteWeatherArchive(const std::filesystem::path& archive, const std::string& password,
                         const std::vector<std::filesystem::path>& files) {
  const std::string where = "The weather archive \"" + archive.string() + "\"";
  int err = 0;
  // ZIP_TRUNCATE starts the archive empty, but nothing reaches the file until zip_close. On any
  // throw before that, the deleter discards the handle.
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
  if (!zip) throw ChainError(where + " cannot be created (" + OpenReason(err) + ").");
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    if (!IsPlainWeatherName(name))
      throw ChainError("\"" + file.string() + "\" is not a weather file with a plain \".met\" name.");
    // The source reads the file when the archive is written (at close).
    zip_source_t* src = zip_source_file(zip.get(), file.c_str(), 0, -1);
    if (src == nullptr)
      throw ChainError("The weather file \"" + file.string() + "\" cannot be read (" + zip_strerror(zip.get()) + ").");
    // With ZIP_FL_OVERWRITE, two files sharing a file name leave only the later one in the
    // archive.
    const zip_int64_t index = zip_file_add(zip.get(), name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      const std::string why = zip_strerror(zip.get());
      // A source that zip_file_add did not take is still the caller's to free. After a successful
      // add, the archive owns it.
      zip_source_free(src);
      throw ChainError(where + ": \"" + name + "\" cannot be added (" + why + ").");
    }
    if (zip_file_set_encryption(zip.get(), static_cast<zip_uint64_t>(index), ZIP_EM_AES_256,
                                password.c_str()) != 0)
      throw ChainError(where + ": \"" + name + "\" cannot be encrypted (" + zip_strerror(zip.get()) + ").");
  }
  // Errors reading the source files show up here, since the files are read at close.
  if (zip_close(zip.get()) != 0) throw ChainError(where + " cannot be written (" + zip_strerror(zip.get()) + ").");
  // zip_close has freed the handle on success, so the pointer is released to keep the deleter from
  // discarding it.
  zip.release();
}

}  // namespace wb::chain
