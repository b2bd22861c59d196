#include "lib/run_env.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "lib/stop_signal.h"
#include "lib/text.h"

namespace mu {

namespace fs = std::filesystem;

namespace {

bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Beside a staged output: its temporary name, its earlier file kept aside
// during the end, and the mark that the name had no earlier file.
constexpr const char* kStaged = ".part";
constexpr const char* kKept = ".prev";
constexpr const char* kNoEarlier = ".noprev";
// Beside the run's files, after the program's name: the record that the
// end of the program's run made its results sure, until the files kept
// aside are gone.
constexpr const char* kSureEnd = ".done";

fs::path WithSuffix(const fs::path& file, const char* suffix) {
  fs::path p = file;
  p += suffix;
  return p;
}

// Creates an empty file; the system's error otherwise.
std::error_code CreateEmpty(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return {errno, std::generic_category()};
  ::close(fd);
  return {};
}

// The error record of a normal end whose last steps failed.
ErrorRecord EndFailure(const std::string& what, const std::string& file) {
  return ErrorRecord{-1, "EndProgram", what, "The run's results are not to be trusted", {}, file};
}

}  // namespace

bool SuccessMarkerComplete(const fs::path& dir, const Profile& profile) {
  if (profile.SuccessMarkerName.empty()) return false;
  std::ifstream in(dir / profile.SuccessMarkerName, std::ios::binary);
  if (!in) return false;
  const std::string expected = profile.SuccessMarkerLine + "\n";
  std::string text(expected.size() + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text == expected;
}

RunEnvIO RunEnvIO::Standard() {
  RunEnvIO io;
  io.ConsoleOut = &std::cout;
  io.ConsoleIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  io.KeyboardIn = &std::cin;
  io.KeyboardIsTerminal = ::isatty(STDIN_FILENO) == 1;
  return io;
}

RunEnvIO RunEnvIO::Captured(std::ostream& out, const fs::path& dir) {
  RunEnvIO io;
  io.ConsoleOut = &out;
  io.ConsoleIsTerminal = false;
  io.KeyboardIn = nullptr;
  io.KeyboardIsTerminal = false;
  io.CurrentDir = dir;
  return io;
}

RunEnv::RunEnv(Profile profile, std::vector<std::string> args, RunEnvIO io)
    : profile_(std::move(profile)), args_(std::move(args)), io_(io) {
  std::error_code ec;
  currentDir_ = io_.CurrentDir.empty() ? GetCurrentDir() : fs::absolute(io_.CurrentDir, ec);
  if (ec) currentDir_ = io_.CurrentDir;
  console_ = std::make_unique<Console>(io_.ConsoleOut ? *io_.ConsoleOut : std::cout,
                                       io_.ConsoleIsTerminal);
  // The reason of an error end reaches the error file even on a full disk.
  err_.ReserveOnOpen(kErrorFileReserve);
}

// A run context that ends without a program end (a test that only starts a
// run) leaves no scratch file and no staged output behind.
RunEnv::~RunEnv() {
  try {
    RemoveScratchFiles();
    RemoveStagedOutputs();
  } catch (...) {
  }
  ReleaseRunLock();
}

int RunEnv::Main(int argc, char** argv, const Profile& profile,
                 const std::function<void(RunEnv&)>& body) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  CatchStopSignals();
  // A console closed by its reader (`... | head`) stops the run as a stop
  // signal does, not the program wherever it stands.
  CatchClosedOutput();
  // A console that takes nothing (a terminal paused with Ctrl-S, a reader
  // that has stalled) holds the run up only until a stop comes.
  const StopAwareStandardStreams streams;
  RunEnv env(profile, std::move(args));
  return env.Run(body);
}

int RunEnv::Run(const std::function<void(RunEnv&)>& body) {
  try {
    body(*this);
    // A run stopped from outside while its last step ran has no results.
    ThrowIfStopped();
    return EndProgram(0);
  } catch (const ModelError& e) {
    return ReportAndEnd(e.Record());
  } catch (const ProgramStop& s) {
    CloseAll();
    ended_ = true;
    ReleaseRunLock();
    ShowStop(s);
    return s.Status() == 0 ? 1 : s.Status();
  } catch (const std::exception& e) {
    return ReportAndEnd(ErrorRecord{-1, "main", "Unexpected error: " + std::string(e.what()),
                                    {}, {}, {}});
  }
}

std::string RunEnv::GetFirstArgument() const { return args_.size() > 1 ? args_[1] : std::string(); }

std::string RunEnv::GetArgument() const { return args_.empty() ? std::string() : args_[0]; }

// ---------------------------------------------------------------- run identifier

void RunEnv::ShowStop(const ProgramStop& stop) {
  if (stop.Beep()) console_->Beep();
  for (const auto& line : stop.ConsoleLines()) console_->WriteLine(line);
  console_->WriteLine(stop.StopText());
}

void RunEnv::WorkOutRunID() {
  const std::string argument = GetFirstArgument();
  std::string text(Trim(argument));
  if (text.empty()) {
    throw ProgramStop(profile_.UsageLines, "Please specify a RunID", 1,
                      profile_.BeepOnEmptyArgument);
  }
  std::string id = text;
  if (profile_.RunIdQuotes && text.front() == '"' && text.back() == '"') {
    id = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
  }

  // Folder before the name: "/" or "\" both separate.
  workDir_ = currentDir_;
  std::size_t p = id.find_last_of("/\\");
  if (p != std::string::npos) {
    std::string folder = id.substr(0, p);
    id = std::string(Trim(id.substr(p + 1)));
    if (profile_.RunIdFolderIsWorkDir) {
      fs::path dir = folder.empty() ? fs::path("/") : fs::path(folder);
      workDir_ = dir.is_absolute() ? dir : currentDir_ / dir;
    }
  }

  std::size_t dot = id.find('.');
  if (dot != std::string::npos) {
    std::string ext(TrimRight(id.substr(dot)));
    if (profile_.ExpectedExtension.empty() || ext != profile_.ExpectedExtension) {
      throw ProgramStop({" Extension of input file should be " + profile_.ExpectedExtension},
                        "Invalid extension");
    }
    id.erase(dot);
  }
  id = std::string(TrimRight(id));

  for (char c : id) {
    if (profile_.RunIdCharacters.find(c) == std::string::npos) {
      throw ProgramStop({" Invalid character in run name",
                         " Only alphanumeric characters and underscore allowed"},
                        "Invalid character in run name");
    }
  }
  if (id.empty() || id[0] == ' ') {
    throw ProgramStop(profile_.UsageLines, "Please specify a RunID", 1, true);
  }
  // A longer name would be cut and could name another run's files.
  if (id.size() > profile_.RunIdLength) {
    throw ProgramStop({" Run name too long: " + id,
                       " At most " + std::to_string(profile_.RunIdLength) +
                           " characters allowed"},
                      "Invalid run name");
  }
  runId_ = id;
  runIdKnown_ = true;
}

const std::string& RunEnv::RunID() {
  if (!runIdKnown_) WorkOutRunID();
  return runId_;
}

const fs::path& RunEnv::WorkDir() {
  RunID();
  return workDir_;
}

fs::path RunEnv::RunFile(std::string_view extension) {
  return WorkDir() / (RunID() + std::string(extension));
}

fs::path RunEnv::ScratchFile(std::string_view name) {
  fs::path p = WorkDir() / (RunID() + "_" + std::string(name));
  if (std::find(scratch_.begin(), scratch_.end(), p) == scratch_.end()) scratch_.push_back(p);
  return p;
}

fs::path RunEnv::StagedOutput(const fs::path& file) {
  for (const auto& [tmp, final] : staged_)
    if (final == file) return tmp;
  const bool known = std::any_of(profile_.StagedOutputs.begin(), profile_.StagedOutputs.end(),
                                 [&](const std::string& ext) { return RunFile(ext) == file; });
  if (!known)
    throw std::logic_error("StagedOutput: " + file.string() + " is not a staged output of " +
                           profile_.ProgramName);
  fs::path tmp = WithSuffix(file, kStaged);
  staged_.emplace_back(tmp, file);
  return tmp;
}

void RunEnv::RemoveScratchFiles() {
  std::error_code ec;
  for (const fs::path& p : scratch_) fs::remove(p, ec);
  scratch_.clear();
}

std::optional<ErrorRecord> RunEnv::PublishStagedOutputs() {
  // From here on the staged outputs are this end's to rename or remove.
  const auto staged = std::move(staged_);
  staged_.clear();
  for (std::size_t i = 0; i < staged.size(); ++i) {
    const auto& [tmp, final] = staged[i];
    std::error_code ec;
    // An earlier file of the name is kept aside until the run's end is
    // sure; a name that had none is marked so, so that a later run of the
    // id can tell the killed end's file from an earlier one. An output
    // that this run did not write leaves its name empty: its earlier file
    // is kept aside the same way, so that it stands beside no results of
    // this run and comes back only when the end fails.
    const bool written = fs::exists(tmp, ec);
    const bool earlier = fs::exists(final, ec);
    if (!written && !earlier) continue;
    const fs::path aside = WithSuffix(final, earlier ? kKept : kNoEarlier);
    std::string failed;
    // A folder at the name could be moved aside but not removed once the
    // end is sure: it would stay aside, and the next run of the id would
    // take it for what a killed end left. (A link to a folder is moved and
    // removed as the link it is.)
    if (earlier && fs::is_directory(fs::symlink_status(final, ec)))
      ec = std::make_error_code(std::errc::is_a_directory);
    else if (earlier)
      fs::rename(final, aside, ec);
    else
      ec = CreateEmpty(aside);
    if (ec) {
      failed = earlier ? "Cannot keep the earlier file " + final.string() + " aside: " + ec.message()
                       : "Cannot write " + aside.string() + ": " + ec.message();
    } else if (written) {
      fs::rename(tmp, final, ec);
      if (ec) failed = "Cannot rename " + tmp.string() + " to " + final.string() + ": " + ec.message();
    }
    if (!failed.empty()) {
      std::error_code back;
      if (!earlier)
        fs::remove(aside, back);
      else if (!fs::exists(final, back))
        fs::rename(aside, final, back);
      // What was not renamed goes as at an error end.
      for (std::size_t j = i; j < staged.size(); ++j) fs::remove(staged[j].first, back);
      return ErrorRecord{-1, "EndProgram", failed, "Cannot give the results their names", {}, final.string()};
    }
    published_.push_back({final, aside, earlier});
  }
  return std::nullopt;
}

void RunEnv::RemoveStagedOutputs() {
  std::error_code ec;
  for (const auto& [tmp, final] : staged_) fs::remove(tmp, ec);
  staged_.clear();
}

void RunEnv::RestoreEarlierOutputs() {
  for (auto it = published_.rbegin(); it != published_.rend(); ++it) {
    std::error_code ec;
    if (it->Earlier) {
      fs::rename(it->Aside, it->File, ec);
    } else {
      fs::remove(it->File, ec);
      fs::remove(it->Aside, ec);
    }
  }
  published_.clear();
}

void RunEnv::DropEarlierOutputs() {
  for (const Published& p : published_) {
    std::error_code ec;
    fs::remove(p.Aside, ec);
  }
  published_.clear();
  // Nothing is kept aside any more: the record has done its work.
  if (recordedSureEnd_) {
    std::error_code ec;
    fs::remove(SureEndRecord(), ec);
    recordedSureEnd_ = false;
  }
}

fs::path RunEnv::MarkerTempFile(const fs::path& dir) const {
  return dir / ((runIdKnown_ ? runId_ + "_" : std::string()) + profile_.SuccessMarkerName + kStaged);
}

fs::path RunEnv::SureEndRecord() { return RunFile("." + profile_.ProgramName + kSureEnd); }

void RunEnv::SettleStagedOutputs() {
  const fs::path dir = WorkDir();
  // The record that the killed end made its results sure. Not the folder's
  // success marker: that is the last run's, and the last run may be one of
  // another id.
  const fs::path record = SureEndRecord();
  std::error_code ec;
  const bool confirmed = fs::is_regular_file(record, ec);
  if (!profile_.SuccessMarkerName.empty()) fs::remove(MarkerTempFile(dir), ec);
  for (const std::string& ext : profile_.StagedOutputs) {
    const fs::path file = RunFile(ext);
    const fs::path kept = WithSuffix(file, kKept);
    const fs::path none = WithSuffix(file, kNoEarlier);
    fs::remove(WithSuffix(file, kStaged), ec);
    if (confirmed) {
      fs::remove(kept, ec);
      fs::remove(none, ec);
      continue;
    }
    ec.clear();
    if (fs::exists(kept, ec)) {
      fs::rename(kept, file, ec);
    } else if (fs::exists(none, ec)) {
      // The name had no earlier file: the killed end's file goes, then the mark.
      fs::remove(file, ec);
      if (!ec) fs::remove(none, ec);
    }
    if (ec) {
      throw ProgramStop({" Cannot give " + file.string() + " back the file it held before run " +
                             runId_ + " was killed: " + ec.message(),
                         " Put the file (or its " + std::string(kKept) + " copy) right by hand"},
                        "Run " + runId_ + " not started");
    }
  }
  // The record goes last: a run killed before it is gone settles the same way.
  if (confirmed && !fs::remove(record, ec) && ec) {
    throw ProgramStop({" Cannot remove " + record.string() + ": " + ec.message(),
                       " Remove it by hand once the results of run " + runId_ + " are checked"},
                      "Run " + runId_ + " not started");
  }
}

// ---------------------------------------------------------------- the run's lock

void RunEnv::ClaimRun() {
  if (lockFd_ >= 0) return;
  const fs::path lock = RunFile(".lock");
  // The lock is on the file that the name stands for when it is taken: a run
  // that ends removes the name, so a lock on a file that lost its name
  // meanwhile is taken again on the new one.
  for (;;) {
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int err = errno;
      throw ProgramStop({" Cannot create the lock file " + lock.string() + ": " +
                         WriteFailureReason(err)},
                        "Run " + runId_ + " not started");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      throw ProgramStop({" Run " + runId_ + " is already running in " + WorkDir().string(),
                         " A second run of the same name in one folder would overwrite its files",
                         " Wait until it has ended, or give this run another name"},
                        "Run " + runId_ + " not started");
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(lock.c_str(), &named) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
      lockFd_ = fd;
      lockFile_ = lock;
      break;
    }
    ::close(fd);
  }
  SettleStagedOutputs();
  if (!profile_.SuccessMarkerName.empty())
    DeleteFileAnyCase(WorkDir(), profile_.SuccessMarkerName);
}

