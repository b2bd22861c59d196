/*
 * Runs the loadings part of the run: application events, drift, atmospheric deposition, the
 * coupling-file readers of each loading option, and the lateral entries. A heap-held Parts object
 * owns one shared LoadingsContext, and every reader holds a reference to it. Ctx() fills that
 * context with callables into the RunContext on first use. So the openers, and most entry points,
 * call Ctx() before delegating. The record readers do not call Ctx(); they rely on an opener
 * having bound it first. Hydrology opening and per-step reading are dispatched on the loading
 * option, and the accessors pass values straight from the parts.
 */
#include "fate/loadings/loadings_module.h"

#include "fate/core/clock.h"
#include "fate/core/compounds.h"
#include "fate/core/run_context.h"
#include "fate/core/time_series.h"
#include "fate/core/water_body.h"
#include "fate/core/water_time.h"
#include "fate/loadings/application_events.h"
#include "fate/loadings/drift.h"
#include "fate/loadings/grulf_file.h"
#include "fate/loadings/kiv_sobek_files.h"
#include "fate/loadings/lateral_entries.h"
#include "fate/loadings/loadings_context.h"
#include "fate/loadings/macro_file.h"
#include "fate/loadings/przm_file.h"
#include "fate/watersystem/hydrology_module.h"
#include "fate/watersystem/hydrology_state.h"
#include "lib/keyword_file.h"

