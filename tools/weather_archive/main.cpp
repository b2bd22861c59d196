// weather_archive: makes the encrypted weather archives of the deployment.
//   weather_archive <archive.crypt> <key file> <file.met>...
// Each weather file is stored under its own name, encrypted with AES-256
// under the password of the key file (its first line; the file must be
// readable by its owner only). The password is never printed.

#include <filesystem>
#include <iostream>
#include <vector>

#include "workbench/chain/chain_text.h"
#include "workbench/chain/weather_archive.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: weather_archive <archive.crypt> <key file> <file.met>...\n";
    return 2;
  }
  try {
    const std::string password = wb::chain::ReadArchiveKey(argv[2]);
    std::vector<std::filesystem::path> files(argv + 3, argv + argc);
    wb::chain::WriteWeatherArchive(argv[1], password, files);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "weather_archive: " << e.what() << "\n";
    return 1;
  }
}