void RunEnv::ReleaseRunLock() {
  if (lockFd_ < 0) return;
  std::error_code ec;
  fs::remove(lockFile_, ec);
  ::close(lockFd_);
  lockFd_ = -1;
}

// ---------------------------------------------------------------- input

KeywordFile& RunEnv::OpenInput(const fs::path& file) {
  input_ = std::make_unique<KeywordFile>(KeywordFile::Load(file, profile_));
  if (log_.IsOpen()) input_->SetLog(&log_.Stream());
  units_.Connect(20, file);
  return *input_;
}

bool RunEnv::TryOpenInput(const fs::path& file) {
  auto kf = KeywordFile::TryLoad(file, profile_);
  if (!kf) return false;
  input_ = std::make_unique<KeywordFile>(std::move(*kf));
  if (log_.IsOpen()) input_->SetLog(&log_.Stream());
  units_.Connect(20, file);
  return true;
}

KeywordFile& RunEnv::Input() {
  if (!input_) Fail("RunEnv", "No input file is open");
  return *input_;
}

int RunEnv::ScanIOMode() {
  int mode = Input().AnyLineContains("IOMode_StdOut") ? 2 : 1;
  SetIOMode(mode);
  return mode;
}

void RunEnv::OpenLogFile(const fs::path& file, bool append) {
  if (append)
    log_.OpenAppend(file);
  else
    log_.OpenNew(file);
  units_.Connect(22, file);
  if (input_) input_->SetLog(&log_.Stream());
}

