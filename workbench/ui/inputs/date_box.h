// The date box of a variable frame: a date picker whose text is typed
// freely and read when the user leaves the box or presses Enter. A date is
// typed whole ("15.04.2001", "15.04.01", "15042001", in the order of the
// locale's short date) or section by section: a click selects the section
// under it, a separator typed before a separator (or the tab key) goes to
// the next section, and a digit typed into a full day, month or year goes
// on into the next one. A two-digit year is the one nearest to this year.
// A text that is no date (incomplete, impossible, before the first day) is
// refused through `refused` and the box shows its date again; an emptied
// box is blank. The box shows four-digit years; the calendar pop-up and
// the arrow keys work as in any date picker.
#pragma once

#include <QDate>
#include <QDateEdit>
#include <QString>

#include <functional>

namespace wb::ui {

class DateBox : public QDateEdit {
 public:
  explicit DateBox(QWidget* parent = nullptr);

  // The locale's short date format with four-digit years.
  static QString FourDigitYearFormat(const QLocale& locale);

  // What a typed text says.
  struct Reading {
    enum Kind { kBlank, kDate, kRefused } kind = kRefused;
    QDate date;
  };
  // Reads a text in the order of the box's display format.
  Reading Read(const QString& text) const;
  // The order in which a text gives the day ('d'), the month ('M') and the
  // year ('y'): that of the display format.
  QString SectionOrder() const;
  // The text as the user has typed it.
  QString TypedText() const;
  // True while the text differs from what the box's date shows.
  bool Edited() const;
  // Reads the typed text into the box's date; a refused text calls
  // `refused` (unless quiet) and shows the box's date again. A text is read
  // once: the focus the message takes from the box reads nothing more.
  void Commit(bool quiet = false);

  // Today's date, for the century of a two-digit year.
  std::function<QDate()> today;
  // Called with the text when it is no date.
  std::function<void(const QString&)> refused;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool committing_ = false;
  // The shown text of the box's date (the blank text on the first day).
  QString ShownText() const;
  // Selects the section (run of letters or digits) at `pos` or the next
  // one; with `after`, the first that begins at `pos` or later.
  bool SelectSectionAt(int pos, bool after);
  // Section i of the text: start and length; false when there is none.
  bool Section(int i, int& start, int& length) const;
  int SectionIndexAt(int pos) const;
  // The digits a section of the display format takes at most (2 for day
  // and month, 4 for the year), by its place in the format.
  int SectionWidth(int i) const;
};

}  // namespace wb::ui
