#include "workbench/base/c_numbers.h"

#include <clocale>

namespace wb {

void UseCNumbers() { std::setlocale(LC_NUMERIC, "C"); }

CNumbersScope::CNumbersScope() {
  // The thread's present locale (the process's when it has none of its
  // own) with the numeric category of "C".
  const locale_t current = uselocale(static_cast<locale_t>(0));
  const locale_t base = duplocale(current);
  if (base == static_cast<locale_t>(0)) {
    mine_ = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  } else {
    mine_ = newlocale(LC_NUMERIC_MASK, "C", base);
    if (mine_ == static_cast<locale_t>(0)) freelocale(base);
  }
  if (mine_ != static_cast<locale_t>(0)) previous_ = uselocale(mine_);
}

CNumbersScope::~CNumbersScope() {
  if (mine_ == static_cast<locale_t>(0)) return;
  uselocale(previous_);
  freelocale(mine_);
}

}  // namespace wb
