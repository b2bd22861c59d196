#include "fate/loadings/loadings_module.h"

namespace fate {

LoadingsModule::LoadingsModule(FateRun& run) : run_(run) {}

void LoadingsModule::UpdateEvtLoa() {
  if (first_) {
    FlgPrnProfiles = false;
    first_ = false;
  }
}

void LoadingsModule::OpenGRULFFile(Task) {}
void LoadingsModule::OpenMACROFile(Task) {}
void LoadingsModule::OpenPRZMFile(Task) {}
void LoadingsModule::OpenKIVFile(Task) {}
void LoadingsModule::OpenSOBEKFile() {}

void LoadingsModule::RdGRULFSubRecord() {}
void LoadingsModule::RdMACROSubRecord() {}
void LoadingsModule::RdPRZMSubRecord() {}
void LoadingsModule::RdKIVSubRecord() {}

void LoadingsModule::CloseHydCouplingFiles() {}

}  // namespace fate
