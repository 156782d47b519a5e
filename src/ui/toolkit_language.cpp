/*
 * Installs Qt's own translation for the client's language. A function-local static keeps at most
 * one translator installed across calls.
 */
#include "ui/toolkit_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace ostrel::ui {

namespace {
// The client's Portuguese is Brazil's, which is also the toolkit's only Portuguese.
QString locale_of(const std::string& code) {
    if (code == "pt") return QStringLiteral("pt_BR");
    if (code == "es") return QStringLiteral("es");
    return {};
}
}  // namespace

bool use_toolkit_language(const std::string& code) {
    static std::unique_ptr<QTranslator> installed;
    // The previous translator goes first, so a call for English or a failed load leaves no
    // translation installed.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString locale = locale_of(code);
    if (locale.isEmpty() || QCoreApplication::instance() == nullptr) return false;
    auto translator = std::make_unique<QTranslator>();
    // Looks for Qt's qtbase file for the locale, such as qtbase_es.qm, in the translations
    // directory of the Qt installation.
    if (!translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    // Kept alive until the next call, because the application uses the translator for as long as
    // it is installed.
    installed = std::move(translator);
    return true;
}

}  // namespace ostrel::ui
