/*
 * Keeps the user's choice of where production records go, a local file or a shared database, and
 * offers a dialog to change it. The choice lives in QSettings and is read afresh each time; an
 * empty one stands for the default file. The dialog passes its text through choose(), which
 * checks, stores and announces it, and it stays open with the reason when the place is refused.
 * The free functions at the end word a place for display.
 */
#include "ui/records_setting.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "records/record_store.h"
#include "records/shared_place.h"

namespace stepper::ui {

namespace {

const char* const kPlaceKey = "records/place";

}  // namespace

// Built on the first call and shared by later callers, so a connection to changed() made anywhere
// hears a choice made anywhere else.
RecordsSetting& RecordsSetting::instance() {
    static RecordsSetting setting;
    return setting;
}

// Resolves the stored text to the place in use, so it names the default file when nothing was
// chosen; chosen() returns the raw text, empty in that case.
QString RecordsSetting::place() const { return records::recordsPlace(chosen()).path; }

QString RecordsSetting::chosen() const { return QSettings().value(QLatin1String(kPlaceKey)).toString(); }

// Returns an empty string on success, otherwise the reason, with nothing stored and no signal
// sent. Only a shared place is checked here; a file path is stored as given, apart from trimmed
// spaces.
QString RecordsSetting::choose(const QString& place) {
    const QString chosen = place.trimmed();
    if (records::isSharedPlace(chosen)) {
        const auto shared = records::sharedPlace(chosen);
        // The result is a variant whose QString alternative is the error message.
        if (const auto* why = std::get_if<QString>(&shared)) return *why;
    }
    QSettings settings;
    // Clearing the choice removes the key instead of storing an empty value.
    if (chosen.isEmpty())
        settings.remove(QLatin1String(kPlaceKey));
    else
        settings.setValue(QLatin1String(kPlaceKey), chosen);
    // Sends the resolved place, so listeners get the default file's path, not an empty string,
    // after a reset. It goes out even when the choice is the same as before.
    emit changed(this->place());
    return {};
}

bool RecordsSetting::ask(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(tr("生产记录的位置"));
    auto* about = new QLabel(tr("本机的记录文件，或整条产线共用的 PostgreSQL 数据库："
                                "postgresql://用户@主机:端口/数据库。留空为默认的记录文件。"),
                             &dialog);
    about->setWordWrap(true);
    auto* place = new QLineEdit(chosen(), &dialog);
    // Shows the path that leaving the field empty would select.
    place->setPlaceholderText(QDir::toNativeSeparators(records::recordsPlace(QString()).path));
    place->setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 60);
    auto* browse = new QPushButton(tr("选择文件…"), &dialog);
    auto* placeRow = new QHBoxLayout;
    placeRow->addWidget(place, 1);
    placeRow->addWidget(browse);
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(tr("只用于本次运行，不保存；也可用 PGPASSWORD 或 ~/.pgpass"));
    auto* problem = new QLabel(&dialog);
    problem->setWordWrap(true);
    problem->setStyleSheet(QStringLiteral("color: #b00000"));
    problem->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* form = new QFormLayout;
    form->addRow(tr("位置："), placeRow);
    form->addRow(tr("服务器密码："), password);
    auto* page = new QVBoxLayout(&dialog);
    page->addWidget(about);
    page->addLayout(form);
    page->addWidget(problem);
    page->addWidget(buttons);

    const auto showShared = [place, password] { password->setEnabled(records::isSharedPlace(place->text().trimmed())); };
    // textChanged fires only on later edits, so the password field's first state has to be set by
    // hand.
    showShared();
    connect(place, &QLineEdit::textChanged, &dialog, showShared);
    connect(browse, &QPushButton::clicked, &dialog, [&dialog, place] {
        // A database URL has no folder to start from, so the file dialog then gets an empty start
        // and picks its own.
        const QString start = records::isSharedPlace(place->text()) ? QString() : QFileInfo(place->text()).absolutePath();
        // A save dialog lets the user name a file that does not exist yet. The overwrite question
        // is off because picking an existing file only puts its path in the field.
        const QString path = QFileDialog::getSaveFileName(&dialog, tr("生产记录文件"), start, tr("记录文件 (*.sqlite);;所有文件 (*)"),
                                                          nullptr, QFileDialog::DontConfirmOverwrite);
        if (!path.isEmpty()) place->setText(QDir::toNativeSeparators(path));
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const QString text = place->text().trimmed();
        // File paths are stored with forward slashes: on Windows, D:\rec\a.sqlite becomes
        // D:/rec/a.sqlite. A shared place is passed on untouched.
        const QString why = choose(records::isSharedPlace(text) ? text : QDir::fromNativeSeparators(text));
        if (!why.isEmpty()) {
            problem->setText(why);
            problem->show();
            return;
        }
        // std::get would throw on the error alternative, but choose() has just accepted this same
        // text, so a SharedPlace is expected here. Keep this after the refusal check.
        if (records::isSharedPlace(text) && !password->text().isEmpty())
            records::setServerPassword(std::get<records::SharedPlace>(records::sharedPlace(text)).target, password->text());
        dialog.accept();
    });
    const bool chosen = dialog.exec() == QDialog::Accepted;
    password->clear();
    return chosen;
}

// Gives an empty string for a shared place that does not parse, so callers must cope with having
// nothing to show.
QString shownRecordsPlace(const QString& place) {
    if (!records::isSharedPlace(place)) return QDir::toNativeSeparators(place);
    const auto shared = records::sharedPlace(place);
    if (const auto* p = std::get_if<records::SharedPlace>(&shared)) return p->shown;
    return QString();  // a place that cannot be used is not repeated: it may hold a password
}

QString recordsPlaceLabel(const QString& place) {
    return records::isSharedPlace(place) ? RecordsSetting::tr("共享生产记录：") : RecordsSetting::tr("生产记录：");
}
// For an unusable shared place the line ends after the label. The whole sentence is translated
// with %1 in it, so a translation can move the place.
QString recordsPlaceLine(const QString& place) {
    const QString shown = shownRecordsPlace(place);
    return records::isSharedPlace(place) ? RecordsSetting::tr("共享生产记录：%1").arg(shown)
                                         : RecordsSetting::tr("生产记录：%1").arg(shown);
}

}  // namespace stepper::ui
