#include "workbench/ui/base/input_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>

namespace wb::ui {

namespace {

bool IsBox(const QWidget* w) { return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w); }

// The box a wheel over `w` would change: the box itself, or the box whose
// editor `w` is.
QWidget* BoxOf(QWidget* w) {
  if (!w) return nullptr;
  if (IsBox(w)) return w;
  if (qobject_cast<QLineEdit*>(w) && IsBox(w->parentWidget())) return w->parentWidget();
  return nullptr;
}

// Set on a box while the focus in it is the user's: given by a click, the
// tab key or a shortcut, not by the program (a page putting the focus into
// its list, say).
constexpr const char* kUserFocus = "wbUserFocus";

// The user has put the keyboard focus into the box (or its editor).
bool HasUserFocus(const QWidget* box) {
  const QWidget* f = QApplication::focusWidget();
  return (box->hasFocus() || (f && box->isAncestorOf(f))) && box->property(kUserFocus).toBool();
}

// The next tab of the bar from `from` in `step`'s direction that is shown
// and can be chosen; -1 when there is none. `wrap` goes round the ends.
int NextShownTab(const QTabBar* bar, int from, int step, bool wrap) {
  const int n = bar->count();
  int i = from;
  for (int pass = 0; pass < n; ++pass) {
    i += step;
    if (i < 0 || i >= n) {
      if (!wrap) return -1;
      i = (i + n) % n;
    }
    if (i == from) return -1;
    if (bar->isTabVisible(i) && bar->isTabEnabled(i)) return i;
  }
  return -1;
}

// Steps a tab bar to its next shown tab; a hidden tab's page is never shown.
void StepTabs(QTabBar* bar, int step, bool wrap) {
  const int next = NextShownTab(bar, bar->currentIndex(), step, wrap);
  if (next >= 0) bar->setCurrentIndex(next);
}

// A wheel over a tab bar, or a key on it or on its tab widget, that would
// step through its tabs: handled here so that it passes over hidden tabs
// (the bar's own stepping stops at them and shows their pages). False when
// the event is not such a step and goes on as usual.
bool StepThroughShownTabs(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    auto* bar = qobject_cast<QTabBar*>(watched);
    if (!bar || !bar->style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, bar)) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    // A touch pad with pixel steps scrolls the bar: nothing is chosen.
    if (!wheel->pixelDelta().isNull()) return false;
    // Either way of turning steps, as on the bar itself.
    const QPoint a = wheel->angleDelta();
    const int delta = qAbs(a.y()) > qAbs(a.x()) ? a.y() : a.x();
    if (delta == 0) return false;
    StepTabs(bar, delta > 0 ? -1 : 1, false);
    wheel->accept();
    return true;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (auto* bar = qobject_cast<QTabBar*>(watched)) {
    if (key->key() != Qt::Key_Left && key->key() != Qt::Key_Right) return false;
    const bool back = key->key() == (bar->isRightToLeft() ? Qt::Key_Right : Qt::Key_Left);
    StepTabs(bar, back ? -1 : 1, false);
    key->accept();
    return true;
  }
  if (auto* tabs = qobject_cast<QTabWidget*>(watched)) {
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tab || !(key->modifiers() & Qt::ControlModifier) || tabs->count() < 2) return false;
    const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
    StepTabs(tabs->tabBar(), back ? -1 : 1, true);
    if (!QApplication::focusWidget()) tabs->tabBar()->setFocus();
    key->accept();
    return true;
  }
  return false;
}

class InputGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (StepThroughShownTabs(watched, event)) return true;
    switch (event->type()) {
      case QEvent::Wheel: {
        QWidget* box = BoxOf(qobject_cast<QWidget*>(watched));
        if (!box || HasUserFocus(box)) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        wheel->setAccepted(PassWheelToPage(box, *wheel));
        return true;
      }
      case QEvent::Polish: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) break;
        // A box takes the focus from a click or the tab key, never from a
        // wheel passing over it.
        if (BoxOf(w) && w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->hasFocus()) edit->setCursorPosition(0);
        break;
      }
      case QEvent::FocusIn: {
        QWidget* box = BoxOf(qobject_cast<QWidget*>(watched));
        if (!box) break;
        // The window getting active again or a popup closing keeps whose
        // focus it was.
        switch (static_cast<QFocusEvent*>(event)->reason()) {
          case Qt::MouseFocusReason:
          case Qt::TabFocusReason:
          case Qt::BacktabFocusReason:
          case Qt::ShortcutFocusReason:
            box->setProperty(kUserFocus, true);
            break;
          case Qt::ActiveWindowFocusReason:
          case Qt::PopupFocusReason:
            break;
          default:
            box->setProperty(kUserFocus, false);
            break;
        }
        break;
      }
      case QEvent::FocusOut: {
        // Leaving an edit shows its text from the start again; a popup or
        // another window taking the focus for a moment leaves it as it is.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) break;
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) edit->setCursorPosition(0);
        break;
      }
      default:
        break;
    }
    return false;
  }
};

// Hands the wheel over a view to the page around it.
class WheelToPage : public QObject {
 public:
  WheelToPage(QAbstractScrollArea* view) : QObject(view), view_(view) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    wheel->setAccepted(PassWheelToPage(view_, *wheel));
    return true;
  }

 private:
  QAbstractScrollArea* view_;
};

}  // namespace

void InstallInputGuard() {
  static QPointer<QObject> guard;
  if (guard || !qApp) return;
  guard = new InputGuard(qApp);
  qApp->installEventFilter(guard);
}

bool PassWheelToPage(QWidget* from, const QWheelEvent& event) {
  const QPointF global = event.globalPosition();
  for (QWidget* w = from; w && !w->isWindow(); w = w->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
    if (!area || w != area->viewport()) continue;
    QWidget* viewport = area->viewport();
    QWheelEvent copy(viewport->mapFromGlobal(global), global, event.pixelDelta(), event.angleDelta(),
                     event.buttons(), event.modifiers(), event.phase(), event.inverted(), event.source());
    copy.setAccepted(false);
    QApplication::sendEvent(viewport, &copy);
    if (copy.isAccepted()) return true;
  }
  return false;
}

void WheelScrollsPageNotView(QAbstractScrollArea* view) {
  view->viewport()->installEventFilter(new WheelToPage(view));
}

}  // namespace wb::ui
