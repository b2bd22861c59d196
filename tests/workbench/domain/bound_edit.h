// A value edit for tests: bound to a column of an item query's current row,
// recording its colour and how often its change handler ran.
#pragma once

#include <string>

#include "workbench/data/item_query.h"
#include "workbench/domain/variable.h"

namespace wbtest {

class TestEdit : public wb::BoundEdit {
 public:
  TestEdit(wb::ItemQuery& q, std::string field, int tag = 0)
      : q_(q), field_(std::move(field)), tag_(tag) {}
  wb::ItemQuery& Dataset() override { return q_; }
  std::string FieldName() const override { return field_; }
  int Tag() const override { return tag_; }
  void SetColor(std::uint32_t bgr) override { color = bgr; }
  void ValueChanged(const wb::VariableValue& sender) override {
    ++changes;
    last_sender = &sender;
  }

  std::uint32_t color = 0x12345678u;  // never set
  int changes = 0;
  const wb::VariableValue* last_sender = nullptr;

 private:
  wb::ItemQuery& q_;
  std::string field_;
  int tag_;
};

}  // namespace wbtest
