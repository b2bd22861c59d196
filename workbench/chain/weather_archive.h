#pragma once
// The scenarios' weather archives: ZIP archives of ".met" files encrypted
// with AES-256 under a password that the deployment keeps in a key file
// beside the archives. The password is never written to a log or a message.

#include <filesystem>
#include <string>
#include <vector>

namespace wb::chain {

// The password: the first line of the key file, blanks around it removed.
// The file must be readable by its owner only; otherwise, or when it is
// missing or empty, a ChainError names the file (never its contents).
std::string ReadArchiveKey(const std::filesystem::path& keyFile);

// Extracts the entries of the archive whose names are plain ".met" file
// names (no folder part) into `target`; other entries are passed over. With
// `only` given, just the entry of that name is extracted, and an archive
// without it is a ChainError naming the archive, the entry expected and the
// entries it has. Each file is written under a new name of its own (never
// through a link someone placed there) and renamed into place when complete.
// Returns the names extracted. A wrong password, an entry that is not
// encrypted with AES-256, or a damaged archive is a ChainError naming the
// archive.
std::vector<std::string> ExtractWeatherArchive(const std::filesystem::path& archive,
                                               const std::string& password,
                                               const std::filesystem::path& target,
                                               const std::string& only = {});

// Makes an archive of the files, each stored under its own file name and
// encrypted with AES-256 under the password; an existing archive is replaced.
void WriteWeatherArchive(const std::filesystem::path& archive, const std::string& password,
                         const std::vector<std::filesystem::path>& files);

// True for a plain ".met" file name: letters, digits, "_", "-", "." and "+",
// no folder part, ending in ".met" in any letter case.
bool IsPlainWeatherName(const std::string& name);

// True for the name ExtractWeatherArchive gives a weather file while it is
// written: "." and a plain ".met" name, then the extraction's own mark
// ".morvel-extract." and six letters or digits
// (".191_pot.met.morvel-extract.Ab12Cd"). A file of that name that outlived
// its extraction (the process killed meanwhile) holds decrypted weather.
// Any other name is not the extraction's: a user's ".191_pot.met.backup"
// or ".373_pot.met.v2old1", and equally a file that an extraction of an
// earlier release left under its unmarked name, which nothing tells apart
// from a user's file.
bool IsWeatherScratchName(const std::string& name);

}  // namespace wb::chain
