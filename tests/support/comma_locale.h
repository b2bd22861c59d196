// A locale with a decimal comma for the C library, set for the whole process
// as Qt sets the environment's when its application object is made
// (setlocale(LC_ALL, ...)), and the locale before it back at the end. Under
// it printf("%.1f", 0.5) gives "0,5" and strtod("0.5") stops at the full
// stop: a test under it sees every number conversion that depends on the
// locale. scripts/install-deps makes de_DE.UTF-8 available.
#pragma once

#include <clocale>
#include <cstdio>
#include <string>

namespace testsupport {

class CommaLocale {
 public:
  static constexpr const char* kMissing =
      "no locale with a decimal comma (de_DE.UTF-8 or fr_FR.UTF-8) is installed; "
      "scripts/install-deps makes de_DE.UTF-8 available";

  CommaLocale() {
    const char* now = std::setlocale(LC_ALL, nullptr);
    previous_ = now ? now : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
      if (std::setlocale(LC_ALL, name)) {
        name_ = name;
        break;
      }
  }
  ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // True when a locale is in force whose C library writes a decimal comma.
  bool Active() const {
    if (name_.empty()) return false;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 0.5);
    return std::string(buf) == "0,5";
  }
  const std::string& Name() const { return name_; }

 private:
  std::string previous_;
  std::string name_;
};

}  // namespace testsupport
