/*
 * One static table of shortcuts feeds both the help dialog and the window's key bindings, so the
 * two stay in step. shortcut_rows pairs each entry's key text with its meaning, translated when it
 * is called. bind_window_keys creates a QShortcut only for entries that carry a bound key, and
 * each one calls the command through guarded. show_shortcuts lays the rows out in a two-column
 * grid inside a window-modal dialog that deletes itself when closed.
 */
#include "app/shortcuts_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "ui/ui_thread.h"
#include "ui/widgets.h"

namespace ostrel::ui {

namespace {

// Entries left at WindowKey::none are only listed, never bound.
struct Shortcut {
    const char* keys;     // as the list shows them
    const char* meaning;  // the catalogue key of what they do
    WindowKey bound = WindowKey::none;
    QKeySequence sequence = {};
};

// The one table of the shortcuts: the list shows it, the window binds its own from it.
const std::vector<Shortcut>& shortcuts() {
    // A function-local static, built once on first use; its order is the order the dialog lists.
    static const std::vector<Shortcut> table = {
        {"F1", "keys.help", WindowKey::help, QKeySequence(Qt::Key_F1)},
        {"Tab / Shift+Tab", "keys.tab"},
        {"J / K", "keys.items"},
        {"Home / End", "keys.ends"},
        {"Enter / Space", "keys.activate"},
        {"Ctrl+F", "keys.search", WindowKey::search, QKeySequence(QKeySequence::Find)},
        {"Esc", "keys.escape"},
        {"Ctrl++ / Ctrl+- / Ctrl+0", "keys.zoom"},
        {"Ctrl+Q", "keys.quit", WindowKey::quit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    return table;
}

}  // namespace

std::vector<std::pair<QString, QString>> shortcut_rows() {
    std::vector<std::pair<QString, QString>> out;
    // Meanings are looked up on each call, so the rows follow the language active at that moment.
    for (const Shortcut& s : shortcuts()) out.emplace_back(QString::fromLatin1(s.keys), qs(i18n::t(s.meaning)));
    return out;
}

void bind_window_keys(QWidget& window, const std::function<void(WindowKey)>& command) {
    for (const Shortcut& s : shortcuts()) {
        if (s.bound == WindowKey::none) continue;
        // Parented to the window, which owns and deletes it.
        auto* shortcut = new QShortcut(s.sequence, &window);
        // The lambda holds its own copy of command, so the caller's function may go away.
        QObject::connect(shortcut, &QShortcut::activated, &window, guarded([command, key = s.bound] { command(key); }));
    }
}

QDialog* show_shortcuts(QWidget* parent) {
    auto* dialog = new QDialog(parent);
    // The returned pointer is only valid until the dialog closes.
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
    // Escape on a QDialog also calls reject, so both close it the same way.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(460);
    // open() returns at once; the window stays blocked until the dialog closes.
    dialog->open();
    // Focus is set after open() so the shown dialog actually takes it.
    buttons->button(QDialogButtonBox::Close)->setFocus(Qt::OtherFocusReason);
    return dialog;
}

}  // namespace ostrel::ui
