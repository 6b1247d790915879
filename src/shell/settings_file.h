#pragma once
// The settings file "para.vts": a workbook in our grid's format whose sheet 1,
// column 1 holds the title (row 10), the address, port list position and baud
// rate (rows 20-22), the extra gap between frames in ms (row 23, a whole
// number; none or one outside 0..10000 gives 0), the TCP link's framing (row
// 24, "rtu-over-tcp" or "modbus-tcp"; anything else gives RTU over TCP), the
// serial line's RS-485 mode (row 25: its delays before and after sending in
// ms, "BEFORE,AFTER", each 0..100; empty or anything else: not set), the
// export directory (row 30), whether the history journal is on (row 31), the
// TCP link's host and port (rows 32-33) and the USB adapter's low-latency
// mode (row 34, "1" on). A reader of before these rows keeps them as read.
// It lives beside the program, or in the user's config folder where the
// program's folder cannot be written.

#include "platform/workbook.h"

#include <QString>

namespace dpm::link {
class Line;
}
namespace dpm::app {
class Preferences;
}

namespace dpm::shell {

class LinkBar;

class SettingsFile {
public:
    explicit SettingsFile(QString path) : path_(std::move(path)) {}
    // The program's folder when it can be written and the program is not an
    // installed one, else the config folder.
    static QString locate(const QString& program_dir, const QString& config_dir);
    QString path() const { return path_; }

    // Start-up: fills the line's settings, the link bar and the preferences;
    // false when defaults were used (no file, or a file that cannot be read).
    // A file that is there but cannot be read is kept aside as "para.vts.bad"
    // before anything overwrites it; `set_aside()` then says so, once.
    bool load(LinkBar& bar, link::Line& line, app::Preferences& preferences);
    QString set_aside() const { return set_aside_; }
    // Exit: writes rows 10, 20-25 and 30-34 over what was read; the reason when it could not.
    Result<void> save(const LinkBar& bar, const link::Line& line,
                      const app::Preferences& preferences);

    static QString default_save_dir();

private:
    void defaults(LinkBar& bar, app::Preferences& preferences);
    int number(int row) const;

    QString path_;
    platform::Workbook sheet_;
    QString set_aside_;
};

} // namespace dpm::shell
