#pragma once
// Qt's own texts (dialog buttons, the file dialog and its questions) in
// Chinese, like every other text of the tool. Debian ships them in
// qt6-translations-l10n.

class QTranslator;

namespace dpm::shell {

// Loads Qt's Chinese texts into `translator`; false when they are not installed.
bool load_qt_texts(QTranslator& translator);

} // namespace dpm::shell