char RunEnv::CallingProgram() {
  if (callingProgram_) return *callingProgram_;
  KeywordFile& in = Input();
  const std::string word = in.RdString("CallingProgram");
  in.GetRecord("CallingProgramVersion", 2);
  for (char letter : {'A', 'B', 'C'}) {
    if (word.find(letter) != std::string::npos) {
      callingProgram_ = letter;
      return letter;
    }
  }
  FailInFile(in.FileName().string(), "CallingProgram",
             "CallingProgram must be one of the following:", "A, B or C",
             "Found: " + word);
}

// ---------------------------------------------------------------- error report and end

void RunEnv::WriteReport(const ErrorRecord& record, bool ending) {
  const std::string* lines[3] = {&record.Message1, &record.Message2, &record.Message3};
  const bool fate = !profile_.ErrorReportNamesRun;
  const bool showRows = profile_.ScreenReportInPlainMode || IOMode() == 1;
  // Without the screen rows an error end still says why, as plain lines.
  const bool plainLines = ending && !showRows;
  const std::string runId = runIdKnown_ ? runId_ : std::string();

  if (showRows) {
    console_->ClearScreen();
    if (fate) {
      // The file at fault: the one being read when the error occurred, else
      // the run's input file.
      const std::string file = record.FileName.empty()
                                   ? runId + profile_.ExpectedExtension
                                   : fs::path(record.FileName).filename().string();
      console_->ScreenMessage(" An error was found in file " + file, 2);
    } else {
      std::string file = record.FileName;
      if (file.empty() && input_) file = input_->FileName().string();
      console_->ScreenMessage(" An error was found in run " + runId, 2);
      console_->ScreenMessage(" The error occurred in file " + file, 3);
    }
  }

  if (plainLines) {
    const std::string file = record.FileName.empty() ? runId + profile_.ExpectedExtension
                                                     : fs::path(record.FileName).filename().string();
    console_->WriteLine(" An error was found in file " + file);
  }

  // The error file is normally open since the start of the run; an error met
  // before that still gets its <RunId>.err once the run is known.
  if (!err_.IsOpen() && runIdKnown_) {
    if (err_.TryOpenNew(workDir_ / (runId_ + ".err"))) units_.Connect(24, err_.Path());
  }
  const int firstRow = fate ? 4 : 5;
  for (int i = 0; i < 3; ++i) {
    std::string_view line = TrimRight(*lines[i]);
    if (IsBlank(line)) continue;
    if (showRows) console_->ScreenMessage(line, firstRow + i);
    if (plainLines) console_->WriteLine(line);
    if (err_.IsOpen()) err_.Stream() << line << '\n';
  }
  if (err_.IsOpen()) err_.Stream().flush();
}

