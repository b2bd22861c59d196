#pragma once
// The library's run context of one console program: its profile, command
// line, run identifier and working folder, console, keyword input file,
// main output, log and error files, and the program end (error report,
// success marker, clean-up). Two RunEnv objects can live in one process.
//
// A program's main is a few lines:
//
//   int main(int argc, char** argv) {
//     return mu::RunEnv::Main(argc, argv, mu::Profile::PrzmVado(),
//                             [](mu::RunEnv& env) { post::RunPrzmVado(env); });
//   }
//
// Main catches the stop signals and a closed console output, writes the
// console through writes that a stop ends (lib/stop_signal.h), runs the
// body, then the normal end (status 0). A ModelError thrown
// anywhere becomes the error report and the error end; a ProgramStop prints
// its lines and stop text. The result is the process exit status: 0 after a
// normal end, non-zero otherwise.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/console.h"
#include "lib/error.h"
#include "lib/files.h"
#include "lib/keyword_file.h"
#include "lib/profile.h"

namespace mu {

// Where a run's console and keyboard are, and its current folder.
struct RunEnvIO {
  std::ostream* ConsoleOut = nullptr;  // nullptr: standard output
  bool ConsoleIsTerminal = false;
  std::istream* KeyboardIn = nullptr;  // nullptr: standard input
  bool KeyboardIsTerminal = false;
  std::filesystem::path CurrentDir;    // empty: the process's current folder
  // Standard output and input, each a terminal or not as it is.
  static RunEnvIO Standard();
  // A console into `out`, no keyboard, current folder `dir` (tests).
  static RunEnvIO Captured(std::ostream& out, const std::filesystem::path& dir);
};

// True when `dir` holds the success marker of the profile's program and it
// is complete: its one line and nothing more. A marker cut short (its
// program killed while it wrote one) speaks for no run.
bool SuccessMarkerComplete(const std::filesystem::path& dir, const Profile& profile);

class RunEnv {
 public:
  // The space kept for the error file from its opening on.
  static constexpr std::size_t kErrorFileReserve = 64 * 1024;

  // args: the command line, args[0] the command by which the program was started.
  RunEnv(Profile profile, std::vector<std::string> args, RunEnvIO io = RunEnvIO::Standard());
  ~RunEnv();
  RunEnv(const RunEnv&) = delete;
  RunEnv& operator=(const RunEnv&) = delete;

  // Builds the run context from the command line and runs the body (see top).
  static int Main(int argc, char** argv, const Profile& profile,
                  const std::function<void(RunEnv&)>& body);
  // Runs the body, then EndProgram(0); a ModelError or ProgramStop ends the
  // run as described at the top. Returns the process exit status.
  int Run(const std::function<void(RunEnv&)>& body);

  const Profile& GetProfile() const { return profile_; }
  const std::vector<std::string>& Arguments() const { return args_; }
  std::string GetFirstArgument() const;  // argument 1, empty when none
  std::string GetArgument() const;       // argument 0
  const std::filesystem::path& CurrentDir() const { return currentDir_; }

