#pragma once
// A real App on an offscreen window, with its own data directory and fast timers, and
// a stand-in user who answers the modal dialogs it opens.
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/app.h"
#include "feedview/feed_controller.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "app/ui_support.h"

class QCheckBox;
class QWidget;

namespace ostrel::testing {

// Watches for modal dialogs and answers them: a text-input dialog gets the next queued
// answer (or is cancelled when none is queued), a message box gets a click on the next
// queued button (or is confirmed when none is queued). The titles and texts of the
// dialogs seen are kept in order.
class DialogAnswerer : public QObject {
  public:
    DialogAnswerer();
    void queue_answer(const std::string& text) { answers_.push_back(text); }
    void queue_button(int standard_button) { buttons_.push_back(standard_button); }
    // Called with each dialog, open and shown, before it is answered.
    void inspect_with(std::function<void(QWidget*)> inspector) { inspector_ = std::move(inspector); }
    const QStringList& titles() const { return titles_; }
    const QStringList& texts() const { return texts_; }

  private:
    void answer_open_dialog();
    QTimer timer_;
    std::deque<std::string> answers_;
    std::deque<int> buttons_;
    QStringList titles_;
    QStringList texts_;
    std::function<void(QWidget*)> inspector_;
};

struct AppFixture {
    // Starts an App whose config.json holds `config_json` (no file when empty).
    explicit AppFixture(const std::string& config_json = {}, AppTiming timing = fast_timing(),
                        std::deque<std::string> answers = {});
    ~AppFixture();

    static AppTiming fast_timing();

    std::string config_text() const;
    Json config() const;
    std::string log_text() const { return log.text(); }

    TempDir dir;
    LogCapture log;
    DialogAnswerer dialogs;
    std::unique_ptr<App> app;
};

}  // namespace ostrel::testing
