// The modal message dialogs of the workbench as an injected service: the
// window shows them, tests answer them from a script. DialogLog records every
// dialog and answers from a queue, for tests and for runs without a window.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace wb {

enum class DialogKind { Warning, Error, Information, Confirmation };
enum class DialogButtons { Ok, YesNo, YesNoCancel, YesCancel, OkCancel, AbortRetry };
enum class DialogAnswer { Ok, Yes, No, Cancel, Abort, Retry };

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  virtual DialogAnswer Show(DialogKind kind, const std::string& text,
                            DialogButtons buttons = DialogButtons::Ok) = 0;
  // Takes back a message (OK only) of that text that Show still waits on,
  // as if OK were pressed: what it said has come about meanwhile. Nothing
  // when no such message is up (a service whose Show returns at once).
  virtual void Withdraw(const std::string& text) { (void)text; }
};

class DialogLog : public UserDialogs {
 public:
  struct Entry {
    DialogKind kind;
    std::string text;
    DialogButtons buttons;
  };

  DialogAnswer Show(DialogKind kind, const std::string& text, DialogButtons buttons) override {
    shown.push_back({kind, text, buttons});
    if (buttons == DialogButtons::Ok) return DialogAnswer::Ok;
    if (answers.empty()) return DialogAnswer::Cancel;
    DialogAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  // The texts of the dialogs shown, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& e : shown) t.push_back(e.text);
    return t;
  }

  std::vector<Entry> shown;
  // Answers to questions, in order; Cancel when the queue is empty.
  std::deque<DialogAnswer> answers;
};

}  // namespace wb
