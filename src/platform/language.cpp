/*
 * Chooses the language of the interface and of exported files and looks texts up in it.
 * Translations::use() loads the files from translations_folder() and installs them on the
 * application, where translated() finds them through QCoreApplication. Exports take a separate
 * path: use() points g_export_translator at its own exports_ member, and exported_cell_text() asks
 * that translator directly. So one of the two can be English while the other stays Chinese.
 */
#include "platform/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>

namespace dpm::platform {

namespace {
// The context of every text that is data: grid cells, sheet names, headers.
constexpr char kCellContext[] = "grid";

// Set while exports are translated; the translator lives in Translations.
const QTranslator* g_export_translator = nullptr;

bool is_plain(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}
} // namespace

std::optional<Language> parse_language(const QString& code) {
    const QString c = code.trimmed().toLower();
    // Matches the language alone or before a separator: "zh_cn" and "zh-hans" are Chinese, while
    // "zho" is not.
    const auto is = [&c](QLatin1StringView lang) {
        return c == lang || c.startsWith(lang + QLatin1Char('_')) ||
               c.startsWith(lang + QLatin1Char('-'));
    };
    if (is(QLatin1StringView("zh"))) return Language::Chinese;
    if (is(QLatin1StringView("en"))) return Language::English;
    return std::nullopt;
}

Language preferred_language(const QStringList& ui_languages) {
    for (const QString& l : ui_languages)
        if (const auto language = parse_language(l)) return *language;
    return Language::Chinese;
}

QString translated(const char* context, const QString& text) {
    if (is_plain(text)) return text;
    return QCoreApplication::translate(context, text.toUtf8().constData());
}

QString shown_cell_text(const QString& text) {
    return translated(kCellContext, text);
}

QString exported_cell_text(const QString& text) {
    // QTranslator gives an empty string for a text it does not know, hence the fallback to the
    // original below.
    if (!g_export_translator || is_plain(text)) return text;
    const QString t = g_export_translator->translate(kCellContext, text.toUtf8().constData());
    return t.isEmpty() ? text : t;
}

QString translations_folder(const QString& program_dir) {
    const QDir dir(program_dir);
    const QString beside = dir.filePath(QStringLiteral("translations"));
    if (QFileInfo(beside).isDir()) return beside;
    return QDir::cleanPath(dir.filePath(QStringLiteral("../share/dpm/translations")));
}

// The global points into this object, so it must be cleared before exports_ is destroyed; a
// pointer to another object's translator is left alone.
Translations::~Translations() {
    if (g_export_translator == &exports_) g_export_translator = nullptr;
}

Result<void> Translations::use(Language interface, Language exports, const QString& program_dir) {
    QCoreApplication::removeTranslator(&tool_);
    QCoreApplication::removeTranslator(&qt_);
    // exports_ may be loaded again below; after a failure exports stay untranslated.
    g_export_translator = nullptr;
    const QString folder = translations_folder(program_dir);
    const QString file = QStringLiteral("dpm_en");
    const auto missing = [&] {
        return failed(QStringLiteral("no English texts: %1/%2.qm").arg(folder, file));
    };
    // Without its English the interface stays Chinese, whole (Qt's texts too).
    interface_ = interface == Language::English && tool_.load(file, folder) ? Language::English
                                                                            : Language::Chinese;
    if (interface_ == Language::English) {
        QCoreApplication::installTranslator(&tool_);
    } else {
        // Qt's own texts (dialog buttons, the file dialog) in Chinese, as the tool's.
        if (qt_.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&qt_);
    }
    // A missing interface file ends the call before the exports are looked at: they need the same
    // file, so they stay Chinese as well.
    if (interface_ != interface) return missing();
    if (exports == Language::English) {
        if (!exports_.load(file, folder)) return missing();
        g_export_translator = &exports_;
    }
    return {};
}

} // namespace dpm::platform