void RunEnv::Pause() {
  if (!io_.KeyboardIsTerminal) return;  // a started program never waits
  console_->WriteLine(" Press Enter to continue");
  // A prompt that could not be shown (the console closed by its reader,
  // `... | head`) waits for nobody.
  if (!console_->Stream()) return;
  if (io_.KeyboardIn != nullptr && io_.KeyboardIn != &std::cin) {
    std::string dummy;
    std::getline(*io_.KeyboardIn, dummy);
    return;
  }
  // A stop ends the wait, and the error end goes on.
  WaitForLine(STDIN_FILENO);
}

void RunEnv::ErrorReport(const ErrorRecord& record) {
  if (record.ErrFlag == 1 && profile_.WarningsReturn) {
    WriteReport(record, false);
    return;
  }
  throw ModelError(record);
}

void RunEnv::FreeBeforeReport(const fs::path& dir) {
  if (input_) input_->SetLog(nullptr);
  if (deleteOutputFiles_) {
    out_.CloseDelete();
    log_.CloseDelete();
  }
  out_.CloseUnchecked();
  log_.CloseUnchecked();
  for (const auto& name : profile_.ErrorEndScratchFiles) DeleteFileAnyCase(dir, name);
  RemoveScratchFiles();
  RemoveStagedOutputs();
}

