// SIGTERM, SIGINT and SIGHUP end the UI loop as closing the window does: every window
// closes, modal dialogs included, and the loop returns 0. The signal handler only
// writes to the pipe; the loop does the rest.
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "app/end_requests.h"
#include "platform/platform.h"

using ostrel::ui::EndRequestWatch;

class EndRequestsTest : public QObject {
    Q_OBJECT

  private slots:
    void each_signal_closes_the_windows_and_leaves_the_loop_with_zero() {
        for (int number : {SIGTERM, SIGINT, SIGHUP}) {
            EndRequestWatch watch;
            QWidget window;
            window.show();
            QTimer::singleShot(0, [number] { std::raise(number); });
            QTimer::singleShot(60'000, [] { QCoreApplication::exit(7); });  // fails instead of hanging
            QCOMPARE(QApplication::exec(), 0);
            QVERIFY(watch.ending());
            QVERIFY(!window.isVisible());
        }
    }

    // A modal question open inside a pass of the pump: its loop ends too, then the main one.
    void a_signal_during_a_modal_dialog_ends_both_loops() {
        EndRequestWatch watch;
        QWidget window;
        window.show();
        int dialog_result = -1;
        QTimer::singleShot(0, [&] {
            QDialog dialog(&window);
            QTimer::singleShot(0, [] { std::raise(SIGTERM); });
            dialog_result = dialog.exec();
        });
        QTimer::singleShot(60'000, [] { QCoreApplication::exit(7); });
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(dialog_result, static_cast<int>(QDialog::Rejected));
        QVERIFY(!window.isVisible());
    }

    // Once a request was heard the client is closing: the next one ends the process in
    // the handler, at once, with status 0 (seen in a child, which the request ends).
    // Without a watch, a request waits in the pipe again.
    void a_second_request_ends_the_process_at_once() {
        auto second_request_status = [] {
            const pid_t child = ::fork();
            if (child == 0) {
                std::raise(SIGINT);
                ::_exit(3);
            }
            int status = -1;
            ::waitpid(child, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        };
        {
            EndRequestWatch watch;
            QWidget window;
            window.show();
            QTimer::singleShot(0, [] { std::raise(SIGTERM); });
            QTimer::singleShot(60'000, [] { QCoreApplication::exit(7); });
            QCOMPARE(QApplication::exec(), 0);
            QCOMPARE(second_request_status(), 0);
        }
        QCOMPARE(second_request_status(), 3);
        ostrel::platform::take_end_requests();
    }

    // Requests that arrive together are taken at once; the pipe is quiet afterwards.
    void requests_are_taken_once() {
        ostrel::platform::watch_end_requests();
        std::raise(SIGHUP);
        std::raise(SIGTERM);
        const auto names = ostrel::platform::take_end_requests();
        QCOMPARE(names, (std::vector<std::string>{"SIGHUP", "SIGTERM"}));
        QVERIFY(ostrel::platform::take_end_requests().empty());
    }
};

QTEST_MAIN(EndRequestsTest)
#include "end_requests_test.moc"
