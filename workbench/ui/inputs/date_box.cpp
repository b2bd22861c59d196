#include "workbench/ui/inputs/date_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace wb::ui {

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
// The letters and digits of a section; everything else separates sections.
bool InSection(QChar c) { return IsDigit(c) || c.isLetter(); }

bool AllDigits(const QString& s) {
  for (QChar c : s)
    if (!IsDigit(c)) return false;
  return !s.isEmpty();
}

// The sections of a text: runs of letters and digits.
struct Run {
  int start;
  int length;
};
std::vector<Run> Runs(const QString& s) {
  std::vector<Run> runs;
  for (int i = 0; i < s.size();) {
    if (!InSection(s[i])) {
      ++i;
      continue;
    }
    int j = i;
    while (j < s.size() && InSection(s[j])) ++j;
    runs.push_back({i, j - i});
    i = j;
  }
  return runs;
}

// The order of day ('d'), month ('M') and year ('y') in a date format.
QString Order(const QString& format) {
  QString order;
  bool quoted = false;
  for (int i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == u'\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted || (c != u'd' && c != u'M' && c != u'y')) continue;
    if (i > 0 && format[i - 1] == c) continue;
    order += c;
  }
  return order;
}

// A month's name without its dots and blanks ("Jan." reads as "Jan").
QString Letters(const QString& s) {
  QString out;
  for (QChar c : s)
    if (c.isLetter()) out += c;
  return out;
}

int MonthByName(const QLocale& locale, const QString& name) {
  for (int m = 1; m <= 12; ++m)
    for (QLocale::FormatType f : {QLocale::LongFormat, QLocale::ShortFormat})
      if (name.compare(Letters(locale.monthName(m, f)), Qt::CaseInsensitive) == 0 ||
          name.compare(Letters(locale.standaloneMonthName(m, f)), Qt::CaseInsensitive) == 0)
        return m;
  return 0;
}

}  // namespace

DateBox::DateBox(QWidget* parent) : QDateEdit(parent) {
  // The text is the user's while the box has the focus: the picker's own
  // section handling, which rewrites it as the caret moves, stays out.
  disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this, nullptr);
  lineEdit()->installEventFilter(this);
}

QString DateBox::FourDigitYearFormat(const QLocale& locale) {
  QString f = locale.dateFormat(QLocale::ShortFormat);
  QString out;
  for (int i = 0; i < f.size();) {
    int j = i;
    while (j < f.size() && f[j] == f[i]) ++j;
    out += f[i] == u'y' ? QStringLiteral("yyyy") : f.mid(i, j - i);
    i = j;
  }
  return out;
}

DateBox::Reading DateBox::Read(const QString& text) const {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {Reading::kBlank, {}};
  const QString order = SectionOrder();
  QStringList parts;
  for (const Run& r : Runs(t)) parts << t.mid(r.start, r.length);
  // Digits alone: two for the day and the month, two or four for the year.
  if (parts.size() == 1 && AllDigits(parts[0]) && (parts[0].size() == 6 || parts[0].size() == 8)) {
    const QString digits = parts[0];
    parts.clear();
    int at = 0;
    for (QChar role : order) {
      const int n = role == u'y' ? digits.size() - 4 : 2;
      parts << digits.mid(at, n);
      at += n;
    }
  }
  const Reading refused{Reading::kRefused, {}};
  if (parts.size() != 3) return refused;
  int day = 0, month = 0, year = 0;
  for (int i = 0; i < 3; ++i) {
    const QString& p = parts[i];
    switch (order[i].unicode()) {
      case u'd':
        if (!AllDigits(p) || p.size() > 2) return refused;
        day = p.toInt();
        break;
      case u'M':
        if (AllDigits(p) && p.size() <= 2)
          month = p.toInt();
        else if (!AllDigits(p))
          month = MonthByName(locale(), p);
        break;
      default: {
        if (!AllDigits(p) || (p.size() != 2 && p.size() != 4)) return refused;
        year = p.toInt();
        if (p.size() == 2) {
          // The year of those two digits nearest to this one.
          const int now = (today ? today() : QDate::currentDate()).year();
          const int first = now - 50;
          year = first + ((year - first) % 100 + 100) % 100;
        }
      }
    }
  }
  const QDate date(year, month, day);
  if (!date.isValid() || date <= minimumDate() || date > maximumDate()) return refused;
  return {Reading::kDate, date};
}

QString DateBox::SectionOrder() const {
  const QString order = Order(displayFormat());
  if (order.size() != 3 || !order.contains(u'd') || !order.contains(u'M') || !order.contains(u'y'))
    return QStringLiteral("dMy");
  return order;
}

QString DateBox::TypedText() const { return lineEdit()->text(); }

QString DateBox::ShownText() const {
  if (date() == minimumDate() && !specialValueText().isEmpty()) return specialValueText();
  return textFromDateTime(dateTime());
}