int RunEnv::ReportAndEnd(const ErrorRecord& record) {
  try {
    // The space the run's own files hold is given back before the reason
    // is written: the run may have stopped because it filled the disk.
    FreeBeforeReport(runIdKnown_ ? workDir_ : currentDir_);
  } catch (...) {
  }
  try {
    WriteReport(record, true);
    if (profile_.ErrorReportPause) Pause();
  } catch (...) {
    // The end must come whatever the report met.
  }
  int status = record.ErrFlag;
  if (status == 0 || status == 99) status = -1;
  return EndProgram(status);
}

void RunEnv::CloseAll() {
  if (input_) input_->SetLog(nullptr);
  out_.CloseUnchecked();
  log_.CloseUnchecked();
  err_.CloseUnchecked();
  units_ = UnitPool();
}

std::optional<ErrorRecord> RunEnv::CloseOutputs() {
  try {
    if (input_) input_->SetLog(nullptr);
    out_.Close();
    log_.Close();
  } catch (const ModelError& e) {
    return e.Record();
  }
  return std::nullopt;
}

std::optional<ErrorRecord> RunEnv::WriteMarkerTemp(const fs::path& dir) {
  const fs::path marker = dir / profile_.SuccessMarkerName;
  const fs::path tmp = MarkerTempFile(dir);
  TextFile ok;
  errno = 0;
  if (!ok.TryOpenNew(tmp)) {
    const int err = errno;
    return EndFailure("Cannot write the success marker " + marker.string() + ": " + WriteFailureReason(err),
                      profile_.SuccessMarkerName);
  }
  try {
    ok.WriteLine(profile_.SuccessMarkerLine);
    ok.Close();
  } catch (const ModelError& e) {
    ok.CloseUnchecked();
    return EndFailure(e.Record().Message1, profile_.SuccessMarkerName);
  }
  return std::nullopt;
}

