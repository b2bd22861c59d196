// A reader of workbooks that is not ours: Debian's python3 with openpyxl,
// run on a written workbook with a short script (the workbook is `wb` in the
// script). Tests skip with kMissing where it is not installed.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>

namespace openpyxl_probe {

inline constexpr const char* kMissing =
    "python3 with openpyxl is not installed (Debian package python3-openpyxl, "
    "installed by scripts/install-deps)";

// The first python3 that imports openpyxl: Debian's own, then the one on
// the path; empty when there is none.
inline std::string Python() {
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    QProcess p;
    p.start(QString::fromUtf8(candidate), {"-c", "import openpyxl"});
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
      return candidate;
  }
  return {};
}

// What the script prints; a test failure when it does not end normally.
inline std::string Run(const std::string& python, const std::filesystem::path& workbook,
                       const std::string& script) {
  const std::string full =
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n" + script;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PYTHONIOENCODING", "utf-8");
  p.setProcessEnvironment(env);
  p.start(QString::fromStdString(python),
          {"-c", QString::fromStdString(full), QString::fromStdString(workbook.string())});
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << "openpyxl failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return p.readAllStandardOutput().toStdString();
}

}  // namespace openpyxl_probe
