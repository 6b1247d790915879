#pragma once
// Qt's own file dialog opens with its size, type and date columns cut to a
// fixed width ("47....KiB", "Exc...eet", "2 Jan 2...0:01:04"), in any
// language. This fits those columns to what they show, again for every
// folder the dialog lists, lets the name take the rest, and widens the
// dialog (within the screen) so that names and columns are seen whole. The
// operator can still drag the columns. A platform's native dialog is left
// as it is.

class QFileDialog;

namespace dpm::platform {

void show_columns_whole(QFileDialog& dialog);

} // namespace dpm::platform
