#include "workbench/ui/inputs/variable_frame.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "workbench/base/errors.h"
#include "workbench/base/user_dialogs.h"
#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/project.h"
#include "workbench/ui/base/bgr_color.h"
#include "workbench/ui/inputs/date_box.h"

namespace wb::ui {

namespace {

// Day 0 of the workbench's dates: a date field holds whole days since then.
const QDate kDayZero(1899, 12, 30);
// The width of the editors; a look-up box widens to its longest name.
constexpr int kValueWidth = 100;

bool SameText(const std::string& a, const char* b) { return QString::fromStdString(a).compare(b, Qt::CaseInsensitive) == 0; }

// Numbers are shown and read with a full stop as decimal separator and no
// thousands separators, whatever the user's locale: "0,012" is no number
// (a German reader would mean 0.012, a C reader 12).
const QLocale& NumberLocale() {
  static const QLocale c = [] {
    QLocale l = QLocale::c();
    l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return l;
  }();
  return c;
}

}  // namespace

QString FloatText(double v) {
  if (std::isinf(v)) return v < 0 ? "-oo" : "+oo";
  return QString::number(v, 'g', 15);
}

// ---------------------------------------------------------------- group frame

SubTopicFrame::SubTopicFrame(TopicType type, const QString& title, QWidget* parent)
    : QFrame(parent), type_(type) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(4);
  auto* top = new QWidget(this);
  top->setObjectName("pnlTop");
  top->setFixedHeight(24);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(4, 0, 4, 0);
  auto* label = new QLabel(title, top);
  label->setObjectName("lblTitle");
  QFont f("Trebuchet MS");
  f.setPixelSize(19);
  f.setBold(true);
  f.setUnderline(true);
  label->setFont(f);
  label->setForegroundRole(QPalette::Dark);
  label->setToolTip(title);
  topLayout->addWidget(label);
  layout_->addWidget(top);
}

void SubTopicFrame::AddFrame(QWidget* frame) {
  layout_->addWidget(frame);
  ++count_;
}

// ------------------------------------------------------------- variable frame

VariableFrame::VariableFrame(DataModule& dm, UiServices services, QWidget* parent)
    : QFrame(parent), dm_(&dm), services_(services) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(9, 0, 0, 0);
  row->setSpacing(0);
  lblTitle_ = new QLabel(this);
  lblTitle_->setObjectName("lblTitle");
  lblTitle_->setFixedWidth(kTitleWidth);
  btnHelp_ = new QToolButton(this);
  btnHelp_->setObjectName("btnHelp");
  btnHelp_->setText("?");
  btnHelp_->setAutoRaise(true);
  btnHelp_->setFixedSize(27, 24);
  btnHelp_->setFocusPolicy(Qt::NoFocus);  // a click shows the hint; the tab key passes it
  edtValue_ = new QLineEdit(this);
  edtValue_->setObjectName("edtValue");
  edtLookup_ = new QComboBox(this);
  edtLookup_->setObjectName("edtLookup");
  edtLookup_->setPlaceholderText("<select from list>");
  edtDate_ = new DateBox(this);
  edtDate_->setObjectName("edtDate");
  edtDate_->setMinimumDate(kDayZero);
  edtDate_->setSpecialValueText(" ");
  edtDate_->setCalendarPopup(true);
  edtDate_->setDisplayFormat(DateBox::FourDigitYearFormat(edtDate_->locale()));
  edtDate_->today = [this] { return services_.Today(); };
  edtDate_->refused = [this](const QString& typed) { DateRefused(typed); };
  lblChoice_ = new QLabel(this);
  lblChoice_->setObjectName("lblChoice");
  lblUnit_ = new QLabel(this);
  lblUnit_->setObjectName("lblUnit");
  for (QWidget* e : {static_cast<QWidget*>(edtValue_), static_cast<QWidget*>(edtLookup_),
                     static_cast<QWidget*>(edtDate_)}) {
    e->setFixedWidth(kValueWidth);
    // The value of a read-only row stays readable on the kind's colour: the
    // style's pale grey would nearly vanish on it.
    QPalette p = e->palette();
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(kReadOnlyText));
    e->setPalette(p);
  }
  row->addWidget(lblTitle_);
  row->addWidget(btnHelp_);
  row->addSpacing(1);
  row->addWidget(edtValue_);
  row->addWidget(edtLookup_);
  row->addWidget(edtDate_);
  row->addSpacing(4);
  row->addWidget(lblChoice_);
  row->addSpacing(4);
  row->addWidget(lblUnit_);
  row->addStretch(1);
  edtLookup_->hide();
  edtDate_->hide();

  edtValue_->installEventFilter(this);
  connect(btnHelp_, &QToolButton::clicked, this, [this] {
    QToolTip::showText(btnHelp_->mapToGlobal(QPoint(0, btnHelp_->height())), btnHelp_->toolTip(),
                       btnHelp_);
  });
  connect(edtLookup_, &QComboBox::activated, this, [this](int) { LookupChosen(); });
  // The box shows its date in one format throughout (the first day, which
  // stands for no date, blank): a typed or picked date shows as it is read.
  connect(edtDate_, &QDateEdit::editingFinished, this, [this] { DateExit(); });
}

