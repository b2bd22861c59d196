// The translation hook.

#include "workbench/ui/base/language_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

namespace wb::ui {

std::vector<Translation>& Translations() {
  static std::vector<Translation> table;
  return table;
}

// The scan follows table order, so with duplicate sources the first entry with a non-empty
// translation wins: after {"Save", ""} and {"Save", "Sichern"}, "Save" gives "Sichern". An entry
// with an empty translation is skipped rather than blanking the text.
QString Translate(const QString& text) {
  for (const Translation& t : Translations())
    if (t.SourceText == text && !t.TranslatedText.isEmpty()) return t.TranslatedText;
  return text;
}

QString GetCurrentLanguage() { return "english"; }

namespace {

// The tool tip goes through the same table as the text, so one entry translates both when they are
// equal.
void TranslateAction(QAction* a) {
  a->setText(Translate(a->text()));
  a->setToolTip(Translate(a->toolTip()));
}

// The window's direct children and those of plain containers, but not the
// inside of a frame: a frame is a widget whose objectName begins with
// "frame".
void TranslateChildren(QWidget* w) {
  for (QObject* o : w->children()) {
    if (auto* a = qobject_cast<QAction*>(o)) {
      TranslateAction(a);
      continue;
    }
    auto* c = qobject_cast<QWidget*>(o);
    if (!c) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(c)) b->setText(Translate(b->text()));
    else if (auto* l = qobject_cast<QLabel*>(c)) l->setText(Translate(l->text()));
    else if (auto* g = qobject_cast<QGroupBox*>(c)) g->setTitle(Translate(g->title()));
    else if (auto* m = qobject_cast<QMenu*>(c)) m->setTitle(Translate(m->title()));
    // A frame's own text has already been translated above; only its children are skipped, and the
    // recursion stops there.
    if (!c->objectName().startsWith("frame")) TranslateChildren(c);
  }
}

}  // namespace

void TranslateForm(QWidget* window) {
  if (!window) return;
  // The caption first, then the children, whose walk does not cover the window itself.
  window->setWindowTitle(Translate(window->windowTitle()));
  TranslateChildren(window);
}

void TranslateApplication() {
  for (QWidget* w : QApplication::topLevelWidgets()) TranslateForm(w);
}

}  // namespace wb::ui
