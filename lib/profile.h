#pragma once
// Per-program settings of the model utility library. The library is one code
// base; the fate model and the two postprocessors each choose their Profile
// at start (text sizes, tolerance, run-identifier rules, file names, ends).

#include <cstddef>
#include <string>
#include <vector>

namespace mu {

struct Profile {
  enum class Program { FateModel, PrzmVado, DreskaVado };

  Program Kind = Program::PrzmVado;
  std::string ProgramName;  // "dreska_focus_311", "PRZM_vado", "DRESKA_vado"

  // Text sizes (characters). A word may hold at most WordLength - 1
  // characters; a word of WordLength characters stops the run.
  std::size_t RoutineNameLength = 200;
  std::size_t MessageLength = 512;
  std::size_t LineLength = 512;
  std::size_t WordLength = 200;
  std::size_t PathLength = 512;
  std::size_t RunIdLength = 200;
  std::size_t RealFormatLength = 200;
  std::size_t WordListSize = 500;

  // Numerics.
  double Tolerance = 1e-8;        // absolute tolerance of FloatEQ ... FloatNE
  double ZeroIfSmallEps = 1e-25;  // default Eps of ZeroIfSmall

  // Run identifier.
  std::string RunIdCharacters;    // allowed characters of the run name
  bool RunIdQuotes = true;        // strip one pair of enclosing double quotes
  bool RunIdFolderIsWorkDir = true;  // folder before the name becomes WorkDir
  std::string ExpectedExtension;  // only extension accepted behind the name ("" = none)
  std::vector<std::string> UsageLines;  // the six usage lines
  bool BeepOnEmptyArgument = false;

  // Record reader.
  std::size_t EchoNameWidth = 18;  // width of the name in the RdFloat log echo
  std::string ScratchFileName;     // "vor.tmp" / "dreska.tmp"
  std::string DateFormatOptions;   // option list of "DateFormat"

  // Error report and program end.
  bool WarningsReturn = false;     // ErrFlag 1 is a warning that returns
  bool ErrorReportPause = true;    // pause prompt after the error report
  bool ErrorReportNamesRun = true; // rows 2/3 "An error was found in run"/"...in file"
  bool ScreenReportInPlainMode = true;  // error rows on the console also in IOMode 2
  bool TableLabels = true;         // Table rows carry labels
  bool PercentileStepAt400 = false;  // DRESKA_vado: no interpolation from 400 values
  std::string SuccessMarkerName;   // "przm_vado.ok", "dreska_vado.ok", "dreska.ok"
  std::string SuccessMarkerLine;
  // The outputs that take their names at a normal end (RunEnv::StagedOutput),
  // by what follows the run identifier in their names (".p2q"): an earlier
  // file of such a name is kept aside during the end, and a run of the id
  // settles what a killed end left of them before anything else.
  std::vector<std::string> StagedOutputs;
  std::vector<std::string> NormalEndScratchFiles;  // deleted at a normal end
  std::vector<std::string> ErrorEndScratchFiles;   // deleted at an error end
  bool BeepOnErrorEnd = false;

  static Profile FateModel();
  static Profile PrzmVado();
  static Profile DreskaVado();
};

}  // namespace mu
