// The window's place on the offscreen platform (one screen: 800x800 with Qt 6.4): saved
// when the window closes, restored on a new window from the same configuration, moved
// onto the primary screen when its screen is gone, and left to Qt when nothing usable
// is stored.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <memory>

#include "app/window_place.h"
#include "storage/config.h"
#include "support/qt/config_rig.h"
#include "support/test_support.h"

using ostrel::Json;
using namespace ostrel::testing;

namespace {

struct Placed : ConfigRig {
    Placed() { place(); }
    // A new run: the store read again from the file and a new window.
    void restart() {
        reopen();
        place();
    }
    void place() {
        root->resize(321, 234);
        ostrel::ui::keep_window_place(*root, conf);
    }
};

QRect primary_area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

}  // namespace

class WindowPlaceTest : public QObject {
    Q_OBJECT

  private slots:
    void theOffscreenPlatformHasOneScreen() {
        QCOMPARE(QGuiApplication::screens().size(), 1);
        QVERIFY(primary_area().width() >= 640 && primary_area().height() >= 480);
    }

    void aPlaceSavedOnCloseIsRestoredOnTheNextWindow() {
        Placed p;
        p.root->show();
        p.root->setGeometry(60, 50, 400, 300);
        QTRY_COMPARE(p.root->geometry(), QRect(60, 50, 400, 300));
        p.root->close();
        const Json saved = Json::parse(read_file(p.dir.file("config.json")))["window_geometry"];
        QCOMPARE(saved.dump(), Json({{"x", 60}, {"y", 50}, {"w", 400}, {"h", 300}, {"maximized", false}}).dump());

        p.restart();
        QCOMPARE(p.root->geometry(), QRect(60, 50, 400, 300));
        p.root->show();
        QTRY_COMPARE(p.root->geometry(), QRect(60, 50, 400, 300));
        QVERIFY(!p.root->isMaximized());
    }

    void aMaximisedWindowComesBackMaximisedWithItsNormalPlace() {
        Placed p;
        p.root->setGeometry(70, 60, 400, 300);
        p.root->showMaximized();
        QTRY_VERIFY(p.root->isMaximized());
        p.root->close();
        const Json saved = p.conf->get("window_geometry");
        QCOMPARE(saved.value("maximized", false), true);
        QCOMPARE(saved.value("w", 0), 400);

        p.restart();
        p.root->show();
        QTRY_VERIFY(p.root->isMaximized());
        QCOMPARE(p.root->normalGeometry().size(), QSize(400, 300));
    }

    // Saved on a screen to the right that is no longer there: centred on the primary
    // screen, and no larger than it.
    void aPlaceOnAScreenThatIsGoneLandsOnThePrimary_data() {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("opens");
        const QRect area = primary_area();
        QTest::newRow("fits") << QRect(area.right() + 1200, 100, 400, 300)
                              << QRect(area.x() + (area.width() - 400) / 2, area.y() + (area.height() - 300) / 2, 400,
                                       300);
        QTest::newRow("larger") << QRect(area.right() + 1200, 100, area.width() + 900, area.height() + 500) << area;
    }
    void aPlaceOnAScreenThatIsGoneLandsOnThePrimary() {
        QFETCH(QRect, saved);
        QFETCH(QRect, opens);
        Placed p;
        p.conf->change([&](ostrel::config::Config& c) {
            c["window_geometry"] = {
                {"x", saved.x()}, {"y", saved.y()}, {"w", saved.width()}, {"h", saved.height()}, {"maximized", false}};
        });
        p.restart();
        QCOMPARE(p.root->geometry(), opens);
        QVERIFY(primary_area().contains(p.root->geometry()));
    }

    void nothingUsableStoredLeavesQtsPlace_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("absent") << "";
        QTest::newRow("text") << R"("60,50,400,300")";
        QTest::newRow("a side missing") << R"({"x": 60, "y": 50, "w": 400})";
        QTest::newRow("no width") << R"({"x": 60, "y": 50, "w": 0, "h": 300})";
    }
    void nothingUsableStoredLeavesQtsPlace() {
        QFETCH(QString, stored);
        Placed p;
        if (!stored.isEmpty()) {
            p.conf->change(
                [&](ostrel::config::Config& c) { c["window_geometry"] = Json::parse(stored.toStdString()); });
        }
        p.restart();
        QCOMPARE(p.root->size(), QSize(321, 234));
        QVERIFY(!p.root->isMaximized());
    }
};

QTEST_MAIN(WindowPlaceTest)
#include "window_place_test.moc"