namespace fate {

// The members reference each other, so the declaration order is load-bearing: ctx, then lat, then
// the readers that take both. Reordering them would hand out references to members not yet
// constructed.
struct LoadingsModule::Parts {
  // The readers keep references to ctx and lat, and the callables capture this object. It
  // therefore lives behind a unique_ptr, which keeps every address fixed for the module's
  // lifetime.
  explicit Parts(LoadingsContext c)
      : ctx(std::move(c)),
        lat(ctx),
        przm(ctx, lat),
        macro(ctx, lat),
        grulf(ctx, lat),
        kiv(ctx, lat),
        events(ctx),
        atm(*ctx.Dims) {}
  LoadingsContext ctx;
  LateralEntries lat;
  PrzmFiles przm;
  MacroFiles macro;
  GrulfFiles grulf;
  KivSobekFiles kiv;
  ApplicationEvents events;
  DriftDistribution drift;
  AtmosphericDeposition atm;
  // Set once by Ctx() after it has filled the context.
  bool bound = false;
  // Caches RatInfDir and the greenhouse area in m2, each read from the input at most once.
  std::optional<double> rat_inf_dir, area_pnt;
};

namespace {
// Passes the Task value on as the integer task code the readers switch on.
int TaskCode(Task t) { return static_cast<int>(t); }
}  // namespace

// Only the sizes are known at construction; the rest is bound later in Ctx(), when the input,
// clock and working folder exist.
LoadingsModule::LoadingsModule(RunContext& run)
    : run_(run),
      parts_(std::make_unique<Parts>([&run] {
        LoadingsContext c;
        c.Dims = &run.Dims();
        return c;
      }())),
      FlgEvtCof(parts_->events.FlgEvtCof),
      FlgEvtSol(parts_->events.FlgEvtSol),
      FlgAppNL(parts_->events.FlgAppNL),
      FlgPrnProfiles(parts_->events.FlgPrnProfiles) {}

// Defaulted here, where Parts is complete, as the unique_ptr to it requires.
LoadingsModule::~LoadingsModule() = default;

// The connections to the run, made at the first use (after the start-up, when
// the input file, the clock and the working folder exist).
LoadingsContext& LoadingsModule::Ctx() {
  Parts& p = *parts_;
  // Every call after the first returns the bound context unchanged.
  if (p.bound) return p.ctx;
  RunContext& run = run_;
  LoadingsContext& c = p.ctx;
  c.Input = &run.Input();
  c.WorkDir = run.Env().WorkDir();
  c.ScratchFile = [&run](std::string_view name) { return run.Env().ScratchFile(name); };
  c.RunId = [&run] { return run.RunId(); };
  c.Log = [&run](std::string_view line) { run.Log(line); };
  c.ScreenMessage = [&run](std::string_view text, int row) {
    // The console row is written only in I/O mode 1; otherwise the message is dropped.
    if (run.Env().IOMode() == 1) run.Env().GetConsole().ScreenMessage(text, row);
  };
  c.CompoundName = [&run](int k) { return run.Cmp().CompoundName(k); };
  c.SetNumSoil = [&run](int n) { run.Cmp().SetNumSoil(n); };
  c.TimStart = [&run] { return run.Clk().GetTimStart(); };
  c.TimEnd = [&run] { return run.Clk().GetTimEnd(); };
  c.DelTim = [&run] { return run.Clk().GetDelTim(); };
  c.TimPrn = [&run] { return run.Clk().GetTimPrn(); };
  c.TimWat = [&run] { return run.TimWat().GetTimWat(); };
  c.IsNL = [&run] { return run.IsNL(); };
  c.IsChina = [&run] { return run.ContainsChina(); };
  c.OptLoa = [&run] { return run.Hyd().OptLoa(); };
  c.XBou = [&run](int i) { return run.Wbd().XBou(i); };
  c.WidWatSur = [&run](int i) { return run.Hyd().State().WidWatSur.Get(i); };
  // Callables installed earlier by LinkHydrology are kept. Only a missing one falls back to
  // reading the input.
  if (!c.RatInfDir) {
    c.RatInfDir = [&run, &p] {
      if (!p.rat_inf_dir) p.rat_inf_dir = run.Input().RdFloat("RatInfDir", "(-)", 0.0, 1.0);
      return *p.rat_inf_dir;
    };
  }
  if (!c.AreaPnt) {
    c.AreaPnt = [&run, &p] {
      // Hectares to m2: 2.5 ha gives 25000 m2. The input accepts 0 to 50 ha.
      if (!p.area_pnt) p.area_pnt = run.Input().RdFloat("AreaPntInp", "(ha)", 0.0, 50.0) * 10000.0;
      return *p.area_pnt;
    };
  }
  // The readers write water fluxes straight into the hydrology's lateral and flow containers
  // through these pointers.
  auto& lat = run.Hyd().Lateral();
  c.VvrLiqDra = &lat.VvrLiqDra;
  c.VvrLiqDraPrv = &lat.VvrLiqDraPrv;
  c.VvrLiqRnf = &lat.VvrLiqRnf;
  c.VvrLiqRnfPrv = &lat.VvrLiqRnfPrv;
  c.VvrGrh = &run.Hyd().Flow().VvrGrh;
  c.WidWatSurAvgLoa = &run.Hyd().Flow().WidWatSurAvgLoa;
  c.PrnSegCompoundVal = [&run](double time, SegCompoundVal& v, std::string_view name,
                               std::string_view unit) {
    // The time-series writer receives a throwaway flag, and the unit is passed twice.
    int flag = 0;
    run.Tsr().PrnSegCompoundVal(time, v, name, flag, unit, unit);
  };
  p.bound = true;
  return c;
}

void LoadingsModule::LinkHydrology(std::function<double()> RatInfDir,
                                   std::function<double()> AreaPnt) {
  // If called after binding, these replace the callables in use, and the cached input values are
  // no longer consulted.
  parts_->ctx.RatInfDir = std::move(RatInfDir);
  parts_->ctx.AreaPnt = std::move(AreaPnt);
}

// ---------------------------------------------------------------- events and drift

void LoadingsModule::UpdateEvtLoa() {
  LoadingsContext& c = Ctx();
  Parts& p = *parts_;
  // The event table asks for a header unit from which to read the application list. For GRULF,
  // task 13 first reads the number of substances and each file's substance, then file 1 is opened.
  // MACRO and PRZM use their first file and cite the Soil record on errors. Other options open
  // nothing.
  p.events.UpdateEvtLoa([&p, &c](CouplingFile& header) {
    switch (c.OptLoa()) {
      case OptLoaGRULF:
        p.grulf.OpenGRULFFile(TaskCode(Task::ReadApplicationHeader));
        header.Open(p.grulf.FilePath(1), p.grulf.FileName(1), "OpenGRULFFile");
        break;
      case OptLoaMACRO: {
        auto [path, name] = p.macro.Files().FirstFile();
        header.Open(path, name, "OpenMACROFile", c.Input->WhereRecord("Soil"));
        break;
      }
      case OptLoaPRZM: {
        auto [path, name] = p.przm.Files().FirstFile();
        header.Open(path, name, "OpenPRZMFile", c.Input->WhereRecord("Soil"));
        break;
      }
      default:
        break;
    }
  });
}

void LoadingsModule::CalcLoaDrfSeg() {
  LoadingsContext& c = Ctx();
  ApplicationEvents& e = parts_->events;
  // The drift per segment is written into the hydrology's LoaDrfSeg, using the current event and
  // the boundary distances.
  parts_->drift.CalcLoaDrfSeg(e.NumEvtCur(), e.FlgEvtCof, e.StaDstLoa(), e.EndDstLoa(),
                              e.AmaLoaDrfWatLay(), c.XBou, c.NumSeg(),
                              run_.Hyd().Flow().LoaDrfSeg);
}

void LoadingsModule::CalcFlmAtmDep(double PreVapRef, double MolEntVap, double TemRefVap,
                                   double XCrpWatSysMid) {
  // Called only to bind the context; the result is not needed here.
  Ctx();
  ApplicationEvents& e = parts_->events;
  parts_->atm.CalcFlmAtmDep(run_.Input(), PreVapRef, MolEntVap, TemRefVap, e.DosApp(), e.DepApp(),
                            XCrpWatSysMid);
}

// ---------------------------------------------------------------- openers and records

void LoadingsModule::OpenGRULFFile(Task task) {
  Ctx();
  parts_->grulf.OpenGRULFFile(TaskCode(task));
}
void LoadingsModule::OpenMACROFile(Task task) {
  Ctx();
  parts_->macro.OpenMACROFile(TaskCode(task));
}
void LoadingsModule::OpenPRZMFile(Task task) {
  Ctx();
  parts_->przm.OpenPRZMFile(TaskCode(task));
}
void LoadingsModule::OpenKIVFile(Task task) {
  Ctx();
  parts_->kiv.OpenKIVFile(TaskCode(task));
}
void LoadingsModule::OpenSOBEKFile() {
  Ctx();
  parts_->kiv.OpenSOBEKFile();
}

// The record readers skip Ctx(), so the matching opener must have run first.
void LoadingsModule::RdGRULFHydRecord() { parts_->grulf.RdGRULFHydRecord(); }
void LoadingsModule::RdMACROHydRecord() { parts_->macro.RdMACROHydRecord(); }
void LoadingsModule::RdPRZMHydRecord() { parts_->przm.RdPRZMHydRecord(); }
void LoadingsModule::RdSOBEKHydRecord() { parts_->kiv.RdSOBEKHydRecord(); }
void LoadingsModule::RdKIVHydRecord() { parts_->kiv.RdKIVHydRecord(); }

void LoadingsModule::OpenHydCouplingFile() {
  switch (Ctx().OptLoa()) {
    case OptLoaGRULF:
      OpenGRULFFile(Task::OpenGRULFHyd);
      break;
    case OptLoaMACRO:
      OpenMACROFile(Task::OpenMACROHyd);
      // MACRO and PRZM read their first record as soon as they open. GRULF and KIV wait for
      // RdHydCouplingRecord.
      RdMACROHydRecord();
      break;
    case OptLoaPRZM:
      OpenPRZMFile(Task::OpenPRZMHyd);
      RdPRZMHydRecord();
      break;
    case OptLoaKIV:
      // The SOBEK file is opened before the greenhouse hydrology unit.
      OpenSOBEKFile();
      OpenKIVFile(Task::OpenKIVHyd);
      break;
    default:
      break;
  }
}

void LoadingsModule::RdHydCouplingRecord() {
  switch (Ctx().OptLoa()) {
    case OptLoaGRULF: RdGRULFHydRecord(); break;
    case OptLoaMACRO: RdMACROHydRecord(); break;
    case OptLoaPRZM: RdPRZMHydRecord(); break;
    case OptLoaKIV:
      // The SOBEK record is read before the greenhouse record at each hydrology step.
      RdSOBEKHydRecord();
      RdKIVHydRecord();
      break;
    default: break;
  }
}

double LoadingsModule::QBouSOBEK() const { return parts_->kiv.QSOBEK(); }
double LoadingsModule::QBouSOBEKOld() const { return parts_->kiv.QSOBEKOld(); }
double LoadingsModule::QGrh() const { return parts_->kiv.QGrh(); }
double LoadingsModule::QGrhOld() const { return parts_->kiv.QGrhOld(); }

void LoadingsModule::RdGRULFSubRecord() {
  Ctx();
  parts_->grulf.RdGRULFSubRecord();
}
void LoadingsModule::RdMACROSubRecord() {
  Ctx();
  parts_->macro.RdMACROSubRecord();
}
void LoadingsModule::RdPRZMSubRecord() {
  Ctx();
  parts_->przm.RdPRZMSubRecord();
}
void LoadingsModule::RdKIVSubRecord() {
  Ctx();
  parts_->kiv.RdKIVSubRecord();
}

// Closes the hydrology units of all four readers, whatever the loading option.
void LoadingsModule::CloseHydCouplingFiles() {
  parts_->przm.Files().CloseHydrology();
  parts_->macro.Files().CloseHydrology();
  parts_->kiv.CloseHydrology();
  parts_->grulf.CloseHydrology();
}

// ---------------------------------------------------------------- lateral entries

void LoadingsModule::CalcFlmLatEntInc(int NumStp, int OptLoa) {
  Ctx();
  parts_->lat.CalcFlmLatEntInc(NumStp, OptLoa);
}
// Does not bind, so CalcFlmLatEntInc must have run before the first step.
void LoadingsModule::CalcFlmLatEntWgt(int iStp, int OptLoa) { parts_->lat.CalcFlmLatEntWgt(iStp, OptLoa); }
void LoadingsModule::CalcAmaLatEnt() {
  Ctx();
  parts_->lat.CalcAmaLatEnt();
}
void LoadingsModule::PrintFlmDra() {
  Ctx();
  parts_->lat.PrintFlmDra();
}
void LoadingsModule::PrintFlmRnf() {
  Ctx();
  parts_->lat.PrintFlmRnf();
}
void LoadingsModule::PrintFlmErs() {
  Ctx();
  parts_->lat.PrintFlmErs();
}
double LoadingsModule::FlmDra(int j, int c) { return parts_->lat.FlmDra(j, c); }
double LoadingsModule::FlmDraWgt(int j, int c) { return parts_->lat.FlmDraWgt(j, c); }
double LoadingsModule::FlmRnf(int j, int c) { return parts_->lat.FlmRnf(j, c); }
double LoadingsModule::FlmRnfWgt(int j, int c) { return parts_->lat.FlmRnfWgt(j, c); }
double LoadingsModule::FlmErs(int j, int c) { return parts_->lat.FlmErs(j, c); }
double LoadingsModule::FlmErsWgt(int j, int c) { return parts_->lat.FlmErsWgt(j, c); }
double LoadingsModule::FlmGrh(int j, int c) { return parts_->lat.FlmGrh(j, c); }
double LoadingsModule::FlmGrhWgt(int j, int c) { return parts_->lat.FlmGrhWgt(j, c); }
double LoadingsModule::FlmAtmDep(int j, int c) { return parts_->atm.FlmAtmDep.Get(j, c); }
double LoadingsModule::LoaDrfSeg(int i) { return run_.Hyd().Flow().LoaDrfSeg.Get(i); }
LateralEntries& LoadingsModule::Lat() { return parts_->lat; }

// ---------------------------------------------------------------- accessors

double LoadingsModule::DepApp() const { return parts_->events.DepApp(); }
double LoadingsModule::DosApp() const { return parts_->events.DosApp(); }
double LoadingsModule::AmaLoaDrfWatLay() const { return parts_->events.AmaLoaDrfWatLay(); }
double LoadingsModule::StaDstLoa() const { return parts_->events.StaDstLoa(); }
double LoadingsModule::EndDstLoa() const { return parts_->events.EndDstLoa(); }
int LoadingsModule::NumEvtCur() const { return parts_->events.NumEvtCur(); }
double LoadingsModule::WidWatSurAvgLoa() const { return parts_->events.WidWatSurAvgLoa(); }
double LoadingsModule::TimEvt(int i) const { return parts_->events.TimEvt(i); }
int LoadingsModule::OptEvt(int i) const { return parts_->events.OptEvt(i); }
int LoadingsModule::NumEvt() const { return parts_->events.NumRows(); }
ApplicationEvents& LoadingsModule::Events() { return parts_->events; }
// Returns a reference into the event table, so it stays valid only while this module lives.
const std::filesystem::path& LoadingsModule::EvtFilPath() const {
  return parts_->events.Table().EvtFilPath();
}

}  // namespace fate