VariableFrame::~VariableFrame() = default;

ItemQuery& VariableFrame::Dataset() { return *dataset_; }
std::string VariableFrame::FieldName() const { return variable_ ? variable_->Name : std::string(); }

TopicType VariableFrame::GroupType() const {
  for (QObject* p = parent(); p; p = p->parent())
    if (auto* g = qobject_cast<SubTopicFrame*>(p)) return g->Type();
  return TopicType::None;
}

void VariableFrame::ShowWarning(const std::string& text) {
  if (services_.dialogs) services_.dialogs->Show(DialogKind::Warning, text);
}

void VariableFrame::Detach() {
  if (value_) {
    // The value may already be gone with its project; only forget it.
    value_ = nullptr;
  }
  variable_ = nullptr;
  project_ = nullptr;
  dataset_ = nullptr;
  list_ = nullptr;
  setEnabled(false);
}

void VariableFrame::LoadVariable(Variable* variable) {
  variable_ = variable;
  dataset_ = nullptr;
  list_ = nullptr;
  kind_ = kVariable;
  setEnabled(true);
  if (!variable) return;
  try {
    lblTitle_->setText(QString::fromStdString(variable->Label));
    lblUnit_->setText(QString::fromStdString(variable->Units));
    TopicType source = GroupType();
    if (variable->Topic == VariableTopic::PE) source = TopicType::PE;
    if (variable->Topic == VariableTopic::AP) source = TopicType::AP;
    ItemQuery* q = dm_->GetDatasource(source);
    if (!q) throw WorkbenchError("no item query");
    if (!q->Active()) q->Open();
    if (!q->HasField(variable->Name)) {
      ShowWarning("Variable \"" + variable->Name + "\" not present in scenario table \"" + q->Table() + "\".");
      SetBackground(edtValue_, kMissingColumnColor);
      edtValue_->show();
      edtLookup_->hide();
      edtDate_->hide();
      btnHelp_->setToolTip(MakeHint());
      return;
    }
    dataset_ = q;
    edtValue_->setReadOnly(false);
    edtValue_->setFocusPolicy(Qt::StrongFocus);
    if (variable->HasLookup) {
      edtValue_->hide();
      edtDate_->hide();
      edtLookup_->show();
      if (SameText(variable->Lookup, "crops"))
        list_ = &dm_->LookupCropQuery();
      else if (SameText(variable->Lookup, "LKP_APPLICATION_METHOD"))
        list_ = &dm_->LookupApplicationMethodQuery();
      else
        throw WorkbenchError("unknown look-up table " + variable->Lookup);
      if (!list_->Active()) list_->Open();
      edtLookup_->clear();
      for (int r = 0; r < list_->RecordCount(); ++r) {
        list_->MoveTo(r);
        edtLookup_->addItem(QString::fromStdString(list_->Field("name").AsString()),
                            QVariant::fromValue<qlonglong>(list_->KeyValue()));
      }
      list_->First();
      // Wide enough for its longest name. The size hint measures every
      // name; the box's drop-down list is built only when it first opens
      // (a box adjusting itself to its contents would build it for every
      // name added, for every look-up frame, as the window starts).
      edtLookup_->setFixedWidth(std::max(kValueWidth, edtLookup_->sizeHint().width()));
    } else if (variable->IsDate) {
      edtValue_->hide();
      edtLookup_->hide();
      edtDate_->show();
    } else {
      edtLookup_->hide();
      edtDate_->hide();
      edtValue_->show();
      if (variable->HasConstant()) {
        kind_ = kConstant;
        edtValue_->setReadOnly(true);
        edtValue_->setFocusPolicy(Qt::NoFocus);
        SetBackground(edtValue_, kConstantColor);
      } else if (variable->HasDefault()) {
        kind_ = kDefault;
        SetBackground(edtValue_, kDefaultColor);
      }
    }
    lblChoice_->setText(variable->ChoiceID == static_cast<std::int32_t>(kMissing)
                            ? QString()
                            : QString("(%1)").arg(variable->ChoiceID));
    Refresh();
    btnHelp_->setToolTip(MakeHint());
  } catch (const std::exception&) {
    dataset_ = nullptr;
    if (services_.dialogs)
      services_.dialogs->Show(DialogKind::Error,
                              "Error in \"TframeVariableData.LoadVariable(AVariable : TVariable)\" for var \"" +
                                  variable->Label + "\"");
  }
}

