// The hydrology driver: the task entry Hydrology(Task) with the hydrology
// sub-steps of a loop step, the time integrals behind the printed interval
// means (CumHydrology), the water-volume accumulators of the water-volume
// balance (CumVolWat), and the hydrology file of the run written
// (WriteHydRecord) and read back (RdHydFile) record by record.
//
// The driver owns the hydraulics and the flow routine; the hydrology module
// owns the state containers and hands them in, and links the calls that the
// driver makes into other modules (coupling files, sediment perimeters,
// printers).
#pragma once

#include <functional>
#include <memory>

#include "fate/core/containers.h"
#include "fate/core/task.h"
#include "fate/watersystem/flow.h"
#include "fate/watersystem/hydraulics.h"
#include "fate/watersystem/hydrology_file.h"

namespace fate {

class RunContext;
class HydrologyState;
struct LateralFluxes;
struct FlowStorage;

// Calls of the driver into the hydrology module and other modules.
struct HydrologyLinks {
  // The hydrology options (read on first use by their owner).
  std::function<int()> OptFloWat;
  std::function<int()> OptWaterSystemType;
  std::function<int()> OptLoa;
  // Opens the hydrology coupling file of OptLoa, reading its first record
  // where the source asks for it (initialisation, Variable flow only).
  std::function<void()> OpenCouplingFile;
  // Reads the next hydrology record of the coupling file (each loop step).
  std::function<void()> ReadCouplingHydRecord;
  // Discharge of the latest SOBEK record (KIV edition).
  std::function<double()> QBouSOBEK;
  // CalcPerSed and CalcPerSedBou of the sediment.
  std::function<void()> CalcPerSed;
  // CalcAreaSedErs of the sediment (PRZM source).
  std::function<void()> CalcAreaSedErs;
  // The hydrology printers due at the initialisation and at print times.
  std::function<void()> PrnHydrology;
};

class HydrologyDriver {
 public:
  HydrologyDriver(RunContext& run, HydrologyState& state, LateralFluxes& lateral,
                  FlowStorage& storage);
  ~HydrologyDriver();

  HydrologyLinks Links;

  // Tasks Initialise, Step, Update, Output and Reinitialise.
  void Hydrology(Task task);
  // Time integrals of QBou, VvrLiqDra and VvrLiqRnf; the first call
  // allocates them at the start time.
  void CumHydrology();
  void ResetCumHydrology();
  // Water volumes of the water-volume balance: the first call takes the
  // volume of the start; later calls add one step of inflows and outflows
  // (every hydrology sub-step; once per loop step in the NL and KIV
  // editions).
  void CumVolWat();
  // One record of <RunId>.hyd for the current time, with its checks.
  void WriteHydRecord();
  // The next record of <RunId>.hyd into the hydrology state.
  void RdHydFile(double time);

  Hydraulics& Hyd() { return hydraulics_; }
  Flow& Flw() { return flow_; }
  HydrologySetting& Setting() { return set_; }
  double TimStpHyd() const { return set_.TimStpHyd; }
  int NumStpHyd() const { return num_stp_hyd_; }

  // Time integrals (m3 for QBou, m for the fluxes) and their time (d).
  SegVal CumQBou, CumVvrLiqDra, CumVvrLiqRnf;
  double TimCumQBou = 0.0, TimCumVvrLiqDra = 0.0, TimCumVvrLiqRnf = 0.0;

  // Water volumes (m3), read and reset by the water-volume balance; the
  // substance loop adds its own calculation steps to them.
  double VolWatLay = 0.0;
  double VolWatLayPrv = 0.0;
  double CumVolUps = 0.0;
  double CumVolDwn = 0.0;
  double CumVolLat = 0.0;
  double CumVolPrc = 0.0;
  // Evaporation from the water surface and seepage through the bottom
  // (China pond).
  double CumVolEvp = 0.0;
  double CumVolSpg = 0.0;

 private:
  // The records the hydrology loop writes over the run's period.
  std::size_t ExpectedHydRecords() const;
  void Initialise();
  void Step();
  void Update();
  void Reinitialise();
  bool OpenHydReader();
  void ReadSetting();
  void SetWeirPondSegments();
  void RdHydRecord(double time);
  void ApplyHydRecord(std::span<const double> v, bool first);
  double RecordQBou(int i, bool first) const;
  // The header lines of the hydrology file, held until its first record.
  void WriteHydLine(std::string_view line);
  // The stamp line and the header lines held, before the first record.
  void BeginHydFile();

  RunContext& run_;
  HydrologyState& st_;
  LateralFluxes& lat_;
  FlowStorage& fs_;
  HydrologySetting set_;
  Hydraulics hydraulics_;
  Flow flow_;
  int num_stp_hyd_ = 0;
  double stp_del_tim_ = 0.0;  // the loop step (d) num_stp_hyd_ was found for
  bool cum_first_ = true;
  bool vol_first_ = true;

  // Writer and reader of the hydrology file.
  bool write_first_ = true;
  bool hyd_stamped_ = false;  // the stamp line is written
  std::vector<std::string> hyd_header_;
  // China pond: mean seepage flux (m.s-1) of the sub-steps of the last loop
  // step.
  double flw_wat_spg_mean_ = 0.0;
  std::vector<double> values_;
  HydRecordFormatter hyd_formatter_;  // the records of the .hyd
  DateTextCache dates_;               // their dates
  // Mean discharges (m3.s-1) of the sub-steps of the last loop step, boundaries
  // 0..NumSeg; empty until a loop step outside the weir pond was made.
  std::vector<double> q_bou_mean_;
  std::unique_ptr<HydrologyFileReader> reader_;
  // The records this run's hydrology loop wrote; the later loops read them
  // here (from_store_) while the store holds them.
  HydRecordStore store_;
  bool from_store_ = false;
  bool read_first_ = true;
};

}  // namespace fate
