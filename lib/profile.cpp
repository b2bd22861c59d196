/*
 * Builds the three program profiles that the library's run code reads its limits, run-identifier
 * rules, file names and end behaviour from. The two postprocessor profiles start from one shared
 * base and then set only what differs: kind, name, accepted extension, usage text, success marker
 * and staged outputs. The fate-model profile is filled in field by field with shorter text sizes,
 * a tighter tolerance and lists of scratch files to delete. A program picks one of these at start
 * and passes it on to RunEnv.
 */
#include "lib/profile.h"

namespace mu {

namespace {

// Each run-name character must be in this set; FateModel adds a space to it, so only its run names
// may hold inner blanks.
const char* kRunIdCharacters =
    "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_";

// The six usage lines of a program called as "<call> RunId", the run id
// naming its <ext> file.
std::vector<std::string> UsageMessage(const std::string& call, const std::string& ext) {
  // Gives exactly six lines, the number UsageLines is meant to hold.
  return {"* Error: Improper model call. Model should be called as follows:",
          "* ",
          "* " + call + " RunId",
          "* ",
          "* where RunId is the name of the " + ext + " file without extension.",
          "* "};
}

// The settings shared by the two postprocessors.
Profile Postprocessor() {
  Profile p;
  p.RoutineNameLength = 200;
  p.MessageLength = 512;
  p.LineLength = 512;
  p.WordLength = 200;
  p.PathLength = 512;
  p.RunIdLength = 200;
  p.RealFormatLength = 200;
  p.WordListSize = 500;
  p.Tolerance = 1e-8;
  p.ZeroIfSmallEps = 1e-25;
  p.RunIdCharacters = kRunIdCharacters;
  p.RunIdQuotes = true;
  p.RunIdFolderIsWorkDir = true;
  // Each postprocessor overrides this, so an empty extension never reaches a run.
  p.ExpectedExtension = "";
  p.BeepOnEmptyArgument = false;
  p.EchoNameWidth = 18;
  p.ScratchFileName = "vor.tmp";
  p.DateFormatOptions = "DaysFromSta DaysFrom1900";
  p.WarningsReturn = false;
  p.ErrorReportPause = true;
  p.ErrorReportNamesRun = true;
  p.ScreenReportInPlainMode = true;
  p.TableLabels = true;
  p.BeepOnErrorEnd = false;
  return p;
}

}  // namespace

Profile Profile::PrzmVado() {
  Profile p = Postprocessor();
  p.Kind = Program::PrzmVado;
  p.ProgramName = "PRZM_vado";
  p.ExpectedExtension = ".inp";
  // The call line uses ProgramName, giving "* PRZM_vado RunId".
  p.UsageLines = UsageMessage(p.ProgramName, "inp");
  p.SuccessMarkerName = "przm_vado.ok";
  p.SuccessMarkerLine = "PRZM-postprocessor run succesfully terminated!";
  // Each entry follows the run id, so run "abc" stages abc.out, abc.p2q and abc.morvel.
  p.StagedOutputs = {".out", ".p2q", ".morvel"};
  return p;
}

Profile Profile::DreskaVado() {
  Profile p = Postprocessor();
  p.Kind = Program::DreskaVado;
  p.ProgramName = "DRESKA_vado";
  p.ExpectedExtension = ".out";
  p.UsageLines = UsageMessage(p.ProgramName, "out");
  p.PercentileStepAt400 = true;
  p.SuccessMarkerName = "dreska_vado.ok";
  p.SuccessMarkerLine = "DRESKA-postprocessor run succesfully terminated!";
  p.StagedOutputs = {"_morvel.dreska"};
  return p;
}

// Does not start from Postprocessor: fields left unset here, such as StagedOutputs and
// PercentileStepAt400, keep the struct's defaults (empty, false).
Profile Profile::FateModel() {
  Profile p;
  p.Kind = Program::FateModel;
  p.ProgramName = "dreska_focus_311";
  p.RoutineNameLength = 32;
  p.MessageLength = 250;
  p.LineLength = 250;
  p.WordLength = 32;
  p.PathLength = 250;
  p.RunIdLength = 32;
  p.RealFormatLength = 32;
  p.WordListSize = 500;
  p.Tolerance = 1e-9;
  p.ZeroIfSmallEps = 1e-32;
  p.RunIdCharacters = std::string(kRunIdCharacters) + " ";
  p.RunIdQuotes = false;
  p.RunIdFolderIsWorkDir = false;
  p.ExpectedExtension = ".drq";
  p.UsageLines = UsageMessage("Dreska model", "drq");
  p.BeepOnEmptyArgument = true;
  p.EchoNameWidth = 20;
  p.ScratchFileName = "dreska.tmp";
  p.DateFormatOptions = "DaysFromSta DaysFrom1900 Years";
  p.WarningsReturn = true;
  p.ErrorReportPause = false;
  p.ErrorReportNamesRun = false;
  p.ScreenReportInPlainMode = false;
  p.TableLabels = false;
  p.SuccessMarkerName = "dreska.ok";
  p.SuccessMarkerLine = "Run succesfully terminated!";
  p.NormalEndScratchFiles = {"dreska.tmp",   "evtfil.tmp", "PECsw.tmp", "PECsed.tmp",
                             "MeteoDat.tmp", "TemAir.tmp", "WatTem.tmp", "Tgtfil.tmp"};
  p.ErrorEndScratchFiles = {"dreska.tmp",   "evtfil.tmp", "PECsw.tmp",  "PECsed.tmp",
                            "MeteoDat.tmp", "TemAir.tmp", "WatTem.tmp", "Tgtfil.tmp"};
  p.BeepOnErrorEnd = true;
  return p;
}

}  // namespace mu
