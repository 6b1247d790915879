#pragma once
// The interface language. The tool's texts are written in Chinese and
// translated to English through Qt's translation files (dpm_en.qm). Texts
// that are data (the cells and sheet names of grids and workbooks) stay
// Chinese where they are kept: they are translated where they are shown,
// and in exported files only when the operator asks, since files are
// exchanged between sites.

#include "platform/result.h"

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <optional>

namespace dpm::platform {

enum class Language { Chinese, English };

// "zh", "zh_CN", "zh-Hans", "en", "en_GB", ... ; nullopt for anything else.
std::optional<Language> parse_language(const QString& code);
// The first of the system's interface languages (QLocale::uiLanguages())
// that the tool speaks; Chinese when none is (also for the C locale).
Language preferred_language(const QStringList& ui_languages);

// A text kept in Chinese (a cell, a parameter's name) as shown in the
// interface language, looked up in `context`; texts of plain ASCII (numbers,
// times) are returned at once.
QString translated(const char* context, const QString& text);

// The translation of a cell or sheet name in the interface language, and in
// the language of exports. Texts without a translation (numbers, times,
// names) come back as they are.
QString shown_cell_text(const QString& text);
QString exported_cell_text(const QString& text);

// Where the programs find dpm_en.qm: beside the program, then in the
// installed data folder.
QString translations_folder(const QString& program_dir);

// Installs the translations of the interface language on the application
// (the tool's own texts and Qt's dialogs) and keeps those of the exports.
// One per program, alive as long as the application.
class Translations {
public:
    Translations() = default;
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    Result<void> use(Language interface, Language exports, const QString& program_dir);
    Language interface_language() const { return interface_; }

private:
    Language interface_ = Language::Chinese;
    QTranslator tool_;
    QTranslator qt_;
    QTranslator exports_;
};

} // namespace dpm::platform
