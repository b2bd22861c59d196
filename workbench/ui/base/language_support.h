// The workbench's translation hook: texts of windows, controls, actions and
// menu items pass through a table of text pairs before they are shown. The
// table is empty and the language is "english", so every text is shown as
// designed.
#pragma once

#include <QString>

#include <vector>

class QWidget;

namespace wb::ui {

struct Translation {
  QString SourceText;
  QString TranslatedText;
};

// The table (empty in this system); tests may fill it.
std::vector<Translation>& Translations();

// The first entry whose source equals the text exactly and whose
// translation is not empty; the text itself without one.
QString Translate(const QString& text);
QString GetCurrentLanguage();  // "english"

// The window's caption, then the texts of its own widgets, actions and menus
// (not those of frames inside it).
void TranslateForm(QWidget* window);
// TranslateForm of every top-level window of the application, tool bars
// included.
void TranslateApplication();

}  // namespace wb::ui
