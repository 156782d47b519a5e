#include "app_fixture.h"

#include <QTest>
#include <QWidget>

#include "storage/applog.h"

namespace ostrel::testing {

AppFixture::AppFixture(const std::string& config_json, AppTiming timing) {
    applog::setup_with(dir.file("ostrel.log"), false);
    if (!config_json.empty()) write_file(dir.file("config.json"), config_json);
    app = std::make_unique<App>(dir.file("config.json"), timing);
    app->root()->show();
}

AppFixture::~AppFixture() { app.reset(); }

std::string AppFixture::config_text() const { return read_file(dir.file("config.json")); }

Json AppFixture::config() const { return Json::parse(config_text()); }

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

}  // namespace ostrel::testing
