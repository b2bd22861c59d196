// Small routines of the window: version texts, text and number helpers,
// date-time stamps, a line of a text file, deleting files by mask, opening a
// document, duplicating the current row of an item table, controls found by
// name, and the single-instance check.
#pragma once

#include <QDateTime>
#include <QLockFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace wb {
class ItemQuery;
class UserDialogs;
}  // namespace wb

namespace wb::ui {

struct UiServices;

// The application's title; it also names the single-instance lock.
inline constexpr const char* kApplicationTitle = "Morvel2014";

QString GetProgramVersion();  // "1.1.1.1.1"

// The characters from `start` (1-based; below 1 counts as 1), at most `count`.
QString MidString(const QString& text, std::uint16_t start, std::uint16_t count);
QString LeftString(const QString& text, std::uint16_t count);
QString RightString(const QString& text, std::uint16_t count);
// True when nothing but blanks and control characters.
bool IsBlank(const QString& text);
// The number's decimal text with "0" put in front up to `width` characters.
QString ZeroPad(long long number, int width);
// ":", "/", "*", "\", "?", ">", "<", "|", "&" and '"' replaced.
QString ReplaceInvalidFileNameChars(QString text, const QString& replacement);
// A short text of a number with `digits` (1 to 16) significant digits;
// std::invalid_argument "GetSignificantDigits: A number of significant
// digits out of range" otherwise.
QString GetSignificantDigits(int digits, double value);
// "999 bytes", "0.97KB", "1.5MB", "2.0GB".
QString FileSizeText(std::uint32_t bytes);
// FileSizeText of a file; "[unable to determine]" when it is no file.
QString GetFileSizeText(const QString& file);

// yyyymmdd_hhmmss.
QString DateTimeStamp(const QDateTime& when);

// Line `line` (1-based) of a text file, trimmed. std::runtime_error
// "Function GetLineFromTexFile: File %s does not exist!" or "Function
// GetLineFromTexFile: Line %d not present in file %s!".
QString GetLineFromTexFile(const QString& file, int line);
// Deletes the files of `folder` matching `mask` ("*.met"); what cannot be
// deleted is passed over.
void DeleteFilesByMask(const QString& folder, const QString& mask);

// Opens a file, folder or http(s) address; nothing for an empty text.
void OpenDocument(const UiServices& services, const QString& fileOrAddress);

// Appends a copy of the current row and posts it: the fields named in
// `excluded` ("|id|", compared in upper case) stay empty, the field "name"
// becomes `prefix` + " " + the name, or that with " (2)", " (3)", ... when
// the table holds the name already. The copy becomes the current row.
void DuplicateCurrentRecord(ItemQuery& query, const std::string& excluded, const std::string& prefix);

// Sets the visibility of every widget below `parent` (and itself) whose
// objectName equals `name` without regard to case.
void SetControlVisibleByName(QWidget* parent, const QString& name, bool visible);

// Gives the child widgets of `parent` a tab order by position (top edge,
// then left edge; equal positions keep their order), each followed by its
// own children in the same order: the key moves through the fields as they
// stand on screen. A field's own parts (those of a combo box, the pages of
// a tab widget) keep their order.
void SetTabOrderByPosition(QWidget* parent);
// The tab order by position of a page, set now and again whenever the page
// is shown (its fields have their places then).
void SetTabOrderOfSheet(QWidget* sheet);

// Lets one running copy of the workbench go on: holds a lock file named
// after the title in `folder` (the runtime folder when empty) for the life
// of the object.
class SingleInstance {
 public:
  explicit SingleInstance(QString folder = {});
  // True when this copy holds the lock. Otherwise shows "You can only have
  // one instance of Morvel2014 running at one time." and gives false.
  bool Check(UserDialogs& dialogs, QWidget* splash = nullptr);
  QString LockPath() const { return path_; }

 private:
  QString path_;
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace wb::ui
