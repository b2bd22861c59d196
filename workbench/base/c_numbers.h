// Numbers in one convention, the C one (a full stop, no grouping), whatever
// the environment. Qt's application object sets the C library's locale from
// the environment (LANG, LC_ALL) when it is made, so that under de_DE every
// printf- and strtod-family call of the process, and the workbook library's
// own number writing, would write and read "0,5": the window's programs put
// the numeric locale back at once, and the workbook writer and reader keep
// the C convention on their own thread while they work.
#pragma once

#include <locale.h>

namespace wb {

// Puts the process's LC_NUMERIC back to "C" (the other categories keep what
// the environment chose). Called right after the QApplication is made.
void UseCNumbers();

// While it lives, the calling thread reads and writes numbers in the C
// convention, whatever the process's locale; the thread's own locale comes
// back at its end. Only the numeric category changes.
class CNumbersScope {
 public:
  CNumbersScope();
  ~CNumbersScope();
  CNumbersScope(const CNumbersScope&) = delete;
  CNumbersScope& operator=(const CNumbersScope&) = delete;

 private:
  locale_t mine_ = static_cast<locale_t>(0);
  locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace wb
