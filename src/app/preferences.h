#pragma once
// What the program keeps for the operator besides the link settings: the
// title text, the folder exports start in, and whether the history journal
// is on. Read from the settings file at start and written back at exit.

#include <QString>

namespace dpm::app {

class Preferences {
public:
    QString main_title() const { return main_title_; }
    void set_main_title(const QString& title) { main_title_ = title; }

    // The start folder of every export dialog and the journal's folder.
    QString export_folder() const { return export_folder_; }
    void set_export_folder(const QString& folder) { export_folder_ = folder; }
    // The folder of a file the operator just exported to becomes the start folder.
    void remember(const QString& exported_file);

    bool journal() const { return journal_; }
    void set_journal(bool on) { journal_ = on; }

private:
    QString main_title_;
    QString export_folder_;
    bool journal_ = false;
};

} // namespace dpm::app
