#pragma once
// The user's runtime folder, where the single-instance lock lives. Qt takes
// it from XDG_RUNTIME_DIR, which a desktop session sets and `su`, `sudo`,
// a bare ssh login or a container leave out; Qt then warns, at every start,
// that it falls back to TMPDIR/runtime-USER. That folder, private to the
// user, is handed to Qt before it looks, so there is nothing to warn about.

#include <QString>

namespace dpm::shell {

// Sets XDG_RUNTIME_DIR to TMPDIR/runtime-USER (made, or made private:
// mode 0700) when it is not set; a variable already set is left alone.
// False when that path is not the user's own folder (another user's, a
// file, a link): the variable stays unset and Qt says what is wrong.
// Call before the application object, which reads it.
bool provide_runtime_folder();

} // namespace dpm::shell
