// The variable input frame on the shipped databases: the editor, colour and
// range text by kind of variable; refused values; empty numbers and blank
// dates; look-ups; the derived-input rules after an edit; a value that a
// full disk refuses.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <filesystem>
#include <vector>

#include "tests/support/small_disk.h"
#include "tests/window/project_fixture.h"
#include "workbench/ui/base/bgr_color.h"
#include "workbench/ui/inputs/variable_frame.h"

namespace {

using wb::TopicType;
using wb::ui::Background;
using wb::ui::SubTopicFrame;
using wb::ui::VariableFrame;

class VariableFrameTest : public wintest::ProjectFixture {
 protected:
  // The topic of the second project that holds the variable's value.
  wb::Topic& TopicOf(const wb::Variable& v, TopicType group) {
    if (v.Topic == wb::VariableTopic::PE) return Second().Pesticide();
    if (v.Topic == wb::VariableTopic::AP) return Second().Application();
    return Second().GetAssessment(group)->Scenario();
  }
  // Loads the item of the row into the second project, then builds a frame
  // of the variable in a group of the goal and binds the project's value.
  VariableFrame* Frame(const char* name, TopicType group, int rowId) {
    wb::Variable& v = Var(name);
    const TopicType item = v.Topic == wb::VariableTopic::PE   ? TopicType::PE
                           : v.Topic == wb::VariableTopic::AP ? TopicType::AP
                                                              : group;
    TopicOf(v, group).LoadFromDataset(Row(item, rowId));
    auto* g = new SubTopicFrame(group, "group", &host);
    auto* f = new VariableFrame(*dm, Services(), g);
    f->setObjectName(QString("frameVariable_") + name);
    g->AddFrame(f);
    f->LoadVariable(&v);
    f->SetProject(&Second());
    f->BindValue(TopicOf(v, group).Find(name));
    return f;
  }
  static QLineEdit* Edit(VariableFrame* f) { return f->findChild<QLineEdit*>("edtValue"); }
  static void Type(VariableFrame* f, const QString& text) {
    QLineEdit* e = Edit(f);
    e->selectAll();
    if (text.isEmpty())
      QTest::keyClick(e, Qt::Key_Delete);
    else
      QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
  }
  wb::FieldValue Field(TopicType t, const char* name) { return dm->GetDatasource(t)->Field(name); }

  QWidget host;
};

struct FrameCase {
  const char* title;
  const char* variable;
  TopicType group;
  int row;
  const char* editor;  // the one visible editor
  int kind;
  std::uint32_t color;  // of the visible editor
  const char* range;
  std::function<void(wb::Variable&)> change = {};
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.title; }

class FrameTable : public VariableFrameTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTable, EditorKindColourAndRange) {
  const FrameCase& c = GetParam();
  if (c.change) c.change(Var(c.variable));
  VariableFrame* f = Frame(c.variable, c.group, c.row);
  EXPECT_TRUE(ui.dialogs.shown.empty()) << ui.dialogs.shown.front().text;
  for (const char* e : {"edtValue", "edtLookup", "edtDate"})
    EXPECT_EQ(!f->findChild<QWidget*>(e)->isHidden(), std::string(e) == c.editor) << e;
  EXPECT_EQ(f->Kind(), c.kind);
  EXPECT_EQ(Background(f->findChild<QWidget*>(c.editor)), c.color);
  EXPECT_EQ(f->RangeText().toStdString(), c.range);
  EXPECT_EQ(f->findChild<QLabel*>("lblTitle")->text().toStdString(), Var(c.variable).Label);
  EXPECT_TRUE(f->findChild<QToolButton*>("btnHelp")->toolTip().contains(QString("range: [") + c.range + "]"));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTable,
    ::testing::Values(
        FrameCase{"RequiredWithoutValue", "DT50_WATER", TopicType::AQ, 5, "edtValue", 0, wb::kRequiredColor,
                  "0.01 - 1000000"},
        FrameCase{"RequiredWithValue", "DT50_WATER", TopicType::AQ, 2, "edtValue", 0, wb::kWindowColor,
                  "0.01 - 1000000"},
        FrameCase{"OpenAbove", "SF_F_A", TopicType::AQ, 2, "edtValue", 2, 0x93CAB1u, "1 - +oo"},
        FrameCase{"ChoiceGroupWithoutValue", "KOM", TopicType::AQ, 5, "edtValue", 0, wb::kChoiceGroupColor,
                  "0 - 10000000"},
        FrameCase{"OptionalWithoutValue", "EC50_M", TopicType::AQ, 5, "edtValue", 0, wb::kOptionalColor,
                  "0 (excluded) - +oo"},
        FrameCase{"Default", "T", TopicType::AQ, 1, "edtValue", 2, 0x93CAB1u, "273.15 - 313.15"},
        FrameCase{"Constant", "MMOL", TopicType::AQ, 2, "edtValue", 1, 0xCFB78Fu, "1 - 10000",
                  [](wb::Variable& v) { v.Constant = 250; }},
        FrameCase{"LookupWithValue", "AM_ID", TopicType::AQ, 2, "edtLookup", 0, wb::kWindowColor, "1 - 2"},
        FrameCase{"DateWithValue", "AP_STARTDATE", TopicType::AQ, 2, "edtDate", 0, wb::kWindowColor,
                  "1 - 2958465"},
        FrameCase{"Unrestricted", "EC50_M", TopicType::AQ, 2, "edtValue", 0, wb::kWindowColor, "unrestricted",
                  [](wb::Variable& v) {
                    v.RangeMin = -std::numeric_limits<double>::infinity();
                    v.RangeMinExcluded = false;
                  }},
        FrameCase{"BoundedBothSides", "N", TopicType::AQ, 2, "edtValue", 0, wb::kWindowColor, "1 - 20"}),
    [](const ::testing::TestParamInfo<FrameCase>& i) { return std::string(i.param.title); });