void VariableFrame::BindValue(VariableValue* value) {
  value_ = value;
  if (value) {
    bool known = false;
    for (BoundEdit* e : value->BoundEdits()) known = known || e == this;
    if (!known) value->BindEdit(this);
  }
  btnHelp_->setToolTip(MakeHint());
}

QString VariableFrame::RangeText() const {
  if (!variable_) return "unrestricted";
  return QString::fromStdString(variable_->RangeText([](double v) { return FloatText(v).toStdString(); }));
}

QString VariableFrame::MakeHint() const {
  if (!variable_) return {};
  const QString s = "\n\r";
  static const char* kKinds[] = {"variable", "constant", "variable (default value)"};
  QString constant = "-";
  if (variable_->HasConstant())
    constant = "constant: " + FloatText(variable_->Constant);
  else if (variable_->HasDefault())
    constant = "default: " + FloatText(variable_->DefaultValue);
  QString hint = QString("%1 %2 name: %3 %4 descr: %5 %6 unit: [%7] %8 range: [%9] %10 %11")
                     .arg(kKinds[kind_], s, QString::fromStdString(variable_->Name), s,
                          QString::fromStdString(variable_->Descr), s,
                          QString::fromStdString(variable_->Units), s, RangeText())
                     .arg(s, constant);
  // A value that is not given is said to be so, not shown as its marker.
  if (value_)
    hint += QString("%1 value: %2").arg(s, value_->Value() == kMissing ? QString("no value given")
                                                                       : ValueText(value_->Value()));
  return hint;
}

QString VariableFrame::NumberText(double number) const {
  const int digits = !variable_ || variable_->Precision == 255 ? 15 : variable_->Precision;
  return NumberLocale().toString(number, 'g', digits);
}

QString VariableFrame::ValueText(double number) const {
  // A date as the date box shows it; a day number the box cannot show (no
  // date) as the number it is.
  if (variable_ && variable_->IsDate && number != kMissing && number >= 1.0) {
    const QDate date = kDayZero.addDays(static_cast<qint64>(std::floor(number)));
    return edtDate_->locale().toString(date, edtDate_->displayFormat());
  }
  return NumberText(number);
}

