// wb_db_seed: builds a database file from SQL seed files, used by the build
// to make the deployment databases. Usage: wb_db_seed <out.db> <seed.sql>...
// The database is written to "<out.db>.tmp" and renamed when every seed ran,
// so a failed seed never leaves a half-built database behind.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wb_db_seed <out.db> <seed.sql>...\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::path tmp = out;
  tmp += ".tmp";
  std::error_code ec;
  std::filesystem::create_directories(out.parent_path(), ec);
  std::filesystem::remove(tmp, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    std::fprintf(stderr, "wb_db_seed: cannot create %s: %s\n", tmp.c_str(),
                 db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return 1;
  }
  int rc = 0;
  for (int i = 2; i < argc && rc == 0; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "wb_db_seed: cannot read seed file %s\n", argv[i]);
      rc = 1;
      break;
    }
    std::stringstream s;
    s << in.rdbuf();
    char* err = nullptr;
    if (sqlite3_exec(db, s.str().c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "wb_db_seed: %s: %s\n", argv[i], err ? err : sqlite3_errmsg(db));
      sqlite3_free(err);
      rc = 1;
    }
  }
  sqlite3_close(db);
  if (rc == 0) {
    std::filesystem::rename(tmp, out, ec);
    if (ec) {
      std::fprintf(stderr, "wb_db_seed: cannot write %s: %s\n", out.c_str(), ec.message().c_str());
      rc = 1;
    }
  }
  if (rc != 0) std::filesystem::remove(tmp, ec);
  return rc;
}