TEST_F(VariableFrameTest, ConstantIsReadOnlyOutOfTabOrderAndNamedSoInItsHint) {
  Var("MMOL").Constant = 250;
  VariableFrame* f = Frame("MMOL", TopicType::AQ, 2);
  EXPECT_TRUE(Edit(f)->isReadOnly());
  EXPECT_EQ(Edit(f)->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(f->MakeHint().startsWith("constant \n\r name: MMOL"));
  EXPECT_TRUE(f->MakeHint().contains("constant: 250"));
}

TEST_F(VariableFrameTest, ValueOutsideItsRangeIsRefusedAndTheOldValueStays) {
  VariableFrame* f = Frame("N", TopicType::AQ, 2);
  Type(f, "25");
  EXPECT_TRUE(ui.dialogs.Saw("Variable \"Number of applications\" out of range.\r\nAllowed range: 1 - 20"));
  EXPECT_EQ(Field(TopicType::AP, "N").AsDouble(), 3.0);
  EXPECT_EQ(Second().Application().GetValue("N"), 3.0);
  EXPECT_EQ(Edit(f)->text(), "3");
  // A value inside the range is stored into the row.
  ui.dialogs.shown.clear();
  Type(f, "4");
  EXPECT_TRUE(ui.dialogs.shown.empty());
  EXPECT_EQ(Field(TopicType::AP, "N").AsDouble(), 4.0);
  EXPECT_EQ(Second().Application().GetValue("N"), 4.0);
}

// Values the calculations cannot use are refused with the variable's name;
// the row keeps its value.
struct RefusedCase {
  const char* title;
  const char* variable;
  TopicType item;  // the item table of the row
  int row;
  const char* typed;
  const char* warning;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.title; }
class RefusedValues : public VariableFrameTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedValues, AreNamedAndNotStored) {
  const RefusedCase& c = GetParam();
  VariableFrame* f = Frame(c.variable, TopicType::AQ, c.row);
  const wb::FieldValue before = Field(c.item, c.variable);
  const QString shown = Edit(f)->text();
  Type(f, c.typed);
  EXPECT_TRUE(ui.dialogs.Saw(c.warning)) << (ui.dialogs.shown.empty() ? "" : ui.dialogs.shown.front().text);
  EXPECT_EQ(Field(c.item, c.variable).IsNull(), before.IsNull());
  if (!before.IsNull()) {
    EXPECT_EQ(Field(c.item, c.variable).AsDouble(), before.AsDouble());
  }
  EXPECT_EQ(Edit(f)->text(), shown);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RefusedValues,
    ::testing::Values(
        RefusedCase{"CountNotWhole", "N", TopicType::AP, 2, "2.5",
                    "Variable \"Number of applications\" takes whole numbers only.\r\nAllowed range: 1 - 20"},
        RefusedCase{"FlagBetweenItsStates", "HERBICIDE", TopicType::PE, 2, "0.5",
                    "Variable \"Herbicide\" takes whole numbers only.\r\nAllowed range: 0 - 1"},
        RefusedCase{"NoHalfLife", "DT50_WATER", TopicType::PE, 2, "0",
                    "Variable \"DT50 water\" out of range.\r\nAllowed range: 0.01 - 1000000"},
        RefusedCase{"NoSafetyFactor", "SF_F_A", TopicType::AQ, 2, "0",
                    "Variable \"Safety factor fish acute\" out of range.\r\nAllowed range: 1 - +oo"},
        RefusedCase{"RateOfNoUse", "AR", TopicType::AP, 2, "50000",
                    "Variable \"Application rate\" out of range.\r\nAllowed range: 0.0001 - 99.999"},
        RefusedCase{"Infinity", "KOM", TopicType::PE, 2, "inf",
                    "Variable \"Kom\": 'inf' is not a number.\r\nType digits with a full stop as decimal "
                    "separator, for example 0.012."}),
    [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.title); });

