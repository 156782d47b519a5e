/*
 * Drives a real App in tests. DialogAnswerer polls every 20 ms for the active modal widget and
 * answers it from its queues of text answers and buttons, recording each title and text it sees.
 * AppFixture queues the given answers, writes config.json, turns speech off, then builds and shows
 * the App. Its destructor destroys the App first, while the data directory, log capture and
 * answerer still exist.
 */
#include "app_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include "audio/audio.h"
#include "i18n/i18n.h"

namespace ostrel::testing {

DialogAnswerer::DialogAnswerer() {
    timer_.setInterval(20);
    // Polling works because a modal dialog's exec() runs a nested event loop in which this timer
    // still fires.
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { answer_open_dialog(); });
    timer_.start();
}

void DialogAnswerer::answer_open_dialog() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    if (inspector_) inspector_(modal);
    if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        titles_ << input->windowTitle();
        texts_ << input->labelText();
        // An input dialog with no queued answer is cancelled.
        if (answers_.empty()) {
            input->reject();
        } else {
            input->setTextValue(QString::fromStdString(answers_.front()));
            answers_.pop_front();
            input->accept();
        }
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        titles_ << box->windowTitle();
        texts_ << box->text();
        QAbstractButton* button =
            buttons_.empty() ? nullptr : box->button(QMessageBox::StandardButton(buttons_.front()));
        // With no queued button, or one this box lacks, the box is accepted. The queued entry is
        // then kept for the next box.
        if (button == nullptr) return box->accept();
        buttons_.pop_front();
        click(button);
    }
}

AppFixture::AppFixture(const std::string& config_json, AppTiming timing, std::deque<std::string> answers) {
    // Answers are queued before the App is built, so a dialog opened during start-up already finds
    // them.
    for (auto& a : answers) dialogs.queue_answer(a);
    if (!config_json.empty()) write_file(dir.file("config.json"), config_json);
    // Speech is off in App tests (the embedded engine would read every headline of a test
    // that switches Voice on), unless the test process started it first on an engine of
    // its own: the first start of the process decides.
    audio::init_tts_on(nullptr);
    app = std::make_unique<App>(dir.file("config.json"), timing);
    app->root()->show();
}

AppFixture::~AppFixture() { app.reset(); }

AppTiming AppFixture::fast_timing() {
    AppTiming timing;
    timing.poll_ms = 20;
    timing.stream.backoff_base_s = 1;
    timing.stream.backoff_cap_s = 1;
    // Zero jitter and one-second backoff make reconnect times predictable in tests.
    timing.stream.jitter = [] { return 0.0; };
    return timing;
}

std::string AppFixture::config_text() const { return read_file(dir.file("config.json")); }

Json AppFixture::config() const { return Json::parse(config_text()); }

}  // namespace ostrel::testing
