// The settings dialog.

#include "workbench/ui/shell/options_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "workbench/ui/base/language_support.h"
#include "workbench/ui/base/settings.h"

namespace wb::ui {

namespace {

// Rows with a negative id start a category; each later row falls under the last category. Id 3020
// has no case in OptionField, so its row starts unchecked and its check state is not stored.
constexpr AppOption kAppOptions[16] = {
    {-1, "Options"},
    {3010, "Load previously used input database on startup"},
    {3020, "Save PRA settings periodically to database"},
    {3030, "Use Application Scenario Batch file - Excel (template) or Access (Kelvo)"},
    {3040, "Advanced Mode"},
    {3050, "Edit scenarios"},
    {-1, "Calculations to run"},
    {1000, "Aquatic"},
    {1100, "Terrestrial"},
    {1200, "Bees"},
    {1300, "NTA"},
    {1400, "Birds"},
    {1500, "NTTP"},
    {1600, "Groundwater"},
    {1700, "Operator Indoor"},
    {1800, "Worker Indoor/Outdoor"},
};

// The setting behind an option row; null for a row without one.
bool* OptionField(Settings& s, int id) {
  // Each pointer points into the Settings object the dialog holds, so writes through it change the
  // caller's settings directly.
  switch (id) {
    case 3010: return &s.LoadPreviousDatabases;
    case 3030: return &s.UseApplicationScenarioBatchFile;
    case 3040: return &s.AdvancedMode;
    case 3050: return &s.EditScenarios;
    case 1000: return &s.RunAQ;
    case 1100: return &s.RunTE;
    case 1200: return &s.RunBEE;
    case 1300: return &s.RunNTA;
    case 1400: return &s.RunBIRD;
    case 1500: return &s.RunNTTP;
    case 1600: return &s.RunGW;
    case 1700: return &s.RunOI;
    case 1800: return &s.RunWIO;
    default: return nullptr;
  }
}

}  // namespace

OptionsDialog::OptionsDialog(Settings& settings, QWidget* parent) : QDialog(parent), settings_(&settings) {
  setObjectName("frmOptionsDialog");
  setWindowTitle("Morvel properties");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* pages = new QTabWidget(this);
  pages->setObjectName("PageControl1");
  auto* general = new QWidget(pages);
  general->setObjectName("tsGeneral");
  auto* gl = new QVBoxLayout(general);
  gl->addWidget(new QLabel("Settings", general));
  tree_ = new QTreeWidget(general);
  tree_->setObjectName("OptionTree");
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setItemsExpandable(false);  // no row collapses
  tree_->setIndentation(19);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gl->addWidget(tree_);
  pages->addTab(general, "General");
  layout->addWidget(pages);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton("&OK", this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("&Cancel", this);
  cancel->setObjectName("btnCancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Confirm runs before accept, so the settings are written only on OK; Cancel rejects and leaves
  // them as they were.
  connect(ok, &QPushButton::clicked, this, [this] {
    Confirm();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  pages->setCurrentIndex(0);
  // Confirm writes font_ back to the settings, so the font stays as loaded.
  font_ = QFont(settings.fontname, settings.fontsize);
  QTreeWidgetItem* category = nullptr;
  // Rows that come before any category are skipped, since category is still null.
  for (const AppOption& o : kAppOptions) {
    if (o.OptionId < 0) {
      category = new QTreeWidgetItem(tree_, {Translate(o.Caption)});
      category->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
      // Id 0 has no setting in OptionField, so Confirm's write for a category row does nothing.
      category->setData(0, Qt::UserRole, 0);
      // Enabled only: neither checkable nor selectable.
      category->setFlags(Qt::ItemIsEnabled);
    } else if (category) {
      category->setExpanded(true);
      auto* row = new QTreeWidgetItem(category, {Translate(o.Caption)});
      row->setData(0, Qt::UserRole, o.OptionId);
      row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
      row->setCheckState(0, GetOptionValue(o.OptionId) ? Qt::Checked : Qt::Unchecked);
    }
  }
  tree_->expandAll();
  tree_->scrollToTop();
  TranslateForm(this);
  // Every caption whole: the tree is as wide as its widest row.
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // Widest row plus both frame edges plus a scroll bar's width, so a vertical scroll bar never
  // covers a caption. For example, a widest row of 300 px, a frame of 1 px and a 16 px scroll bar
  // give 318 px.
  tree_->setMinimumWidth(static_cast<QAbstractItemView*>(tree_)->sizeHintForColumn(0) + 2 * tree_->frameWidth() +
                         style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

bool OptionsDialog::GetOptionValue(int id) const {
  const bool* f = OptionField(*settings_, id);
  // An id without a setting reads as false.
  return f && *f;
}

void OptionsDialog::SetOptionValue(int id, bool value) {
  if (bool* f = OptionField(*settings_, id)) *f = value;
}

void OptionsDialog::Confirm() {
  // The language is taken from the current language at the moment OK is pressed.
  settings_->Language = GetCurrentLanguage();
  settings_->fontname = font_.family();
  settings_->fontsize = font_.pointSize();
  // Every row in order; category rows carry the id 0 and no check box.
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    QTreeWidgetItem* row = *it;
    // Only checkable rows can count as checked, so category rows always pass false.
    const bool checked = (row->flags() & Qt::ItemIsUserCheckable) && row->checkState(0) == Qt::Checked;
    SetOptionValue(row->data(0, Qt::UserRole).toInt(), checked);
  }
}

}  // namespace wb::ui
