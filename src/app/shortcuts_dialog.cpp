#include "app/shortcuts_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "ui/widgets.h"

namespace ostrel::ui {

std::vector<std::pair<QString, QString>> shortcut_rows() {
    static const std::pair<const char*, const char*> rows[] = {
        {"F1", "keys.help"},         {"Tab / Shift+Tab", "keys.tab"},           {"J / K", "keys.items"},
        {"Home / End", "keys.ends"}, {"Enter / Space", "keys.activate"},        {"Ctrl+F", "keys.search"},
        {"Esc", "keys.escape"},      {"Ctrl++ / Ctrl+- / Ctrl+0", "keys.zoom"}, {"Ctrl+Q", "keys.quit"},
    };
    std::vector<std::pair<QString, QString>> out;
    for (const auto& [keys, key] : rows) out.emplace_back(QString::fromLatin1(keys), qs(i18n::t(key)));
    return out;
}

QDialog* show_shortcuts(QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("shortcuts"));
    dialog->setWindowTitle(qs(i18n::t("keys.title")));
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    int row = 0;
    for (const auto& [keys, meaning] : shortcut_rows()) {
        QLabel* k = plain_label(dialog, keys, app_font(10, true));
        QLabel* m = plain_label(dialog, meaning, app_font(10));
        m->setWordWrap(true);
        k->setAccessibleName(keys);
        m->setAccessibleName(meaning);
        grid->addWidget(k, row, 0, Qt::AlignTop);
        grid->addWidget(m, row, 1);
        ++row;
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(460);
    dialog->open();
    buttons->button(QDialogButtonBox::Close)->setFocus(Qt::OtherFocusReason);
    return dialog;
}

}  // namespace ostrel::ui