// Every quantity has the range of its physics: a toxicity endpoint, a
// reference dose, a body weight or a depth is above 0, a rate at least what
// the model chain can apply, a fraction 0 to 1. A value outside is refused
// with the field's label and the row keeps its value; a value on a bound
// that belongs to the range is stored.
struct RangeCase {
  const char* title;
  const char* variable;
  TopicType group;  // the goal whose scenario a SC variable belongs to
  int row;          // a writable row of the variable's item table
  const char* typed;
  const char* refusal;  // the warning, or null when the value is stored
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.title; }
class Ranges : public VariableFrameTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(Ranges, ZeroAndBelowAreRefusedByLabelAndTheExtremesStored) {
  const RangeCase& c = GetParam();
  const wb::Variable& v = Var(c.variable);
  const TopicType item = v.Topic == wb::VariableTopic::PE   ? TopicType::PE
                         : v.Topic == wb::VariableTopic::AP ? TopicType::AP
                                                            : c.group;
  VariableFrame* f = Frame(c.variable, c.group, c.row);
  ASSERT_TRUE(Edit(f)->isEnabled());
  const wb::FieldValue before = Field(item, c.variable);
  const double held = TopicOf(v, c.group).Find(c.variable)->Value();
  Type(f, c.typed);
  if (c.refusal) {
    ASSERT_EQ(ui.dialogs.shown.size(), 1u);
    EXPECT_EQ(ui.dialogs.shown[0].text, c.refusal);
    EXPECT_EQ(Field(item, c.variable).IsNull(), before.IsNull());
    if (!before.IsNull()) {
      EXPECT_EQ(Field(item, c.variable).AsDouble(), before.AsDouble());
    }
    EXPECT_EQ(TopicOf(v, c.group).Find(c.variable)->Value(), held);
  } else {
    EXPECT_TRUE(ui.dialogs.shown.empty()) << ui.dialogs.shown.front().text;
    const double typed = std::stod(c.typed);
    EXPECT_EQ(Field(item, c.variable).AsDouble(), typed);
    EXPECT_EQ(TopicOf(v, c.group).Find(c.variable)->Value(), typed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Physics, Ranges,
    ::testing::Values(
        RangeCase{"ReferenceDoseZero", "ARFD", TopicType::SW, 2, "0",
                  "Variable \"ARfD\" out of range.\r\nAllowed range: 0 (excluded) - +oo"},
        RangeCase{"ReferenceDoseBelowZero", "ARFD", TopicType::SW, 2, "-5",
                  "Variable \"ARfD\" out of range.\r\nAllowed range: 0 (excluded) - +oo"},
        RangeCase{"ReferenceDoseJustAboveZero", "ARFD", TopicType::SW, 2, "1e-9", nullptr},
        RangeCase{"EndpointZero", "EC50_M", TopicType::AQ, 2, "0",
                  "Variable \"EC50 macrophytes\" out of range.\r\nAllowed range: 0 (excluded) - +oo"},
        RangeCase{"EndpointBelowZero", "LEC50_F", TopicType::AQ, 2, "-0.1",
                  "Variable \"LC50 fish\" out of range.\r\nAllowed range: 0 (excluded) - +oo"},
        RangeCase{"AcceptedIntakeZero", "ADI", TopicType::SW, 3, "0",
                  "Variable \"ADI\" out of range.\r\nAllowed range: 0 (excluded) - +oo"},
        RangeCase{"RateZero", "AR", TopicType::AQ, 2, "0",
                  "Variable \"Application rate\" out of range.\r\nAllowed range: 0.0001 - 99.999"},
        RangeCase{"SmallestRate", "AR", TopicType::AQ, 2, "0.0001", nullptr},
        RangeCase{"LargestRate", "AR", TopicType::AQ, 2, "99.999", nullptr},
        RangeCase{"RateAboveWhatTheFateModelTakes", "AR", TopicType::AQ, 2, "100",
                  "Variable \"Application rate\" out of range.\r\nAllowed range: 0.0001 - 99.999"},
        RangeCase{"NoApplication", "N", TopicType::AQ, 2, "0",
                  "Variable \"Number of applications\" out of range.\r\nAllowed range: 1 - 20"},
        RangeCase{"NoSorptionIsPhysical", "KOM", TopicType::AQ, 2, "0", nullptr},
        RangeCase{"SorptionBelowZero", "KOM", TopicType::AQ, 2, "-1",
                  "Variable \"Kom\" out of range.\r\nAllowed range: 0 - 10000000"},
        RangeCase{"NoVapourPressureIsPhysical", "VPTREF", TopicType::AQ, 2, "0", nullptr},
        RangeCase{"BodyWeightZero", "BW_CONS", TopicType::SW, 2, "0",
                  "Variable \"Body weight consumer\" out of range.\r\nAllowed range: 0 (excluded) - +oo"},
        RangeCase{"NoProportion", "P", TopicType::SW, 2, "0", nullptr},
        RangeCase{"WholeProportion", "P", TopicType::SW, 2, "1", nullptr},
        RangeCase{"ProportionAboveOne", "P", TopicType::SW, 2, "1.01",
                  "Variable \"Proportion of ADI\" out of range.\r\nAllowed range: 0 - 1"},
        RangeCase{"MixingDepthZero", "DFIELD", TopicType::TE, 2, "0",
                  "Variable \"Mixing depth\" out of range.\r\nAllowed range: 0 (excluded) - 1"},
        RangeCase{"DensestSoil", "PB", TopicType::TE, 2, "2650", nullptr},
        RangeCase{"GroundwaterAtTheSurface", "DGW", TopicType::GW, 2, "0",
                  "Variable \"Depth groundwater\" out of range.\r\nAllowed range: 0 (excluded) - +oo"},
        RangeCase{"DryYetPhysical", "THETA", TopicType::GW, 2, "0", nullptr},
        RangeCase{"NoFoodFromTheField", "PT", TopicType::BIRD, 2, "0", nullptr},
        RangeCase{"FractionBelowZero", "PT", TopicType::BIRD, 2, "-0.5",
                  "Variable \"Fraction treated area\" out of range.\r\nAllowed range: 0 - 1"},
        RangeCase{"FreezingWater", "T", TopicType::AQ, 2, "273.15", nullptr},
        RangeCase{"IceBelowFreezing", "T", TopicType::AQ, 2, "273",
                  "Variable \"Temperature\" out of range.\r\nAllowed range: 273.15 - 313.15"}),
    [](const ::testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.title); });

// Numbers read the same in every locale: a number shown and left as it is
// stays the stored one; a number typed is read with a full stop, and a comma
// is refused, not taken for a thousands separator.
class LocaleNumbers : public VariableFrameTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    VariableFrameTest::SetUp();
    QLocale::setDefault(QLocale(GetParam()));
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    VariableFrameTest::TearDown();
  }
};

