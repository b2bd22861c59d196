// Small routines of the window.

#include "workbench/ui/base/utilities.h"

#include <QDir>
#include <QEvent>
#include <QScrollArea>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <stdexcept>
#include <vector>

#include "workbench/base/user_dialogs.h"
#include "workbench/data/item_query.h"
#include "workbench/ui/base/ui_services.h"

namespace wb::ui {

namespace {

// Trims from both ends every character whose code is 32 or below (space and the control
// characters); inside characters stay. For " \tab\n", b stops at 2 and e at 4, giving "ab"; an
// all-blank text ends with b == e and gives an empty string.
QString TrimBlanksAndControls(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 32) ++b;
  while (e > b && s[e - 1].unicode() <= 32) --e;
  return s.mid(b, e - b);
}

}  // namespace

QString GetProgramVersion() { return "1.1.1.1.1"; }

QString MidString(const QString& text, std::uint16_t start, std::uint16_t count) {
  // start is 1-based, and 0 maps to the same first index as 1. A start past the end gives an empty
  // string; otherwise mid clips count to what remains, so ("hello", 4, 10) gives "lo".
  const qsizetype from = start < 1 ? 0 : start - 1;
  if (from >= text.size()) return {};
  return text.mid(from, count);
}

QString LeftString(const QString& text, std::uint16_t count) { return text.left(count); }
QString RightString(const QString& text, std::uint16_t count) { return text.right(count); }

bool IsBlank(const QString& text) { return TrimBlanksAndControls(text).isEmpty(); }

// Zeros go in front of the whole decimal text: ZeroPad(7, 2) gives "07", while a text already as
// wide as width or wider, such as ZeroPad(123, 2), comes back unchanged.
QString ZeroPad(long long number, int width) {
  QString s = QString::number(number);
  while (s.size() < width) s.prepend('0');
  return s;
}

QString ReplaceInvalidFileNameChars(QString text, const QString& replacement) {
  // One case-sensitive pass per listed character, in this order, each replacing every occurrence
  // in the text as it stands after the earlier passes.
  for (const char* c : {":", "/", "*", "\\", "?", ">", "<", "|", "&", "\""})
    text.replace(QString::fromLatin1(c), replacement, Qt::CaseSensitive);
  return text;
}

// Trace for 3 digits: 0.9765625 becomes "0.977", is cut to four characters "0.97", and keeps its
// point. 123.4 becomes "123.400", is cut to "123.", and since the point then sits at position 3 it
// is cut again to "123".
QString GetSignificantDigits(int digits, double value) {
  if (digits < 1 || digits > 16)
    throw std::invalid_argument("GetSignificantDigits: A number of significant digits out of range");
  // "%*.*f" with a full stop whatever the locale: fixed point with `digits`
  // decimals, right-justified in a field of `digits` characters.
  char buf[400];
  // A failed conversion leaves an empty text, which the padding below turns into `digits` blanks.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
  QString s = QString::fromLatin1(buf, r.ec == std::errc() ? r.ptr - buf : 0);
  if (s.size() < digits) s = s.rightJustified(digits, ' ');
  // Keeps room for `digits` characters plus one for the decimal point.
  s = s.left(digits + 1);
  const qsizetype dot = s.indexOf('.');
  // With no point, or a point as the last kept character, the text is cut back to `digits` so no
  // bare trailing point remains.
  if (dot < 0 || dot == digits) s = s.left(digits);
  return s;
}

QString FileSizeText(std::uint32_t bytes) {
  const auto signedCount = static_cast<double>(static_cast<std::int32_t>(bytes));
  // Thresholds: below 1000 the count is shown as it is, so 1000 bytes already shows as "0.97KB"
  // (1000/1024). Up to 1048575 the unit is KB, up to 1073741823 it is MB, and anything above is
  // GB.
  if (bytes < 1000) return QString::number(bytes) + " bytes";
  if (bytes <= 1048575) return GetSignificantDigits(3, signedCount / 1024) + "KB";
  if (bytes <= 1073741823) return GetSignificantDigits(3, signedCount / 1048576) + "MB";
  return GetSignificantDigits(3, signedCount / 1073741824) + "GB";
}

QString GetFileSizeText(const QString& file) {
  const QFileInfo info(file);
  // A missing path or a directory gives the fixed text instead of a size.
  if (!info.exists() || info.isDir()) return "[unable to determine]";
  return FileSizeText(static_cast<std::uint32_t>(static_cast<quint64>(info.size()) & 0xFFFFFFFFu));
}

QString DateTimeStamp(const QDateTime& when) {
  const QDate d = when.date();
  const QTime t = when.time();
  // %1 takes the year as QDate gives it. The five-argument arg fills %2 to %6 with the month, day,
  // hour, minute and second, each padded to two digits.
  return QString("%1%2%3_%4%5%6")
      .arg(d.year())
      .arg(ZeroPad(d.month(), 2), ZeroPad(d.day(), 2), ZeroPad(t.hour(), 2), ZeroPad(t.minute(), 2),
           ZeroPad(t.second(), 2));
}