std::optional<ErrorRecord> RunEnv::RecordSureEnd() {
  // Without results that took their names there is nothing to settle.
  if (published_.empty()) return std::nullopt;
  const fs::path record = SureEndRecord();
  if (const std::error_code ec = CreateEmpty(record))
    return EndFailure("Cannot write " + record.string() + ": " + WriteFailureReason(ec.value()),
                      record.filename().string());
  recordedSureEnd_ = true;
  return std::nullopt;
}

std::optional<ErrorRecord> RunEnv::NameSuccessMarker(const fs::path& dir) {
  // The marker takes its name complete, in one step: a reader finds it
  // whole or not at all.
  const fs::path marker = dir / profile_.SuccessMarkerName;
  std::error_code ec;
  fs::rename(MarkerTempFile(dir), marker, ec);
  if (ec)
    return EndFailure("Cannot write the success marker " + marker.string() + ": " + WriteFailureReason(ec.value()),
                      profile_.SuccessMarkerName);
  wroteMarker_ = true;
  return std::nullopt;
}

int RunEnv::FailedNormalEnd(const ErrorRecord& record, const fs::path& dir) {
  // What the end made is given back first, then the reason is written.
  try {
    FreeBeforeReport(dir);
  } catch (...) {
  }
  // The record that the end was sure goes first: a run killed while the
  // earlier files come back leaves them to the next run of the id to give
  // back, not a mix for it to keep. Only a marker that this run wrote is
  // removed: another run's marker in the folder speaks for that run.
  std::error_code ec;
  if (recordedSureEnd_) {
    fs::remove(SureEndRecord(), ec);
    recordedSureEnd_ = false;
  }
  if (!profile_.SuccessMarkerName.empty()) {
    if (wroteMarker_ && fs::is_regular_file(dir / profile_.SuccessMarkerName, ec))
      fs::remove(dir / profile_.SuccessMarkerName, ec);
    fs::remove(MarkerTempFile(dir), ec);
  }
  // The run's results go and earlier files of their names come back.
  RestoreEarlierOutputs();
  try {
    WriteReport(record, true);
  } catch (...) {
  }
  CloseAll();
  if (IOMode() == 1) console_->SetScreenRow(0, 20);
  console_->WriteLine("An error occurred - program stopped");
  ReleaseRunLock();
  return 1;
}