TEST_P(LocaleNumbers, ShownTypedAndRefused) {
  VariableFrame* f = Frame("EC50_M", TopicType::AQ, 2);  // Alphazin: 0.012 mg/L
  ASSERT_EQ(Edit(f)->text(), "0.012");
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  host.activateWindow();
  Edit(f)->setFocus();
  QTest::keyClick(Edit(f), Qt::Key_Tab);
  EXPECT_EQ(Field(TopicType::PE, "EC50_M").AsDouble(), 0.012);
  EXPECT_EQ(Second().Pesticide().GetValue("EC50_M"), 0.012);
  EXPECT_TRUE(f->MakeHint().endsWith("value: 0.012")) << f->MakeHint().toStdString();
  Type(f, "1.5");
  EXPECT_EQ(Field(TopicType::PE, "EC50_M").AsDouble(), 1.5);
  Type(f, "0,5");
  EXPECT_TRUE(ui.dialogs.Saw("Variable \"EC50 macrophytes\": '0,5' is not a number.\r\nType digits with a full "
                             "stop as decimal separator, for example 0.012."));
  EXPECT_EQ(Field(TopicType::PE, "EC50_M").AsDouble(), 1.5);
  EXPECT_EQ(Edit(f)->text(), "1.5");
}

// A number shown to fewer digits than stored is not cut to them by leaving it.
TEST_F(VariableFrameTest, NumberShownToItsPrecisionKeepsItsStoredDigits) {
  Var("KOM").Precision = 3;
  VariableFrame* f = Frame("KOM", TopicType::AQ, 2);
  Type(f, "58.1234");
  EXPECT_EQ(Edit(f)->text(), "58.1");
  QTest::keyClick(Edit(f), Qt::Key_Return);
  EXPECT_EQ(Field(TopicType::PE, "KOM").AsDouble(), 58.1234);
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleNumbers, ::testing::Values("C", "de_DE", "en_US"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// The hint of the "?" button ends with the value the box shows: a number
// with the digits that tell it apart (the variable's significant digits, a
// full stop, no thousands separators), a date as the date box shows it, in
// every locale.
struct HintCase {
  const char* title;
  const char* variable;
  double value;
  const char* shownC;     // under the C locale
  const char* shownDe;    // under de_DE
};
void PrintTo(const HintCase& c, std::ostream* os) { *os << c.title; }

class HintDigits : public VariableFrameTest,
                   public ::testing::WithParamInterface<std::tuple<HintCase, const char*>> {
 protected:
  void SetUp() override {
    VariableFrameTest::SetUp();
    QLocale::setDefault(QLocale(std::get<1>(GetParam())));
    host.setLocale(QLocale());  // made before: the frames take their locale from it
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    VariableFrameTest::TearDown();
  }
};

TEST_P(HintDigits, HintShowsTheValueUsedWithItsDigits) {
  const HintCase& c = std::get<0>(GetParam());
  const bool german = std::string(std::get<1>(GetParam())) == "de_DE";
  const QString expected = german ? c.shownDe : c.shownC;
  VariableFrame* f = Frame(c.variable, TopicType::AQ, 2);  // "Three sprays of 0.5 kg/ha"
  Second().Application().Find(c.variable)->StoreValue(c.value);
  ASSERT_TRUE(ui.dialogs.shown.empty()) << ui.dialogs.shown.front().text;
  EXPECT_EQ(Field(TopicType::AP, c.variable).AsDouble(), c.value);
  const QString hint = f->findChild<QToolButton*>("btnHelp")->toolTip();
  EXPECT_EQ(hint, f->MakeHint());
  EXPECT_TRUE(hint.endsWith("\n\r value: " + expected)) << hint.toStdString();
  // As the box shows it.
  const bool date = Var(c.variable).IsDate;
  const QString box = date ? f->findChild<QDateEdit*>("edtDate")->text() : Edit(f)->text();
  EXPECT_EQ(box, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HintDigits,
    ::testing::Combine(
        ::testing::Values(HintCase{"SmallRate", "AR", 0.0001234, "0.0001234", "0.0001234"},
                          HintCase{"RateOfThreeDigits", "AR", 0.00125, "0.00125", "0.00125"},
                          HintCase{"RateAboveTen", "AR", 12.5, "12.5", "12.5"},
                          // Day 37006 after 30 December 1899: 25 April 2001.
                          HintCase{"FirstApplicationDate", "AP_STARTDATE", 37006, "25 Apr 2001", "25.04.2001"}),
        ::testing::Values("C", "de_DE")),
    [](const auto& i) { return std::string(std::get<0>(i.param).title) + "_" + std::get<1>(i.param); });

// The box's colour says whether the value the calculations use is there,
// whatever the row's field holds: a reference row is never written, nor a
// database that cannot be written, and the value lives in the project.
struct HeldCase {
  const char* title;
  const char* variable;
  TopicType item;  // the item table of the row
  int row;
  bool databaseReadOnly;
  double stored;   // stored into the project's value; kMissing: nothing
  const char* editor;
  const char* shown;      // the box's text (a date: 15 April 2001)
  const char* hintValue;  // the hint's value when not the box's text
  std::function<void(wb::Variable&)> change = {};
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.title; }
class HeldValues : public VariableFrameTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldValues, ReferenceRowIsColouredByTheValueHeld) {
  const HeldCase& c = GetParam();
  if (c.change) c.change(Var(c.variable));
  wb::Database& db = dm->GetConnection(c.item == TopicType::PE ? wb::kAIDb : wb::kMainDb);
  if (c.databaseReadOnly) {
    // The field is empty in the row, and the file cannot be written.
    db.Exec("UPDATE " + std::string(c.item == TopicType::PE ? "AI" : "applications") + " SET " + c.variable +
                " = NULL WHERE id = ?",
            {c.row});
    dm->GetDatasource(c.item)->Requery();
    db.Open(std::filesystem::path(db.File()), true);
  }
  VariableFrame* f = Frame(c.variable, TopicType::AQ, c.row);
  ASSERT_TRUE(Field(c.item, c.variable).IsNull());
  wb::VariableValue& value = *TopicOf(Var(c.variable), TopicType::AQ).Find(c.variable);
  // As the window binds an item: the row's values are loaded into the
  // project, then the project stores a value of its own (a derived input).
  TopicOf(Var(c.variable), TopicType::AQ).LoadFromDataset(Row(c.item, c.row));
  if (c.stored != wb::kMissing) value.StoreValue(c.stored);
  EXPECT_TRUE(Field(c.item, c.variable).IsNull());  // nothing written
  ASSERT_TRUE(value.Defined());
  QWidget* editor = f->findChild<QWidget*>(c.editor);
  EXPECT_EQ(Background(editor), wb::kWindowColor);
  QString text;
  if (auto* date = qobject_cast<QDateEdit*>(editor)) {
    EXPECT_EQ(date->date(), QDate(2001, 4, 15));  // day 36996
    text = date->text();
  } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
    text = box->currentText();
    EXPECT_EQ(text.toStdString(), c.shown);
  } else {
    text = Edit(f)->text();
    EXPECT_EQ(text.toStdString(), c.shown);
  }
  const QString hintValue = c.hintValue ? QString(c.hintValue) : text;
  EXPECT_TRUE(f->MakeHint().endsWith("value: " + hintValue)) << f->MakeHint().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HeldValues,
    ::testing::Values(
        // "<select pesticide>", a reference row without values.
        HeldCase{"ReferenceRowStoredValue", "KOM", TopicType::PE, 1, false, 58, "edtValue", "58", nullptr},
        HeldCase{"ReferenceRowInADatabaseThatCannotBeWritten", "DT50_WATER", TopicType::PE, 1, true, 40, "edtValue",
                 "40", nullptr},
        // A default of a date or a choice, held while the database cannot
        // be written.
        HeldCase{"DefaultDateInADatabaseThatCannotBeWritten", "AP_STARTDATE", TopicType::AP, 2, true, wb::kMissing,
                 "edtDate", "", nullptr, [](wb::Variable& v) { v.DefaultValue = 36996; }},
        HeldCase{"DefaultChoiceInADatabaseThatCannotBeWritten", "AM_ID", TopicType::AP, 2, true, wb::kMissing,
                 "edtLookup", "Knapsack sprayer", "1", [](wb::Variable& v) { v.DefaultValue = 1; }}),
    [](const ::testing::TestParamInfo<HeldCase>& i) { return std::string(i.param.title); });

TEST_F(VariableFrameTest, EmptiedNumberStoresMissing) {
  VariableFrame* f = Frame("KOM", TopicType::AQ, 2);
  ASSERT_EQ(Edit(f)->text(), "58");
  Type(f, "");
  EXPECT_TRUE(Field(TopicType::PE, "KOM").IsNull());
  EXPECT_EQ(Second().Pesticide().Find("KOM")->Value(), wb::kMissing);
  EXPECT_FALSE(Second().Pesticide().Find("KOM")->Defined());
  EXPECT_EQ(Background(Edit(f)), wb::kChoiceGroupColor);
  EXPECT_TRUE(ui.dialogs.shown.empty());
}

// A value that is not given, a number emptied or a date left blank, is said
// to be so in the hint, not shown as the marker it is stored as.
TEST_F(VariableFrameTest, HintOfAMissingValueSaysNoValueIsGiven) {
  const auto hint = [](VariableFrame* f) { return f->findChild<QToolButton*>("btnHelp")->toolTip(); };
  VariableFrame* arfd = Frame("ARFD", TopicType::SW, 2);  // Alphazin's, given
  ASSERT_FALSE(Edit(arfd)->text().isEmpty());
  EXPECT_TRUE(hint(arfd).endsWith("\n\r value: " + Edit(arfd)->text())) << hint(arfd).toStdString();
  Type(arfd, "");
  ASSERT_EQ(Second().Pesticide().Find("ARFD")->Value(), wb::kMissing);

  VariableFrame* start = Frame("AP_STARTDATE", TopicType::AQ, 2);
  auto* date = start->findChild<QDateEdit*>("edtDate");
  date->setDate(date->minimumDate());
  QTest::keyClick(date, Qt::Key_Return);
  ASSERT_EQ(Second().Application().Find("AP_STARTDATE")->Value(), wb::kMissing);

  for (VariableFrame* f : {arfd, start}) {
    SCOPED_TRACE(f->objectName().toStdString());
    EXPECT_EQ(hint(f), f->MakeHint());
    EXPECT_TRUE(hint(f).endsWith("\n\r value: no value given")) << hint(f).toStdString();
    EXPECT_FALSE(hint(f).contains("9999")) << hint(f).toStdString();
  }
  EXPECT_TRUE(ui.dialogs.shown.empty()) << ui.dialogs.Last();
}

TEST_F(VariableFrameTest, TextThatIsNoNumberIsRefused) {
  VariableFrame* f = Frame("KOM", TopicType::AQ, 2);
  Type(f, "abc");
  EXPECT_TRUE(ui.dialogs.Saw("Variable \"Kom\": 'abc' is not a number.\r\nType digits with a full stop as "
                              "decimal separator, for example 0.012."));
  EXPECT_EQ(Field(TopicType::PE, "KOM").AsDouble(), 58.0);
  EXPECT_EQ(Edit(f)->text(), "58");
}

TEST_F(VariableFrameTest, DateIsShownAndABlankDateStoresMissing) {
  VariableFrame* f = Frame("AP_STARTDATE", TopicType::AQ, 2);
  auto* date = f->findChild<QDateEdit*>("edtDate");
  EXPECT_EQ(date->date(), QDate(1899, 12, 30).addDays(37043));  // 1 June 2001
  EXPECT_EQ(date->date(), QDate(2001, 6, 1));
  date->setDate(QDate(2001, 6, 15));
  QTest::keyClick(date, Qt::Key_Return);
  EXPECT_EQ(Field(TopicType::AP, "AP_STARTDATE").AsDouble(), 37057.0);
  date->setDate(date->minimumDate());
  QTest::keyClick(date, Qt::Key_Return);
  EXPECT_TRUE(Field(TopicType::AP, "AP_STARTDATE").IsNull());
  EXPECT_EQ(Second().Application().Find("AP_STARTDATE")->Value(), wb::kMissing);
  EXPECT_EQ(date->text().trimmed(), "");
  EXPECT_EQ(Background(date), VariableFrame::kEmptyColor);
}

TEST_F(VariableFrameTest, LookupShowsTheRowsChoiceAndStoresTheChosenId) {
  VariableFrame* f = Frame("AM_ID", TopicType::AQ, 2);
  auto* box = f->findChild<QComboBox*>("edtLookup");
  EXPECT_EQ(box->currentText(), "Airborne (boom or air-assisted sprayer)");
  QTest::keyClick(box, Qt::Key_Up);
  EXPECT_EQ(box->currentText(), "Knapsack sprayer");
  EXPECT_EQ(Field(TopicType::AP, "AM_ID").AsDouble(), 1.0);
  EXPECT_EQ(Second().Application().GetValue("AM_ID"), 1.0);
}

TEST_F(VariableFrameTest, ReadOnlyRowDisablesTheEditor) {
  VariableFrame* f = Frame("KOM", TopicType::AQ, 1);  // "<select pesticide>"
  EXPECT_FALSE(Edit(f)->isEnabled());
  Second().Pesticide().LoadFromDataset(Row(TopicType::PE, 2));
  EXPECT_TRUE(Edit(f)->isEnabled());
  EXPECT_EQ(Edit(f)->text(), "58");
}

// The value of a read-only row is drawn dark enough on its kind's colour to
// be read: the contrast of the darkest pixel with the background is 4.5:1
// or more (relative luminance as the accessibility guidelines define it).
double Luminance(QColor c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

TEST_F(VariableFrameTest, ValueOfAReadOnlyRowCanBeRead) {
  VariableFrame* f = Frame("T", TopicType::AQ, 1);  // the read-only default scenario: 288.15 K
  host.resize(400, 60);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  ASSERT_FALSE(Edit(f)->isEnabled());
  ASSERT_EQ(Edit(f)->text(), "288.15");
  const QImage image = Edit(f)->grab().toImage();
  const double background = Luminance(wb::ui::FromBgr(VariableFrame::kDefaultColor));
  double darkest = 1.0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 3; x < image.width() - 3; ++x) darkest = std::min(darkest, Luminance(image.pixelColor(x, y)));
  EXPECT_GE((background + 0.05) / (darkest + 0.05), 4.5);
}

TEST_F(VariableFrameTest, KomGivesKoc) {
  VariableFrame* kom = Frame("KOM", TopicType::AQ, 2);
  VariableFrame* koc = Frame("KOC", TopicType::AQ, 2);
  Type(kom, "10");
  EXPECT_DOUBLE_EQ(Field(TopicType::PE, "KOC").AsDouble(), 17.24);
  EXPECT_DOUBLE_EQ(Second().Pesticide().GetValue("KOC"), 17.24);
  EXPECT_EQ(Edit(koc)->text(), "17.24");
  // And back: KOC 172.4 gives KOM 100.
  Type(koc, "172.4");
  EXPECT_NEAR(Field(TopicType::PE, "KOM").AsDouble(), 100.0, 1e-12);
}

TEST_F(VariableFrameTest, HerbicideMakesItsEndpointRequired) {
  // Betamethrin: no herbicide, endpoint EC50_M not known.
  VariableFrame* herbicide = Frame("HERBICIDE", TopicType::AQ, 3);
  VariableFrame* ec50 = Frame("EC50_M", TopicType::AQ, 3);
  ASSERT_EQ(Edit(ec50)->text(), "");
  Type(herbicide, "1");
  EXPECT_EQ(Var("EC50_M").OptionID, 0);
  EXPECT_TRUE(Field(TopicType::PE, "EC50_M").IsNull());
  EXPECT_EQ(Edit(ec50)->text(), "");
  EXPECT_EQ(Background(Edit(ec50)), wb::kRequiredColor);
  // No herbicide again: the endpoint is optional and stays unknown (0 is
  // no effect concentration).
  Type(herbicide, "0");
  EXPECT_EQ(Var("EC50_M").OptionID, 1);
  EXPECT_TRUE(Field(TopicType::PE, "EC50_M").IsNull());
  EXPECT_EQ(Edit(ec50)->text(), "");
  EXPECT_NE(Background(Edit(ec50)), wb::kRequiredColor);
}

TEST_F(VariableFrameTest, IntervalRuleShowsItsMessage) {
  VariableFrame* n = Frame("N", TopicType::AQ, 3);  // two applications, 7 days apart
  Frame("I", TopicType::AQ, 3);
  Second().Application().SetValue("I", 0);
  Type(n, "3");
  EXPECT_TRUE(ui.dialogs.Saw("Time Interval must be > 0 if Nr of Applications is > 1!"));
  EXPECT_EQ(Field(TopicType::AP, "I").AsDouble(), 1.0);
}

// A refused value still runs the rules on what the project holds: two
// applications without an interval are mended though 25 is refused.
TEST_F(VariableFrameTest, RefusedValueStillRunsTheRules) {
  VariableFrame* n = Frame("N", TopicType::AQ, 3);
  Frame("I", TopicType::AQ, 3);
  Second().Application().SetValue("I", 0);
  Type(n, "25");
  EXPECT_TRUE(ui.dialogs.Saw("Variable \"Number of applications\" out of range.\r\nAllowed range: 1 - 20"));
  EXPECT_TRUE(ui.dialogs.Saw("Time Interval must be > 0 if Nr of Applications is > 1!"));
  EXPECT_EQ(Field(TopicType::AP, "N").AsDouble(), 2.0);
  EXPECT_EQ(Field(TopicType::AP, "I").AsDouble(), 1.0);
}

// -9999 is the mark of a missing value: typed, it empties the value as an
// empty edit does, whatever the variable's range.
TEST_F(VariableFrameTest, TypedMissingMarkEmptiesTheValue) {
  for (const char* name : {"KOM", "N"}) {
    VariableFrame* f = Frame(name, TopicType::AQ, 2);
    Type(f, "-9999");
    const TopicType item = std::string(name) == "N" ? TopicType::AP : TopicType::PE;
    EXPECT_TRUE(Field(item, name).IsNull()) << name;
    EXPECT_FALSE((item == TopicType::AP ? Second().Application() : Second().Pesticide()).Find(name)->Defined()) << name;
    EXPECT_EQ(Edit(f)->text(), "") << name;
  }
  EXPECT_TRUE(ui.dialogs.shown.empty()) << ui.dialogs.shown.front().text;
}

// A value typed while the database's disk is full: said in words with the
// file and the field's caption (not the variable's code); the row and the
// editor keep the value they had.
TEST_F(VariableFrameTest, AValueTypedOntoAFullDiskIsSaidWithTheFieldsCaption) {
  const std::filesystem::path folder = dbs.Dir() / "disk";
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(dbs.Path("main"), folder / "main.db");
  testsupport::SmallDisk disk(folder, std::filesystem::file_size(dbs.Path("main")) + (1 << 20));
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const std::filesystem::path file = folder / "main.db";
  ASSERT_TRUE(manager->OpenDatabase(file, wb::kMainDb));
  ui.dialogs.shown.clear();
  VariableFrame* f = Frame("N", TopicType::AQ, 2);
  ASSERT_EQ(Edit(f)->text(), "3");
  ASSERT_TRUE(disk.Fill(0));
  Type(f, "4");
  EXPECT_EQ(ui.dialogs.Texts(),
            std::vector<std::string>{"The database \"" + file.string() +
                                     "\" cannot be written: the disk is full (no space left on device). Make room on "
                                     "the disk, then try again.\r\n"
                                     "The value of Number of applications was not saved."});
  EXPECT_EQ(Field(TopicType::AP, "N").AsDouble(), 3.0);
  EXPECT_EQ(Edit(f)->text(), "3");
}

TEST_F(VariableFrameTest, ColumnMissingFromTheItemTableLeavesTheFrameRedAndUnbound) {
  auto* g = new SubTopicFrame(TopicType::TE, "group", &host);
  auto* f = new VariableFrame(*dm, Services(), g);
  f->LoadVariable(&Var("SF_F_A"));  // an aquatic scenario input
  EXPECT_TRUE(ui.dialogs.Saw("Variable \"SF_F_A\" not present in scenario table \"sc_terrestrial\"."));
  EXPECT_FALSE(f->Loaded());
  EXPECT_EQ(Background(Edit(f)), VariableFrame::kMissingColumnColor);
}

TEST_F(VariableFrameTest, LeavingWithoutABoundValueIsReported) {
  auto* g = new SubTopicFrame(TopicType::AQ, "group", &host);
  auto* f = new VariableFrame(*dm, Services(), g);
  Row(TopicType::PE, 2);
  f->LoadVariable(&Var("KOM"));
  Type(f, "12");
  EXPECT_TRUE(ui.dialogs.Saw("System Error: MyVariableValue not defined (in edtValueExit)"));
  EXPECT_EQ(Field(TopicType::PE, "KOM").AsDouble(), 58.0);
}

}  // namespace