  // The run identifier. The first call works it out from argument 1 and
  // throws a ProgramStop for an empty or invalid one; later calls return the
  // kept value.
  const std::string& RunID();
  // The working folder: the folder given before the run name (postprocessors)
  // or the current folder (fate model, or no folder given). Works out RunID.
  const std::filesystem::path& WorkDir();
  // WorkDir / (RunID + extension), e.g. RunFile(".err").
  std::filesystem::path RunFile(std::string_view extension);
  // A scratch file of the run: WorkDir / (RunID + "_" + name), so that two
  // runs in one folder never share one. It is removed at every end of the
  // program, normal or error, whoever made it.
  std::filesystem::path ScratchFile(std::string_view name);
  // An output that a reader could take for a result, written under a
  // temporary name beside `file` (the returned path, `file` + ".part"):
  // renamed to `file` at a normal end, removed at an error end or a stop,
  // so that a run that stops on an error leaves none of its results
  // half-written. An earlier file of that name stays as it was unless the
  // run ends as a success: during the renames it is kept aside
  // (`file` + ".prev"; a name that had none is marked `file` + ".noprev")
  // and it comes back when the end fails or a stop signal comes before the
  // success marker has its name. A folder at the name cannot be kept aside
  // (it could not be removed once the end is sure): the end fails with an
  // error that names it, and it stays. An output asked for but not written by the
  // run (nothing under its temporary name at the end) leaves its name
  // empty at a successful end: an earlier file of the name is kept aside
  // and comes back as above, so that no earlier result stands beside this
  // run's. The end is sure once the run's own record
  // <RunId>.<ProgramName>.done is made, with the marker complete under its
  // temporary name just before it takes its name; the record goes with the
  // files kept aside. It is the program's own: the programs of a chain run
  // under one id in one folder, and none settles another's end. `file` must
  // be one of the profile's StagedOutputs of this run (a logic error
  // otherwise), so that the next run of the id finds what a killed end left
  // of it (ClaimRun).
  std::filesystem::path StagedOutput(const std::filesystem::path& file);

  // Claims the run identifier in the working folder for this run: a lock
  // on <RunId>.lock, held until the program ends (and released by the
  // system when the process dies). A second run of the same identifier in
  // the same folder is refused at once with a ProgramStop that touches none
  // of the first run's files. Then, before anything else, settles what an
  // earlier run of the id that was killed during its end left of its
  // staged outputs, all of them at once, by what that run's own end did:
  // when its record <RunId>.<ProgramName>.done is there its results stand
  // and the earlier files kept aside go; otherwise every earlier file gets
  // its name back (and a name that had none loses the killed run's file).
  // The folder's success marker says nothing here: it is the last run's, of
  // whatever id. Only this program's files of this id are touched, so runs
  // of other ids in the folder, and of other programs under this id,
  // running or killed, keep theirs. Then removes a
  // success marker of an earlier run, so that only this run's end can
  // leave one. A kept file that cannot get its name back, or a record that
  // cannot go, stops the run (ProgramStop).
  void ClaimRun();

  // The keyword input file (unit 20). OpenInput reads it (an error naming the
  // file when it cannot be read); TryOpenInput returns false instead.
  KeywordFile& OpenInput(const std::filesystem::path& file);
  bool TryOpenInput(const std::filesystem::path& file);
  KeywordFile& Input();  // error when no input file is open
  // IOMode from the input file: 2 when any line contains "IOMode_StdOut",
  // else 1. Sets the console mode and returns it.
  int ScanIOMode();

  Console& GetConsole() { return *console_; }
  int IOMode() const { return console_->IOMode(); }
  void SetIOMode(int mode) { console_->SetIOMode(mode); }

  // Main output file (unit 21), log file (unit 22) and error file (unit 24).
  TextFile& OutFile() { return out_; }
  TextFile& LogFile() { return log_; }
  TextFile& ErrFile() { return err_; }
  // Creates the log file and makes it the echo target of the input file.
  // With `append`, what the file holds stays and the run writes after it.
  void OpenLogFile(const std::filesystem::path& file, bool append = false);
  UnitPool& Units() { return units_; }

  // "A", "B" or "C" from the records "CallingProgram" and
  // "CallingProgramVersion" (postprocessors); read once.
  char CallingProgram();

  // The fate model's OptDelOutFiles: delete the output and log files at the
  // end of the run (normal end and error end).
  void SetDeleteOutputFiles(bool on) { deleteOutputFiles_ = on; }