std::uint32_t VariableFrame::StateColor(bool defined) const {
  if (defined) return kWindowColor;
  if (variable_->ChoiceID > 0) return kChoiceGroupColor;
  if (variable_->OptionID > 0) return kOptionalColor;
  return kRequiredColor;
}

void VariableFrame::Refresh() {
  if (!dataset_ || !variable_) return;
  FieldValue field;
  // A reference row, or any row of a database that cannot be written.
  bool readOnly = dataset_->Db() && dataset_->Db()->IsReadOnly();
  try {
    if (dataset_->RecNo() >= 0) {
      field = dataset_->Field(variable_->Name);
      if (dataset_->HasField("readonly")) readOnly = readOnly || dataset_->Field("readonly").AsBool();
    }
  } catch (const std::exception&) {
    field = FieldValue();
  }
  edtValue_->setEnabled(!readOnly);
  edtLookup_->setEnabled(!readOnly);
  edtDate_->setEnabled(!readOnly);
  double number = kMissing;
  try {
    if (!field.IsNull()) number = field.AsDouble();
  } catch (const std::exception&) {
    field = FieldValue();
  }
  // The box shows the value the calculations use: a reference row, or a
  // database that cannot be written, keeps its field empty while the value
  // holds the default or the constant.
  bool defined = !field.IsNull();
  if (value_) {
    number = value_->Value();
    defined = value_->Defined();
  }
  const bool empty = number == kMissing;
  if (variable_->HasLookup) {
    if (empty) {
      edtLookup_->setCurrentIndex(-1);
      SetBackground(edtLookup_, kEmptyColor);
    } else {
      edtLookup_->setCurrentIndex(
          edtLookup_->findData(QVariant::fromValue<qlonglong>(static_cast<qlonglong>(std::llround(number)))));
      SetBackground(edtLookup_, kWindowColor);
    }
  } else if (variable_->IsDate) {
    const QSignalBlocker block(edtDate_);
    edtDate_->setDisplayFormat(DateBox::FourDigitYearFormat(edtDate_->locale()));
    // Day 0 (the box's first day) shows blank.
    const qint64 days = empty ? 0 : static_cast<qint64>(std::floor(number));
    edtDate_->setDate(days > 0 ? kDayZero.addDays(days) : kDayZero);
    SetBackground(edtDate_, empty ? kEmptyColor : kWindowColor);
  } else {
    shown_ = empty ? QString() : NumberText(number);
    edtValue_->setText(shown_);
    // A long value shows its beginning while the user is elsewhere.
    if (!edtValue_->hasFocus()) edtValue_->setCursorPosition(0);
    if (kind_ == kVariable) SetBackground(edtValue_, StateColor(defined));
  }
}

int VariableFrame::TitleWidthNeeded() const {
  return std::max(kTitleWidth, lblTitle_->fontMetrics().horizontalAdvance(lblTitle_->text()) + 4);
}

void VariableFrame::SetTitleWidth(int width) { lblTitle_->setFixedWidth(width); }

void VariableFrame::SetColor(std::uint32_t bgr) {
  if (kind_ == kVariable) SetBackground(edtValue_, bgr);
}

void VariableFrame::ValueChanged(const VariableValue&) {
  Refresh();
  btnHelp_->setToolTip(MakeHint());
}

bool VariableFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtValue_) {
    if (event->type() == QEvent::FocusOut) {
      ValueExit();
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ValueExit();
        return true;
      }
    }
  }
  return QFrame::eventFilter(watched, event);
}

bool VariableFrame::RowMayBeWritten() {
  if (!dataset_) return false;
  Database* db = dataset_->Db();
  try {
    return !db || db->MayWrite();
  } catch (const DatabaseError&) {
    return false;  // held by another program: nothing can be written now
  }
}

void VariableFrame::RunRules() {
  // The rules write what they derive into the row. Into a database that
  // cannot be written (its file write-protected since it was opened, which
  // the asking turns the boxes read-only for) they would only be refused,
  // each in words, for values nobody typed: they run once it can be.
  if (!project_ || !variable_ || !RowMayBeWritten()) return;
  project_->CheckExceptions(variable_->Name);
}