bool DateBox::Edited() const { return TypedText() != ShownText(); }

void DateBox::Commit(bool quiet) {
  // A message box about a refused text takes the focus from the box while
  // the text still stands: that focus-out is part of this reading.
  if (committing_ || !Edited()) return;
  const QScopedValueRollback<bool> reading(committing_, true);
  const QString typed = TypedText();
  const Reading r = Read(typed);
  if (r.kind == Reading::kBlank) {
    setDate(minimumDate());
  } else if (r.kind == Reading::kDate) {
    setDate(r.date);
  } else {
    if (!quiet && refused) refused(typed);
  }
  // The box shows its date, as typed or as it was.
  lineEdit()->setText(ShownText());
}

QValidator::State DateBox::validate(QString& input, int&) const {
  // Any text may stand while it is typed; it is read on leaving the box.
  return input == ShownText() ? QValidator::Acceptable : QValidator::Intermediate;
}

void DateBox::fixup(QString&) const {}

bool DateBox::Section(int i, int& start, int& length) const {
  const std::vector<Run> runs = Runs(TypedText());
  if (i < 0 || i >= static_cast<int>(runs.size())) return false;
  start = runs[static_cast<std::size_t>(i)].start;
  length = runs[static_cast<std::size_t>(i)].length;
  return true;
}

int DateBox::SectionIndexAt(int pos) const {
  const std::vector<Run> runs = Runs(TypedText());
  int index = -1;
  for (std::size_t i = 0; i < runs.size() && runs[i].start <= pos; ++i) index = static_cast<int>(i);
  return index;
}

int DateBox::SectionWidth(int i) const {
  const QString order = SectionOrder();
  return i >= 0 && i < order.size() && order[i] == u'y' ? 4 : 2;
}

bool DateBox::SelectSectionAt(int pos, bool after) {
  const std::vector<Run> runs = Runs(TypedText());
  for (const Run& r : runs)
    if (after ? r.start >= pos : r.start + r.length >= pos) {
      lineEdit()->setSelection(r.start, r.length);
      return true;
    }
  return false;
}

void DateBox::keyPressEvent(QKeyEvent* event) {
  QLineEdit* edit = lineEdit();
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Commit();
      QDateEdit::keyPressEvent(event);
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // The arrows step the section under the caret of a date as shown; a
      // text being typed is read first.
      if (Edited()) {
        event->accept();
        return;
      }
      setCurrentSectionIndex(std::max(0, SectionIndexAt(edit->cursorPosition())));
      QDateEdit::keyPressEvent(event);
      return;
    default:
      break;
  }
  const QString typed = event->text();
  const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  if (plain && typed.size() == 1 && typed[0].isPrint()) {
    const QString text = TypedText();
    const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
    if (!InSection(typed[0])) {
      // A separator typed before a separator goes on to the next section.
      if (end < text.size() && !InSection(text[end]) && SelectSectionAt(end, true)) {
        event->accept();
        return;
      }
    } else if (IsDigit(typed[0]) && !edit->hasSelectedText() && end > 0 && InSection(text[end - 1]) &&
               (end == text.size() || !InSection(text[end]))) {
      // A digit after a full section goes into the next one.
      const int i = SectionIndexAt(end - 1);
      int start = 0, length = 0, nextStart = 0, nextLength = 0;
      if (Section(i, start, length) && AllDigits(text.mid(start, length)) && length >= SectionWidth(i) &&
          Section(i + 1, nextStart, nextLength))
        edit->setSelection(nextStart, nextLength);
    }
  }
  // The text is edited as in a line edit, not section by section.
  QAbstractSpinBox::keyPressEvent(event);
}

void DateBox::wheelEvent(QWheelEvent* event) {
  if (Edited()) {
    event->accept();
    return;
  }
  setCurrentSectionIndex(std::max(0, SectionIndexAt(lineEdit()->cursorPosition())));
  QDateEdit::wheelEvent(event);
}

void DateBox::focusOutEvent(QFocusEvent* event) {
  // A pop-up (the calendar) takes what can be read, without a word.
  Commit(event->reason() == Qt::PopupFocusReason);
  QDateEdit::focusOutEvent(event);
}

bool DateBox::focusNextPrevChild(bool next) {
  QLineEdit* edit = lineEdit();
  const int pos = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  const int target = SectionIndexAt(pos) + (next ? 1 : -1);
  int start = 0, length = 0;
  if (hasFocus() && target >= 0 && Section(target, start, length)) {
    edit->setSelection(start, length);
    return true;
  }
  return QAbstractSpinBox::focusNextPrevChild(next);
}

bool DateBox::eventFilter(QObject* watched, QEvent* event) {
  // A click into the text selects the section under it, so that digits
  // typed there replace it.
  if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText())
    SelectSectionAt(lineEdit()->cursorPosition(), false);
  return QDateEdit::eventFilter(watched, event);
}

}  // namespace wb::ui