  // Reports an error record. A warning (ErrFlag 1 in a profile with
  // warnings) writes its lines to the error file (and the screen) and
  // returns; any other record is thrown as a ModelError.
  void ErrorReport(const ErrorRecord& record);
  // The error report followed by the program end; returns the exit status.
  // A record whose flag would end the run as a success (0, 99) ends it as an
  // error all the same.
  int ReportAndEnd(const ErrorRecord& record);
  // Ends the run: closes the files; status 0 deletes the error file; status
  // 0 or 99 writes the success marker (when writeOk); prints the stop text.
  // Returns the exit status (0 for status 0 or 99, 1 otherwise).
  int EndProgram(int status, bool writeOk = true);

 private:
  void WorkOutRunID();
  void ShowStop(const ProgramStop& stop);
  // The report's screen rows and error-file lines; at an end (`ending`)
  // also as plain lines where the profile shows no rows in plain mode.
  void WriteReport(const ErrorRecord& record, bool ending);
  // Before an error end says why: closes the main output and log files and
  // removes the scratch files and staged outputs.
  void FreeBeforeReport(const std::filesystem::path& dir);
  // Closes every file without reporting (an error end).
  void CloseAll();
  // The checked close of the main output and log files at a normal end:
  // nothing when both are complete, else the record of the failed write.
  std::optional<ErrorRecord> CloseOutputs();
  // The last steps of a normal end, each nothing or the failure's record:
  // the success marker written complete under its temporary name; the
  // record that the end is sure (when results took their names); the
  // marker's rename to its name, so that a reader finds it whole or not
  // at all.
  std::optional<ErrorRecord> WriteMarkerTemp(const std::filesystem::path& dir);
  std::optional<ErrorRecord> RecordSureEnd();
  std::optional<ErrorRecord> NameSuccessMarker(const std::filesystem::path& dir);
  // The temporary name of the success marker in `dir`: one per run id.
  std::filesystem::path MarkerTempFile(const std::filesystem::path& dir) const;
  // The record of the end of this program's run of the id that made its
  // results sure (see ClaimRun).
  std::filesystem::path SureEndRecord();
  // What a killed end of an earlier run of the id left (see ClaimRun).
  void SettleStagedOutputs();
  // The error end of a normal end that failed at its last step.
  int FailedNormalEnd(const ErrorRecord& record, const std::filesystem::path& dir);
  void ReleaseRunLock();
  // The pause prompt of the error report: waits for Enter when the keyboard
  // is a terminal and the prompt could be shown; a stop ends the wait.
  void Pause();
  void RemoveScratchFiles();
  // Renames the staged outputs to their names, earlier files of the names
  // kept aside; when one could not be renamed, or its earlier file could
  // not be kept aside (a folder at the name), the record that names it and
  // says why (the earlier file of that one back in place, the staged
  // outputs not renamed removed).
  std::optional<ErrorRecord> PublishStagedOutputs();
  void RemoveStagedOutputs();
  // An end that failed after the renames: the renamed results go and the
  // earlier files kept aside get their names back.
  void RestoreEarlierOutputs();
  // A successful end: the earlier files kept aside go, then the record
  // that the end is sure.
  void DropEarlierOutputs();

  Profile profile_;
  std::vector<std::string> args_;
  RunEnvIO io_;
  std::filesystem::path currentDir_;
  std::unique_ptr<Console> console_;
  std::string runId_;
  bool runIdKnown_ = false;
  std::filesystem::path workDir_;
  std::unique_ptr<KeywordFile> input_;
  TextFile out_, log_, err_;
  UnitPool units_;
  std::optional<char> callingProgram_;
  bool deleteOutputFiles_ = false;
  bool ended_ = false;
  std::vector<std::filesystem::path> scratch_;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> staged_;  // temporary, final
  // A staged output renamed at this end: its name, and where the earlier
  // file of the name is kept (or the mark that there was none).
  struct Published {
    std::filesystem::path File;
    std::filesystem::path Aside;
    bool Earlier = false;
  };
  std::vector<Published> published_;
  int lockFd_ = -1;
  std::filesystem::path lockFile_;
  bool wroteMarker_ = false;
  bool recordedSureEnd_ = false;
};

}  // namespace mu
