// The loadings of the water body as the core, the hydrology and the
// substance solvers see them: the application events with their flags, the
// drift placed on the segments, the atmospheric deposition of the NL
// edition, the openers and record readers of the coupling files written by
// the field-scale models (GRULF, MACRO, PRZM, KIV, SOBEK), and the lateral
// entry fluxes interpolated over the calculation steps.
//
// The parts live in their own files (event_table, application_events,
// drift, przm_file, macro_file, grulf_file, kiv_sobek_files,
// lateral_entries); this module holds one of each for the run and connects
// them to the run's clock, water body, compounds and hydrology.
//
// What the solvers read:
//   FlgEvtCof, FlgEvtSol   a loading event is due; the water-layer solver
//                          clears FlgEvtSol in the event solve and FlgEvtCof
//                          in the next normal solve
//   LoaDrfSeg(i)           drift of the event (g per m of water-body length)
//                          in segment i, the container run.Hyd().Flow().LoaDrfSeg;
//                          the balance books it and sets it back to 0
//   FlmDraWgt(j,c), FlmRnfWgt(j,c), FlmErsWgt(j,c), FlmGrhWgt(j,c)
//                          lateral entries of the calculation step (g.m-2.s-1;
//                          the greenhouse basin as area x value per second in
//                          segment 1)
//   FlmAtmDep(j,c)         deposition while FlgAppNL is set (g.m-2.s-1)
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "fate/core/task.h"

namespace fate {

class RunContext;
struct LoadingsContext;
class LateralEntries;
class ApplicationEvents;
class EventTable;
class CouplingFile;

class LoadingsModule {
 private:
  struct Parts;
  RunContext& run_;
  std::unique_ptr<Parts> parts_;

 public:
  explicit LoadingsModule(RunContext& run);
  ~LoadingsModule();
  LoadingsModule(const LoadingsModule&) = delete;
  LoadingsModule& operator=(const LoadingsModule&) = delete;

  // Application events of the current water-module time. The first call
  // builds the event table and clears FlgPrnProfiles.
  void UpdateEvtLoa();
  // Places the drift of a flagged event on the segments of its stretch.
  void CalcLoaDrfSeg();
  // NL edition: the deposition flux of the 24 hours after an application,
  // from the vapour-pressure inputs of compound 1 (Pa, J.mol-1, K) and the
  // distance from the crop edge to the middle of the water surface (m).
  void CalcFlmAtmDep(double PreVapRef, double MolEntVap, double TemRefVap, double XCrpWatSysMid);

  // Coupling-file openers (their task codes choose hydrology or substances).
  void OpenGRULFFile(Task task);
  void OpenMACROFile(Task task);
  void OpenPRZMFile(Task task);
  void OpenKIVFile(Task task);
  void OpenSOBEKFile();

  // Hydrology records of the coupling files.
  void RdGRULFHydRecord();
  void RdMACROHydRecord();
  void RdPRZMHydRecord();
  void RdSOBEKHydRecord();
  void RdKIVHydRecord();
  // For the hydrology's initialisation (variable flow): the opener of the
  // loading option with its hydrology task (SOBEK before KIV) and, for MACRO
  // and PRZM, the first record.
  void OpenHydCouplingFile();
  // For every hydrology step (variable flow): the record reader of the
  // loading option (SOBEK before KIV).
  void RdHydCouplingRecord();
  // Discharge of the current SOBEK record and its predecessor (m3.s-1), and
  // of the greenhouse basin.
  double QBouSOBEK() const;
  double QBouSOBEKOld() const;
  double QGrh() const;
  double QGrhOld() const;

  // Substance records of the coupling files.
  void RdGRULFSubRecord();
  void RdMACROSubRecord();
  void RdPRZMSubRecord();
  void RdKIVSubRecord();

  // Closes the hydrology coupling files; a file that is not open is skipped.
  void CloseHydCouplingFiles();

  // Lateral entry fluxes over the calculation steps.
  void CalcFlmLatEntInc(int NumStp, int OptLoa);
  void CalcFlmLatEntWgt(int iStp, int OptLoa);
  void CalcAmaLatEnt();
  void PrintFlmDra();
  void PrintFlmRnf();
  void PrintFlmErs();
  double FlmDra(int j, int c);
  double FlmDraWgt(int j, int c);
  double FlmRnf(int j, int c);
  double FlmRnfWgt(int j, int c);
  double FlmErs(int j, int c);
  double FlmErsWgt(int j, int c);
  double FlmGrh(int j, int c);
  double FlmGrhWgt(int j, int c);
  double FlmAtmDep(int j, int c);
  double LoaDrfSeg(int i);
  LateralEntries& Lat();

  // The state of the loadings step.
  double DepApp() const;
  double DosApp() const;
  double AmaLoaDrfWatLay() const;
  double StaDstLoa() const;
  double EndDstLoa() const;
  int NumEvtCur() const;
  double WidWatSurAvgLoa() const;
  double TimEvt(int i) const;
  int OptEvt(int i) const;
  int NumEvt() const;
  ApplicationEvents& Events();
  // The scratch file evtfil.tmp of the applications (summary report).
  const std::filesystem::path& EvtFilPath() const;

  // Where the hydrology inputs come from; by default the loadings read the
  // records RatInfDir and AreaPntInp themselves, once.
  void LinkHydrology(std::function<double()> RatInfDir, std::function<double()> AreaPnt);

  // A loading event became due at the last loadings step; cleared by the
  // water-layer solver in its next normal solve.
  bool& FlgEvtCof;
  // An application event enters the water layer in the current step;
  // cleared by the event solve of the water-layer solver.
  bool& FlgEvtSol;
  // An application took place in the NL edition; its deposition runs.
  bool& FlgAppNL;
  // Profiles are requested for the next print time.
  bool& FlgPrnProfiles;

 private:
  LoadingsContext& Ctx();
};

}  // namespace fate
