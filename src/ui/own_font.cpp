/*
 * Looks for the font files in two folders worked out from the program's own location and registers
 * those of the first folder that has some. The application object must exist before the folders
 * are asked for.
 */
#include "ui/own_font.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace stepper::ui {

namespace {

const char* const kFontFiles = "StepperSong-*.otf";
const char* const kBuildFolder = "fonts";
const char* const kInstalledFolder = "../share/stepper-setup/fonts";

}  // namespace

QStringList ownFontFolders() {
    const QDir programDir(QCoreApplication::applicationDirPath());
    return {programDir.filePath(QString::fromLatin1(kBuildFolder)),
            QDir::cleanPath(programDir.filePath(QString::fromLatin1(kInstalledFolder)))};
}

bool registerOwnFont(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QFileInfoList files =
            QDir(folder).entryInfoList({QString::fromLatin1(kFontFiles)}, QDir::Files, QDir::Name);
        if (files.isEmpty()) continue;
        bool registered = false;
        // The call stands left of ||, so a later file is still registered after an earlier one
        // succeeded.
        for (const QFileInfo& file : files)
            registered = QFontDatabase::addApplicationFont(file.absoluteFilePath()) >= 0 || registered;
        return registered;
    }
    return false;
}

}  // namespace stepper::ui
