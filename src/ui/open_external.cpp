/*
 * Checks outside addresses and hands the acceptable ones to the default browser, or to a
 * replaceable hook. open_external passes each address through openable_url before either hand-over
 * and logs refusals and failures.
 */
#include "ui/open_external.h"

#include <QDesktopServices>

#include "storage/applog.h"
#include "ui/ui_thread.h"
#include "util/text.h"
#include "util/unicode.h"

namespace ostrel {

namespace {

// A function-local static built on first use; an empty hook means the hand-over goes to
// QDesktopServices.
OpenHook& hook() {
    static OpenHook current;
    return current;
}

}  // namespace

QUrl openable_url(const std::string& address) {
    const std::string_view text = unicode::trim(address);
    if (text.empty()) return {};
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::TolerantMode);
    if (!url.isValid()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    if (url.host().isEmpty()) return {};
    return url;
}

bool open_external(const std::string& address) {
    ui::assert_ui_thread();
    const QUrl url = openable_url(address);
    if (url.isEmpty()) {
        // The logged address is cut to its first 200 bytes.
        applog::get("ostrel.client.feed")->warn("Endereço recusado (não é http/https): {}", address.substr(0, 200));
        return false;
    }
    const bool opened = hook() ? hook()(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        applog::get("ostrel.client.feed")
            ->warn("O sistema não abriu o endereço: {}", url.toString().toStdString().substr(0, 200));
    }
    return opened;
}

void set_open_hook(OpenHook new_hook) { hook() = std::move(new_hook); }

}  // namespace ostrel
