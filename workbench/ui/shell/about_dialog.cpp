// The About box.

#include "workbench/ui/shell/about_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>

#include "workbench/ui/base/language_support.h"
#include "workbench/ui/base/utilities.h"
#include "workbench/ui/shell/splash_window.h"

namespace wb::ui {

namespace {

constexpr const char* kLinks[] = {"https://www.morvel-workbench.org/", "https://www.morvel-workbench.org/makers/",
                                  "https://www.morvel-workbench.org/dreska/",
                                  "https://www.morvel-workbench.org/documentation/"};

// A label that opens its own caption as a link when clicked.
class UrlLabel : public QLabel {
 public:
  // The caption is the address itself. Clicking passes that text to OpenDocument.
  UrlLabel(const QString& url, UiServices services, QWidget* parent) : QLabel(url, parent), services_(services) {
    setCursor(Qt::PointingHandCursor);
    setStyleSheet("color: #0066cc; text-decoration: underline;");
  }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    // Any mouse button release opens the link, wherever it lands on the label.
    OpenDocument(services_, text());
  }

 private:
  UiServices services_;
};

QPlainTextEdit* Memo(QWidget* parent, const QString& name, const QString& text, bool readOnly) {
  auto* m = new QPlainTextEdit(text, parent);
  m->setObjectName(name);
  m->setReadOnly(readOnly);
  // The vertical scroll bar is always shown, even when the text fits.
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return m;
}

void FillFrom(QPlainTextEdit* memo, const QString& file) {
  QFile f(file);
  // If the file is missing or cannot be opened, the memo keeps the default text it was built with.
  if (!f.exists() || !f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  // The whole file replaces the memo's text in one go.
  memo->setPlainText(QTextStream(&f).readAll());
}

// A clickable picture that shows the splash window.
class Picture : public QLabel {
 public:
  explicit Picture(QWidget* parent) : QLabel(parent) {
    setObjectName("Image2");
    setPixmap(WorkbenchPicture(200, 100));
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    // The splash window runs modally over this dialog's window until it is closed.
    SplashWindow splash(window());
    splash.exec();
  }
};

}  // namespace

AboutDialog::AboutDialog(UiServices services, QWidget* parent, QString programFile)
    : QDialog(parent), services_(services) {
  // With no program given, the running executable supplies the date and the folder of the text
  // files.
  if (programFile.isEmpty()) programFile = QCoreApplication::applicationFilePath();
  const QString caption = "About MORVEL_Registration_Saravia_" + GetProgramVersion();
  setObjectName("frmAboutDialog");
  setWindowTitle(caption);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setMinimumWidth(600);
  auto* layout = new QVBoxLayout(this);
  auto* pages = new QTabWidget(this);
  pages->setObjectName("PageControl1");
  layout->addWidget(pages);

  auto* first = new QWidget(pages);
  first->setObjectName("tsAbout");
  auto* l = new QVBoxLayout(first);
  l->addWidget(new Picture(first));
  for (const char* link : kLinks) l->addWidget(new UrlLabel(link, services_, first));
  l->addWidget(new QLabel("Copyright (c) the MORVEL workbench makers. All rights reserved.", first));
  const QFileInfo program(programFile);
  auto* versionRow = new QHBoxLayout;
  versionRow->addWidget(new QLabel("GUI version", first));
  auto* version = new QLineEdit(first);
  version->setObjectName("edVersion");
  version->setReadOnly(true);
  // The program file carries no version resource on this platform.
  version->setText(QString());
  versionRow->addWidget(version);
  versionRow->addWidget(new QLabel("Build", first));
  auto* build = new QLineEdit(first);
  build->setObjectName("edBuild");
  build->setReadOnly(true);
  // The first placeholder is filled with an empty string, so the build field shows only the file's
  // last-modified date, in parentheses in the short locale format.
  if (program.exists())
    build->setText(QString("%1 (%2)").arg(QString(), QLocale().toString(program.lastModified().date(),
                                                                        QLocale::ShortFormat)));
  versionRow->addWidget(build);
  l->addLayout(versionRow);
  l->addStretch(1);
  pages->addTab(first, caption);

  auto* authors = Memo(pages, "memAuthors",
                       "The MORVEL workbench, the DRESKA surface-water fate model and the model-chain\n"
                       "postprocessors were written by the MORVEL workbench makers.\n",
                       false);
  pages->addTab(authors, "Authors");
  auto* versions = Memo(pages, "memVersions",
                        "Version info not found on disk\nSee https://www.morvel-workbench.org/versions/\n", false);
  pages->addTab(versions, "Software Versions");
  auto* licence = Memo(pages, "memLicense",
                       "Licence info not found on disk\nSee https://www.morvel-workbench.org/license/\n", true);
  pages->addTab(licence, "License");
  // On every tab change, the authors memo is shown only while it is the current tab.
  connect(pages, &QTabWidget::currentChanged, this,
          [pages, authors](int) { authors->setVisible(pages->currentWidget() == authors); });

  auto* ok = new QPushButton("&OK", this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);

  // The text files are loaded after translation and after the first tab is selected, so their
  // contents replace the memos' default texts.
  TranslateApplication();
  pages->setCurrentIndex(0);
  const QString folder = program.absolutePath();
  // Both files are looked up in the program's folder. If they are absent, the default texts stay.
  FillFrom(licence, QDir(folder).filePath("license.txt"));
  FillFrom(versions, QDir(folder).filePath("version.txt"));
}

}  // namespace wb::ui
