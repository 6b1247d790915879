/*
 * Looks in Qt's own translations folder for the qtbase catalogue for Chinese (China); installing
 * the translator is left to the caller.
 */
#include "shell/qt_texts.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace dpm::shell {

bool load_qt_texts(QTranslator& translator) {
    return translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                           QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace dpm::shell