// Reads the whole file into memory, then picks the 1-based line. A file that is missing or cannot
// be opened gives the same "does not exist" error, and a line below 1 or past the end throws with
// both the line and the file named.
QString GetLineFromTexFile(const QString& file, int line) {
  QFile f(file);
  if (!f.exists() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
    throw std::runtime_error("Function GetLineFromTexFile: File " + S(file) + " does not exist!");
  QTextStream in(&f);
  std::vector<QString> lines;
  while (!in.atEnd()) lines.push_back(in.readLine());
  if (line < 1 || line > static_cast<int>(lines.size()))
    throw std::runtime_error("Function GetLineFromTexFile: Line " + std::to_string(line) + " not present in file " +
                             S(file) + "!");
  return TrimBlanksAndControls(lines[static_cast<std::size_t>(line - 1)]);
}

void DeleteFilesByMask(const QString& folder, const QString& mask) {
  QDir dir(folder);
  // QDir::Files leaves out folders; Hidden and System bring in files that a plain listing would
  // skip.
  const auto entries = dir.entryInfoList({mask}, QDir::Files | QDir::Hidden | QDir::System);
  // The result of remove is ignored, so a file that cannot be deleted is left in place and the
  // loop goes on.
  for (const QFileInfo& e : entries) QFile::remove(e.absoluteFilePath());
}

void OpenDocument(const UiServices& services, const QString& fileOrAddress) {
  if (fileOrAddress.isEmpty()) return;
  // With AssumeLocalFile, text that is not a full address is taken as a path and resolved against
  // the process's current folder.
  OpenOrTell(services, QUrl::fromUserInput(fileOrAddress, QDir::currentPath(), QUrl::AssumeLocalFile));
}

void DuplicateCurrentRecord(ItemQuery& query, const std::string& excluded, const std::string& prefix) {
  wb::DuplicateCurrentRecord(query, excluded, prefix);
}

void SetControlVisibleByName(QWidget* parent, const QString& name, bool visible) {
  if (!parent) return;
  const auto children = parent->findChildren<QWidget*>();
  for (QWidget* w : children)
    if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) w->setVisible(visible);
  if (parent->objectName().compare(name, Qt::CaseInsensitive) == 0) parent->setVisible(visible);
}

namespace {

// A field of its own: a widget the tab key stops at. Its children (the
// parts of a combo box, the pages of a tab widget) keep their order. A
// scroll area only holds what scrolls.
bool IsTabStop(const QWidget* w) {
  // The TabFocus bit is set for tab, strong and wheel focus policies. Scroll areas are left out so
  // that the search goes on into what they scroll.
  return (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<const QScrollArea*>(w);
}

// The tab stops below `parent`: its children sorted by position, each
// followed by the stops inside it.
void CollectByPosition(QWidget* parent, std::vector<QWidget*>& stops) {
  // An insertion sort by top edge, then left edge, in the parent's coordinates. Each child goes
  // before the first one strictly lower or further right on the same row, so equal positions keep
  // their child order. For A(x 0, y 10), B(x 50, y 0) and C(x 0, y 0) the order is C, B, A.
  std::vector<QWidget*> sorted;
  for (QObject* o : parent->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    // Top-level windows parented here, such as dialogs, are not part of this widget's order.
    if (!c || c->isWindow()) continue;
    const auto after = std::find_if(sorted.begin(), sorted.end(), [c](const QWidget* k) {
      return k->y() > c->y() || (k->y() == c->y() && k->x() > c->x());
    });
    sorted.insert(after, c);
  }
  // A tab stop is added without going into its children, which keep their own order; any other
  // widget is only a container and is searched in turn.
  for (QWidget* c : sorted) {
    if (IsTabStop(c))
      stops.push_back(c);
    else
      CollectByPosition(c, stops);
  }
}

// Sets the order again when the sheet is shown.
class TabOrderKeeper : public QObject {
 public:
  // As a child of the sheet it is destroyed with it. The object name is what lets
  // SetTabOrderOfSheet find it, so each sheet gets only one keeper.
  explicit TabOrderKeeper(QWidget* sheet) : QObject(sheet) {
    setObjectName(kName);
    sheet->installEventFilter(this);
  }
  static constexpr const char* kName = "tabOrderKeeper";
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* sheet = static_cast<QWidget*>(watched);
      // After the layouts have placed the fields.
      QTimer::singleShot(0, sheet, [sheet] { SetTabOrderByPosition(sheet); });
    }
    // Returns false so the Show event still reaches the sheet.
    return false;
  }
};

}  // namespace

void SetTabOrderByPosition(QWidget* parent) {
  if (!parent) return;
  std::vector<QWidget*> stops;
  CollectByPosition(parent, stops);
  // Links each stop to the next; with fewer than two stops nothing is set, and the last stop is
  // not linked back to the first.
  for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void SetTabOrderOfSheet(QWidget* sheet) {
  if (!sheet) return;
  // Only the sheet's direct children are searched by the keeper's name, so repeated calls never
  // stack keepers.
  if (!sheet->findChild<QObject*>(TabOrderKeeper::kName, Qt::FindDirectChildrenOnly)) new TabOrderKeeper(sheet);
  SetTabOrderByPosition(sheet);
}

SingleInstance::SingleInstance(QString folder) {
  // Falls back first to the runtime folder, then to the temp folder when the platform has none.
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  path_ = QDir(folder).filePath(QString(kApplicationTitle) + ".lock");
}

bool SingleInstance::Check(UserDialogs& dialogs, QWidget* splash) {
  // Each call makes a new lock file object, which replaces any earlier one held by lock_.
  lock_ = std::make_unique<QLockFile>(path_);
  lock_->setStaleLockTime(0);  // a lock of a copy that died is taken over
  // Waits up to 100 ms for the lock. On failure lock_ is emptied and the splash is hidden so that
  // it cannot cover the message.
  if (lock_->tryLock(100)) return true;
  lock_.reset();
  if (splash) splash->hide();
  dialogs.Show(DialogKind::Information,
               std::string("You can only have one instance of ") + kApplicationTitle + " running at one time.",
               DialogButtons::Ok);
  return false;
}

}  // namespace wb::ui