int RunEnv::EndProgram(int status, bool writeOk) {
  if (ended_) return (status == 0 || status == 99) ? 0 : 1;
  ended_ = true;
  const bool fate = !profile_.ErrorReportNamesRun;
  const fs::path dir = runIdKnown_ ? workDir_ : currentDir_;
  const bool success = status == 0 || status == 99;
  if (success) {
    if (deleteOutputFiles_) {
      out_.CloseDelete();
      log_.CloseDelete();
    }
    // Every result is complete on the disk before the run counts as a success.
    if (const auto failed = CloseOutputs()) return FailedNormalEnd(*failed, dir);
    // The error file (and the space it holds) stays until the end is sure.
    for (const auto& name : profile_.NormalEndScratchFiles) DeleteFileAnyCase(dir, name);
    RemoveScratchFiles();
    // A stop signal that came during the end still ends the run as an
    // error, before, between or after the renames and while the marker is
    // written: its results go and earlier files of their names stay as
    // they were.
    if (const int signo = StopSignalNumber(); signo != 0)
      return FailedNormalEnd(StopSignalRecord(signo), dir);
    if (const auto failed = PublishStagedOutputs()) return FailedNormalEnd(*failed, dir);
    if (const int signo = StopSignalNumber(); signo != 0)
      return FailedNormalEnd(StopSignalRecord(signo), dir);
    // The marker comes last, and only when it is complete is the run a
    // success. The run's own record makes its results sure just before
    // the marker takes its name: the folder's marker is the last run's,
    // whatever its id, and cannot tell a later run of this id what this
    // end did.
    const bool marker = writeOk && !profile_.SuccessMarkerName.empty();
    std::optional<ErrorRecord> failed;
    if (marker) failed = WriteMarkerTemp(dir);
    if (!failed) failed = RecordSureEnd();
    if (!failed && marker) failed = NameSuccessMarker(dir);
    if (failed) return FailedNormalEnd(*failed, dir);
    if (const int signo = StopSignalNumber(); signo != 0)
      return FailedNormalEnd(StopSignalRecord(signo), dir);
    // The run is a success: the earlier files kept aside go.
    DropEarlierOutputs();
    if (status == 0) err_.CloseDelete();
    CloseAll();
    if (status == 0 || fate) {
      console_->ClearScreen();
      console_->SetScreenRow(0, 20);
    }
    console_->WriteLine("End of program");
    ReleaseRunLock();
    return 0;
  }
  try {
    if (profile_.BeepOnErrorEnd) console_->Beep();
    FreeBeforeReport(dir);
    CloseAll();
    if (IOMode() == 1) console_->SetScreenRow(0, 20);
    console_->WriteLine("An error occurred - program stopped");
  } catch (...) {
    CloseAll();
    RemoveScratchFiles();
    RemoveStagedOutputs();
  }
  ReleaseRunLock();
  return 1;
}

}  // namespace mu
