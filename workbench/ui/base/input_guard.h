// What every box and edit of the window does alike, whatever page made it:
// the mouse wheel changes a combo, spin or look-up box only when the user
// has put the keyboard focus into it with a click, the tab key or a
// shortcut (a wheel merely passing over one, or over a box a page has put
// the focus into, scrolls the page around it); hovering gives no box the
// focus; a line edit without the focus shows the beginning of its text; and
// the wheel over a tab bar, the arrow keys on it and Ctrl+Tab or
// Ctrl+Shift+Tab in its tab widget step through the shown tabs only, never
// to a hidden tab's page.
#pragma once

class QAbstractScrollArea;
class QWheelEvent;
class QWidget;

namespace wb::ui {

// Installs the guard on the application, once; later calls do nothing.
void InstallInputGuard();

// Hands a wheel turned over `from` to the scroll areas around it, the
// nearest first, until one of them takes it; true when one did.
bool PassWheelToPage(QWidget* from, const QWheelEvent& event);

// A view that must not scroll of its own (a table's header row, say): a
// wheel over it scrolls the page around it instead.
void WheelScrollsPageNotView(QAbstractScrollArea* view);

}  // namespace wb::ui