bool VariableFrame::CheckRange(double value, bool empty) {
  const bool inside = variable_->InRange(value);
  const bool whole = !variable_->WholeNumbers() || value == std::trunc(value);
  const bool ok = empty || variable_->HasConstant() || (inside && whole);
  if (!ok) {
    ShowWarning("Variable \"" + variable_->Label + "\" " + (inside ? "takes whole numbers only" : "out of range") +
                ".\r\nAllowed range: " + RangeText().toStdString());
    edtValue_->setFocus();
  }
  RunRules();
  return ok;
}

void VariableFrame::ValueExit() {
  if (in_exit_ || !variable_ || !dataset_ || kind_ == kConstant) return;
  in_exit_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{in_exit_};
  try {
    if (!value_) {
      if (services_.dialogs)
        services_.dialogs->Show(DialogKind::Error,
                                "System Error: MyVariableValue not defined (in edtValueExit)");
      return;
    }
    const QString text = edtValue_->text().trimmed();
    if (!text.isEmpty() && text == shown_) {
      // The value shown (perhaps to fewer digits than stored) stays as it is.
      RunRules();
      return;
    }
    bool empty = text.isEmpty();
    double v = kMissing;
    if (!empty) {
      bool ok = false;
      v = NumberLocale().toDouble(text, &ok);
      if (!ok || !std::isfinite(v)) {
        ShowWarning("Variable \"" + variable_->Label + "\": '" + text.toStdString() +
                    "' is not a number.\r\nType digits with a full stop as decimal separator, for example 0.012.");
        Refresh();
        edtValue_->setFocus();
        return;
      }
      if (v == kMissing) empty = true;
    }
    if (!CheckRange(v, empty)) {
      // The value is refused: the row keeps the value it had.
      Refresh();
      edtValue_->selectAll();
      return;
    }
    const FieldValue& field = dataset_->Field(variable_->Name);
    const bool same = !empty && !field.IsNull() && field.AsDouble() == v && value_->Value() == v;
    if (!same) {
      value_->StoreValue(empty ? kMissing : v);
      Refresh();
      btnHelp_->setToolTip(MakeHint());
    }
    RunRules();
  } catch (const std::exception& e) {
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what());
  }
}

void VariableFrame::LookupChosen() {
  if (!value_ || !variable_) return;
  try {
    const int i = edtLookup_->currentIndex();
    value_->StoreValue(i < 0 ? kMissing : static_cast<double>(edtLookup_->itemData(i).toLongLong()));
    btnHelp_->setToolTip(MakeHint());
  } catch (const std::exception& e) {
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what());
  }
}

void VariableFrame::DateRefused(const QString& typed) {
  const QString example = edtDate_->locale().toString(QDate(2001, 4, 15), edtDate_->displayFormat());
  // The parts named in the order the box reads them.
  std::vector<std::string> parts;
  for (QChar role : edtDate_->SectionOrder())
    parts.push_back(role == u'd' ? "the day" : role == u'M' ? "the month" : "the year");
  ShowWarning("Variable \"" + (variable_ ? variable_->Label : std::string()) + "\": '" +
              typed.trimmed().toStdString() + "' is not a date.\r\nType " + parts[0] + ", " + parts[1] + " and " +
              parts[2] + " (" + edtDate_->displayFormat().toStdString() + "), for example " +
              example.toStdString() + ".");
}

void VariableFrame::DateExit() {
  if (!value_ || !variable_) return;
  try {
    const qint64 days = kDayZero.daysTo(edtDate_->date());
    value_->StoreValue(days > 0 ? static_cast<double>(days) : kMissing);
    Refresh();
    btnHelp_->setToolTip(MakeHint());
  } catch (const std::exception& e) {
    if (services_.dialogs) services_.dialogs->Show(DialogKind::Error, e.what());
  }
}

}  // namespace wb::ui
